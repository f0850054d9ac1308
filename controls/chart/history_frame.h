#pragma once

#include "controls/chart/chart_types.h"
#include "core/column_range.h"

#include <QtGlobal>
#include <optional>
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

// The alarm limits an item had from one time to another; each side may be absent.
struct LimitSpan
{
    qint64 fromMs = 0;
    qint64 toMs = 0;
    std::optional<double> low;
    std::optional<double> high;

    bool operator==(const LimitSpan&) const = default;
};

// An alarm of an item, marked on the time axis from its start to its end (or to the end of
// the span while it lasts).
struct AlarmMark
{
    int item = 0;
    qint64 startMs = 0;
    qint64 endMs = 0;

    bool operator==(const AlarmMark&) const = default;
};

// A visible span of time and what each item shows of it; each item keeps its own scale.
struct HistoryFrame
{
    qint64 fromMs = 0;
    qint64 toMs = 0;
    PerItem<HistorySeries> series; // element 0 is unused
    PerItem<std::vector<LimitSpan>> limits; // the alarm limits in force over the span
    std::vector<AlarmMark> alarms;
};

} // namespace orvant
