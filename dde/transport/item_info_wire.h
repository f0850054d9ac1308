#pragma once

#include "core/item_info.h"
#include "core/item_info_fields.h"

#include <QVariantMap>

// The a{sv} answer of ItemInfo, both ways. What a server says is bounded before it is
// believed: an answer with too many keys says nothing; a field of the wrong type or over
// its bound is dropped on its own (boundedItemInfo).
namespace orvant::dde {

inline constexpr char kItemInfoMethod[] = "ItemInfo";
// Seven keys are known; room for a few that a later server may add.
inline constexpr int kMaxInfoKeys = 32;

QVariantMap itemInfoToWire(const ItemInfo& info);
ItemInfo itemInfoFromWire(const QVariantMap& wire);

} // namespace orvant::dde
