#pragma once

#include "core/alarm_book.h"
#include "core/app_state.h"
#include "recording/archive.h"
#include "recording/recording_model.h"

#include <QHash>
#include <QObject>
#include <array>
#include <functional>
#include <vector>

namespace orvant {

// The alarms of the window's six variables: judges every recorded tick by the limits in
// force (the user's, else the source's), keeps the log, and hands each event on to be
// archived under the series it belongs to. A slot without limits costs one check a tick.
class AlarmMonitor : public QObject
{
    Q_OBJECT
public:
    using Clock = std::function<qint64()>;

    AlarmMonitor(AppState& state, const recording::RecordingModel& model,
                 QObject* parent = nullptr);

    // Unix ms for changes of limits and acknowledgements; the wall clock unless a test sets it.
    void setClock(Clock clock) { m_clock = std::move(clock); }

    // The limits in force again for every slot, after the user changed his.
    void applyLimits();
    void acknowledge(qint64 alarmId);
    void acknowledgeAll();

    const AlarmBook& book() const { return m_book; }
    // The slot's (1..6) alarm under way, if any.
    const AlarmEntry* activeAlarm(int slot) const { return m_book.activeEntry(slot - 1); }
    const recording::SeriesKey& seriesKey(int slot) const { return m_keys.at(std::size_t(slot - 1)); }
    // The item an alarm of the log was raised for (the slot may hold another one since).
    QString itemOf(qint64 alarmId) const { return m_items.value(alarmId); }

signals:
    // The log, a slot's alarm state or its limits changed.
    void changed();
    void alarmStarted(const orvant::AlarmEntry& entry);
    void eventsRaised(const std::vector<orvant::recording::ArchivedEvent>& events);

private:
    void applyLimits(int slot, qint64 timeMs);
    void onTick(qint64 timeMs, const recording::TickSamples& samples);
    void onSeriesStarted(int slot);
    void hand(const std::vector<AlarmEvent>& events);

    AppState& m_state;
    const recording::RecordingModel& m_model;
    AlarmBook m_book{kVariableCount};
    std::array<recording::SeriesKey, kVariableCount> m_keys;
    QHash<qint64, QString> m_items; // of the alarms the log holds
    Clock m_clock;
};

} // namespace orvant
