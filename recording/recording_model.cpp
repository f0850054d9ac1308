#include "recording/recording_model.h"

#include "core/number_helpers.h"

#include <algorithm>

namespace orvant::recording {

RecordingModel::RecordingModel(std::size_t historyCapacity, QObject* parent) : QObject(parent)
{
    m_slots.reserve(kSlotCount);
    for (int i = 0; i < kSlotCount; ++i)
        m_slots.emplace_back(historyCapacity);
}

bool RecordingModel::setSeries(int slot, const SeriesKey& key)
{
    SlotRecord& r = record(slot);
    if (r.key == key)
        return false;
    r.key = key;
    ++r.series;
    r.latestText.clear();
    r.latestValue = Value::marker();
    r.history.clear();
    r.range.reset();
    emit seriesStarted(slot);
    return true;
}

std::optional<Value> RecordingModel::receive(int slot, const QString& text)
{
    SlotRecord& r = record(slot);
    r.latestText = text;
    const std::optional<Value> read = ParseSampleValue(text);
    if (read)
        r.latestValue = *read;
    return read;
}

void RecordingModel::widen(SlotRecord& r, double value)
{
    if (!r.range) {
        r.range = ValueRange{value, value};
        return;
    }
    r.range->min = std::min(r.range->min, value);
    r.range->max = std::max(r.range->max, value);
}

double RecordedNumber(const Value& latestReading, const Value& tickValue)
{
    if (latestReading.isNumber() && latestReading.toSingle() == tickValue.toSingle())
        return latestReading.toDouble();
    return tickValue.toDouble();
}

void RecordingModel::recordTick(qint64 timeMs, const TickEntries& entries)
{
    Row row;
    row.timeMs = timeMs;
    for (int slot = 1; slot <= kSlotCount; ++slot) {
        const TickEntry& entry = entries.at(std::size_t(slot - 1));
        SlotRecord& r = record(slot);
        // A kind of Value always carries a number, so no reader has to check twice.
        const SampleKind kind = entry.kind == SampleKind::Value && entry.value.isMarker()
                                    ? SampleKind::NoValue
                                    : entry.kind;
        row.cells.at(std::size_t(slot - 1)) = Cell{entry.value, kind, r.series, entry.recorded};
        if (!entry.recorded)
            continue;
        const double value =
            kind == SampleKind::Value ? RecordedNumber(r.latestValue, entry.value) : 0.0;
        r.history.push(Sample{timeMs, kind, value});
        if (kind == SampleKind::Value)
            widen(r, value);
    }
    m_window.push(row);
    emit tickRecorded(timeMs);
}

void RecordingModel::clearWindow()
{
    m_window.clear();
}

Value RecordingModel::shownValue(int slot, int row) const
{
    const Cell& c = cell(slot, row);
    return c.series == record(slot).series ? c.value : Value::marker();
}

std::optional<Value> RecordingModel::recordedValue(int slot, int row) const
{
    const Cell& c = cell(slot, row);
    if (!c.recorded || c.kind != SampleKind::Value || c.series != record(slot).series)
        return std::nullopt;
    return c.value;
}

} // namespace orvant::recording
