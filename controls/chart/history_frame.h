#pragma once

#include "controls/chart/chart_types.h"
#include "core/column_range.h"

#include <QtGlobal>
#include <vector>

namespace orvant {

// A sample of a series at its recorded time.
struct TimedValue
{
    qint64 timeMs = 0; // Unix time, UTC
    double value = 0;
    bool hasValue = false; // false: a gap (no value, outage)
};

// What one item shows of the past: either its samples, drawn where their times lie, or
// min/max columns that split the span into equal parts, each drawn as one vertical stroke.
struct HistorySeries
{
    std::vector<TimedValue> samples;
    std::vector<ColumnRange> columns; // used when not empty
    // Two samples further apart than this are not joined (0: only gaps break the curve).
    qint64 maxGapMs = 0;
};

// A visible span of time and what each item shows of it; each item keeps its own scale.
struct HistoryFrame
{
    qint64 fromMs = 0;
    qint64 toMs = 0;
    PerItem<HistorySeries> series; // element 0 is unused
};

} // namespace orvant
