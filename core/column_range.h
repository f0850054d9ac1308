#pragma once

#include <QtGlobal>
#include <algorithm>
#include <cstddef>

namespace orvant {

// The range of the values under one pixel column of a span of time.
struct ColumnRange
{
    double min = 0;
    double max = 0;
    bool hasValue = false; // false: only gaps (or nothing) under this column

    void widen(double lo, double hi)
    {
        min = hasValue ? std::min(min, lo) : lo;
        max = hasValue ? std::max(max, hi) : hi;
        hasValue = true;
    }
};

// Which of `columns` equal columns of [fromMs, fromMs + columns * columnMs) a time falls
// in, clamped to the span.
struct ColumnMap
{
    qint64 fromMs = 0;
    double columnMs = 1;
    int columns = 1;

    std::size_t operator()(qint64 timeMs) const
    {
        const auto column = qint64(double(std::max(timeMs, fromMs) - fromMs) / columnMs);
        return std::size_t(std::clamp<qint64>(column, 0, columns - 1));
    }
};

} // namespace orvant
