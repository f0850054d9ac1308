#pragma once

#include "core/item_info.h"

#include <QString>

// The names of ItemInfo's fields as servers send them and users declare them, and the
// bounds every one of them is held to before it is believed.
namespace orvant {

inline constexpr char kInfoUnit[] = "unit";
inline constexpr char kInfoLow[] = "low";
inline constexpr char kInfoHigh[] = "high";
inline constexpr char kInfoDecimals[] = "decimals";
inline constexpr char kInfoDescription[] = "description";
inline constexpr char kInfoAlarmLow[] = "alarm_low";
inline constexpr char kInfoAlarmHigh[] = "alarm_high";

// A unit is a short label beside a value; a description one line of text.
inline constexpr int kMaxUnitLength = 32;
inline constexpr int kMaxDescriptionLength = 255;
inline constexpr int kMaxDecimals = 15;

// What survives the bounds: a text over its length, a number that is not finite, decimals
// out of range and a display range whose ends are missing or not in order are dropped, each
// on its own.
ItemInfo boundedItemInfo(ItemInfo info);

// One field given as text ("unit", "°C"; "high", "100"). False, with the info unchanged,
// for an unknown name or a text that is not of the field's kind or over its bound.
bool setItemInfoField(ItemInfo& info, const QString& name, const QString& text);

// "ITEM:NAME=TEXT", the form a user declares one field of an item's information in (the
// item is what precedes the last colon before the first "="); false when it is not.
struct ItemInfoDeclaration
{
    QString item;
    QString name;
    QString text;
};
bool parseItemInfoDeclaration(const QString& declaration, ItemInfoDeclaration* out);

// Digits after the point a number text shows ("2.00" has 2, "7" and "1e5" none); a comma
// counts as the point. None for a text without a number.
std::optional<int> decimalsOfText(const QString& text);

// A number the tool formats itself, read as the live value reads: with the item's decimals
// when its server gives them ("45.2"), else with at least the places of the item's latest
// text ("2.00" live gives "2.00", not "2"; "1.5" stays "1.5" beside a live "5"). `general`
// is the number in the window's general form (CommaToPoint); a point whatever the locale,
// never "-0.0".
QString ItemNumberText(double value, const QString& general, const ItemInfo& info,
                       const QString& latestText);

// A short item name with its unit, as the info panel names the variable ("PV [°C]").
QString NameWithUnit(const QString& name, const QString& unit);

} // namespace orvant
