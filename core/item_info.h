#pragma once

#include <QString>

#include <optional>

namespace orvant {

// What a source says about one of its items beyond the value; every field may be absent, and
// a source that says nothing leaves the whole of it empty.
struct ItemInfo
{
    QString unit;
    std::optional<double> low; // the display range
    std::optional<double> high;
    std::optional<int> decimals;
    QString description;
    std::optional<double> alarmLow;
    std::optional<double> alarmHigh;

    bool operator==(const ItemInfo&) const = default;
    bool isEmpty() const { return *this == ItemInfo{}; }
};

} // namespace orvant
