/*
 * Keeps each tick twice: as a row of cells for all slots in the chart's window and, for the slots
 * that recorded, as a sample in the slot's own history. A cell carries the series number its slot
 * had at that tick. A change of series can therefore leave the window alone: the old rows no
 * longer match, and the readers at the end hide them.
 */
#include "recording/recording_model.h"

#include "core/number_helpers.h"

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
    // Compares exactly, unlike SameSeries: a key that differs only in letter case starts a new
    // series and empties the history.
    if (r.key == key)
        return false;
    r.key = key;
    ++r.series;
    r.latestText.clear();
    r.info = ItemInfo{};
    r.history.clear();
    emit seriesStarted(slot);
    return true;
}

std::optional<Value> RecordingModel::receive(int slot, const QString& text)
{
    record(slot).latestText = text;
    return ParseSampleValue(text);
}

void RecordingModel::setItemInfo(int slot, const ItemInfo& info)
{
    SlotRecord& r = record(slot);
    if (r.info == info)
        return;
    r.info = info;
    emit itemInfoChanged(slot);
}

void RecordingModel::recordTick(qint64 timeMs, const TickEntries& entries)
{
    Row row;
    row.timeMs = timeMs;
    TickSamples samples;
    for (int slot = 1; slot <= kSlotCount; ++slot) {
        const TickEntry& entry = entries.at(std::size_t(slot - 1));
        SlotRecord& r = record(slot);
        // A kind of Value always carries a number, so no reader has to check twice.
        const SampleKind kind = entry.kind == SampleKind::Value && entry.value.isMarker()
                                    ? SampleKind::NoValue
                                    : entry.kind;
        // Stored even for a slot that did not record, with the flag saying so, since the chart
        // still draws its value.
        row.cells.at(std::size_t(slot - 1)) = Cell{entry.value, kind, r.series, entry.recorded};
        if (!entry.recorded)
            continue;
        const Sample sample{timeMs, kind, kind == SampleKind::Value ? entry.readNumber : 0.0};
        r.history.push(sample);
        // Without an item name the sample stays in the slot's history but is left out of the
        // signal.
        if (!r.key.isEmpty())
            samples.emplace_back(r.key, sample);
    }
    m_window.push(row);
    emit tickRecorded(timeMs, samples);
}

void RecordingModel::clearWindow()
{
    m_window.clear();
}

Value RecordingModel::shownValue(int slot, int row) const
{
    const Cell& c = cell(slot, row);
    // Once a slot has moved from series 1 to 2, its cells stamped 1 give the marker.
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
