/*
 * Converts an ItemInfo to the variant map that travels over D-Bus, and back. Going out, a field
 * without a value has its key left out; coming in, a missing key gives an invalid variant, which
 * the type helpers turn into an empty text or no number, so absence survives the round trip.
 * Incoming fields are unwrapped and converted one by one, then bounded together at the end.
 */
#include "dde/transport/item_info_wire.h"

#include <QDBusVariant>

namespace orvant::dde {

namespace {

// A peer may send a variant inside the variant; only plain values count.
QVariant plain(const QVariant& value)
{
    // Takes off one layer only; a variant nested deeper keeps its QDBusVariant type and is refused
    // by the helpers below.
    return value.metaType() == QMetaType::fromType<QDBusVariant>()
               ? value.value<QDBusVariant>().variant()
               : value;
}

// A range given in whole numbers (busctl's "i") is taken too.
std::optional<double> numberOf(const QVariant& value)
{
    switch (value.metaType().id()) {
    case QMetaType::Double:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return value.toDouble();
    default:
        return std::nullopt;
    }
}

std::optional<int> decimalsOf(const QVariant& value)
{
    // A double 2.0 or an unsigned 2 leaves the decimals unset.
    if (value.metaType() != QMetaType::fromType<int>())
        return std::nullopt;
    return value.toInt();
}

QString textOf(const QVariant& value)
{
    return value.metaType() == QMetaType::fromType<QString>() ? value.toString() : QString();
}

} // namespace

QVariantMap itemInfoToWire(const ItemInfo& info)
{
    QVariantMap wire;
    if (!info.unit.isEmpty())
        wire.insert(QLatin1String(kInfoUnit), info.unit);
    if (info.low)
        wire.insert(QLatin1String(kInfoLow), *info.low);
    if (info.high)
        wire.insert(QLatin1String(kInfoHigh), *info.high);
    if (info.decimals)
        wire.insert(QLatin1String(kInfoDecimals), *info.decimals);
    if (!info.description.isEmpty())
        wire.insert(QLatin1String(kInfoDescription), info.description);
    if (info.alarmLow)
        wire.insert(QLatin1String(kInfoAlarmLow), *info.alarmLow);
    if (info.alarmHigh)
        wire.insert(QLatin1String(kInfoAlarmHigh), *info.alarmHigh);
    return wire;
}

ItemInfo itemInfoFromWire(const QVariantMap& wire)
{
    ItemInfo info;
    // Exactly kMaxInfoKeys keys still pass, known or not.
    if (wire.size() > kMaxInfoKeys)
        return info;
    const auto field = [&wire](const char* key) { return plain(wire.value(QLatin1String(key))); };
    info.unit = textOf(field(kInfoUnit));
    info.description = textOf(field(kInfoDescription));
    info.low = numberOf(field(kInfoLow));
    info.high = numberOf(field(kInfoHigh));
    info.decimals = decimalsOf(field(kInfoDecimals));
    info.alarmLow = numberOf(field(kInfoAlarmLow));
    info.alarmHigh = numberOf(field(kInfoAlarmHigh));
    return boundedItemInfo(info);
}

} // namespace orvant::dde
