#pragma once

#include "core/app_state.h"
#include "core/item_info.h"
#include "core/value.h"
#include "recording/series.h"

#include <QObject>
#include <QString>

#include <array>
#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

namespace orvant::recording {

inline constexpr int kSlotCount = kVariableCount;

// What memory holds per slot when there is no archive to read from: four hours at the
// fastest interval, 3.5 MB a slot.
inline constexpr std::size_t kHistoryCapacity = 4 * 3600 * 10;

// A fixed number of the newest elements, oldest first; the oldest makes room.
template <typename T> class Ring
{
public:
    explicit Ring(std::size_t capacity) : m_capacity(capacity) {}

    std::size_t size() const { return m_items.size(); }
    std::size_t capacity() const { return m_capacity; }
    bool empty() const { return m_items.empty(); }
    // 0 is the oldest.
    const T& at(std::size_t i) const { return m_items[(m_start + i) % m_items.size()]; }
    const T& newest() const { return at(size() - 1); }
    void push(const T& item)
    {
        if (m_capacity == 0)
            return;
        if (m_items.size() < m_capacity) {
            m_items.push_back(item);
            return;
        }
        m_items[m_start] = item;
        m_start = (m_start + 1) % m_capacity;
    }
    void clear()
    {
        m_items.clear();
        m_start = 0;
    }

private:
    std::size_t m_capacity;
    std::size_t m_start = 0;
    std::vector<T> m_items;
};

// What one tick hands over for a slot: the value the chart draws, the number as it was read
// (single precision loses digits the record keeps), and what it was.
struct TickEntry
{
    Value value = Value::marker();
    double readNumber = 0.0; // meaningful only for SampleKind::Value
    SampleKind kind = SampleKind::NoValue;
    bool recorded = false; // the slot holds an enabled variable
};
using TickEntries = std::array<TickEntry, kSlotCount>;
using TickSamples = std::vector<std::pair<SeriesKey, Sample>>;

// What was recorded, per variable slot (1..6): the series' identity, the latest value as
// received and as read, and every tick's sample with its time and kind. Two views of the
// ticks: the chart's window (the newest kMaxPointsPerVariable ticks, all slots side by side,
// with the values as the chart draws them) and each slot's history (the newest
// kHistoryCapacity samples of its series). A slot whose item changes starts a new series:
// nothing of the old one is shown or exported under the new name.
class RecordingModel : public QObject
{
    Q_OBJECT
public:
    explicit RecordingModel(std::size_t historyCapacity = kHistoryCapacity,
                            QObject* parent = nullptr);

    // Starts a new series when the key differs from the slot's present one; true then.
    bool setSeries(int slot, const SeriesKey& key);
    const SeriesKey& seriesKey(int slot) const { return record(slot).key; }

    // A value as the link delivered it; returns it as read (no number: the marker;
    // std::nullopt when the text cannot be read at all).
    std::optional<Value> receive(int slot, const QString& text);
    const QString& latestText(int slot) const { return record(slot).latestText; }

    // What the slot's source says about its item; empty until it says something, and again
    // when the slot starts a new series.
    void setItemInfo(int slot, const ItemInfo& info);
    const ItemInfo& itemInfo(int slot) const { return record(slot).info; }

    void recordTick(qint64 timeMs, const TickEntries& entries);
    // Empties the chart's window; the histories stay.
    void clearWindow();

    // The chart's window, row 0 the oldest tick.
    int windowTicks() const { return static_cast<int>(m_window.size()); }
    qint64 windowTime(int row) const { return m_window.at(std::size_t(row)).timeMs; }
    // The value drawn for the slot at that row; the marker where the row belongs to an
    // earlier series of the slot.
    Value shownValue(int slot, int row) const;
    // The value recorded from the slot's present series at that row, if it was one.
    std::optional<Value> recordedValue(int slot, int row) const;

    // The slot's present series, oldest sample first.
    const Ring<Sample>& history(int slot) const { return record(slot).history; }

signals:
    void seriesStarted(int slot);
    void itemInfoChanged(int slot);
    // One per tick, after the tick is in the window and the histories, with the sample of
    // each slot that recorded one under a series.
    void tickRecorded(qint64 timeMs, const TickSamples& samples);

private:
    struct SlotRecord
    {
        explicit SlotRecord(std::size_t capacity) : history(capacity) {}
        SeriesKey key;
        quint32 series = 0; // counts the slot's series, so that rows know theirs
        QString latestText;
        ItemInfo info;
        Ring<Sample> history;
    };
    struct Cell
    {
        Value value;
        SampleKind kind = SampleKind::NoValue;
        quint32 series = 0;
        bool recorded = false;
    };
    struct Row
    {
        qint64 timeMs = 0;
        std::array<Cell, kSlotCount> cells{};
    };

    SlotRecord& record(int slot) { return m_slots.at(std::size_t(slot - 1)); }
    const SlotRecord& record(int slot) const { return m_slots.at(std::size_t(slot - 1)); }
    const Cell& cell(int slot, int row) const
    {
        return m_window.at(std::size_t(row)).cells.at(std::size_t(slot - 1));
    }

    std::vector<SlotRecord> m_slots;
    Ring<Row> m_window{kMaxPointsPerVariable};
};

} // namespace orvant::recording
