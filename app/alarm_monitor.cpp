/*
 * Turns recorded ticks, new limits, new series and acknowledgements into alarm events. Each of
 * these paths asks the alarm book, which returns the events, and gives them to hand, the one place
 * that emits signals. m_keys holds the series each slot has stood for since its last
 * seriesStarted, and events are archived under it. Slots count from 1 here and in the model, but
 * from 0 in the book, in m_keys and in an event's index.
 */
#include "app/alarm_monitor.h"

#include <QDateTime>
#include <algorithm>

namespace orvant {

AlarmMonitor::AlarmMonitor(AppState& state, const recording::RecordingModel& model,
                           QObject* parent)
    : QObject(parent), m_state(state), m_model(model),
      m_clock([] { return QDateTime::currentMSecsSinceEpoch(); })
{
    connect(&model, &recording::RecordingModel::tickRecorded, this, &AlarmMonitor::onTick);
    connect(&model, &recording::RecordingModel::seriesStarted, this,
            &AlarmMonitor::onSeriesStarted);
    connect(&model, &recording::RecordingModel::itemInfoChanged, this,
            [this](int slot) { applyLimits(slot, m_clock()); });
}

void AlarmMonitor::applyLimits()
{
    // Read once, so that the events of one change of limits share the same time in all slots.
    const qint64 now = m_clock();
    for (int slot = 1; slot <= kVariableCount; ++slot)
        applyLimits(slot, now);
}

void AlarmMonitor::applyLimits(int slot, qint64 timeMs)
{
    // Without a series there is nothing to file an event under; onSeriesStarted applies the limits
    // once the slot has one.
    if (m_keys.at(std::size_t(slot - 1)).isEmpty())
        return;
    hand(m_book.setLimits(slot - 1,
                          EffectiveAlarmLimits(m_state.slot(slot).alarmLimits,
                                               m_model.itemInfo(slot)),
                          timeMs));
}

void AlarmMonitor::acknowledge(qint64 alarmId)
{
    if (const std::optional<AlarmEvent> ack = m_book.acknowledge(alarmId, m_clock()))
        hand({*ack});
}

void AlarmMonitor::acknowledgeAll()
{
    hand(m_book.acknowledgeAll(m_clock()));
}

void AlarmMonitor::onTick(qint64 timeMs, const recording::TickSamples& samples)
{
    // Gathered over all slots and handed on once, so a tick that starts three alarms emits changed
    // once, not three times.
    std::vector<AlarmEvent> events;
    for (int slot = 1; slot <= kVariableCount; ++slot) {
        if (!m_book.limits(slot - 1).hasAny())
            continue;
        const recording::SeriesKey& key = m_keys.at(std::size_t(slot - 1));
        // A slot that recorded nothing this tick (switched off) gives no evidence.
        const auto it = std::find_if(samples.begin(), samples.end(),
                                     [&key](const auto& sample) { return sample.first == key; });
        if (it == samples.end())
            continue;
        const recording::Sample& sample = it->second;
        // A sample without a value still reaches the book, as nullopt, unlike a slot with no
        // sample at all.
        const auto stepped = m_book.step(slot - 1, timeMs,
                                         sample.hasValue() ? std::optional(sample.value)
                                                           : std::nullopt);
        events.insert(events.end(), stepped.begin(), stepped.end());
    }
    hand(events);
}

// The alarm of the item the slot stood for ends, archived under that item; the new item
// starts with the limits in force for it.
void AlarmMonitor::onSeriesStarted(int slot)
{
    const qint64 now = m_clock();
    // Must run while m_keys still holds the old key, which hand reads for these events. The limits
    // come last, since applyLimits checks the new key and files its events under it.
    hand(m_book.forget(slot - 1, now));
    m_keys.at(std::size_t(slot - 1)) = m_model.seriesKey(slot);
    applyLimits(slot, now);
}

void AlarmMonitor::hand(const std::vector<AlarmEvent>& events)
{
    if (events.empty())
        return;
    std::vector<recording::ArchivedEvent> archived;
    archived.reserve(events.size());
    for (const AlarmEvent& e : events) {
        archived.push_back({m_keys.at(std::size_t(e.index)), e});
        if (e.kind == AlarmEventKind::High || e.kind == AlarmEventKind::Low) {
            // Stored before any signal goes out, because the log window asks itemOf while it
            // refreshes on changed.
            m_items.insert(e.alarmId, m_keys.at(std::size_t(e.index)).item);
            if (m_items.size() > qsizetype(2 * AlarmBook::kMaxEntries))
                m_items.clear(); // rare: the names of alarms long gone from the log
            // Announced only while it is still the slot's active alarm; one that ended within the
            // same batch is not.
            if (const AlarmEntry* entry = m_book.activeEntry(e.index); entry && entry->id == e.alarmId)
                emit alarmStarted(*entry);
        }
    }
    emit eventsRaised(archived);
    emit changed();
}

} // namespace orvant
