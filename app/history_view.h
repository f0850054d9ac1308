#pragma once

#include "controls/chart/history_frame.h"
#include "core/alarm_book.h"
#include "core/app_state.h"
#include "core/item_info.h"
#include "core/view_span.h"
#include "recording/series.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QThread>
#include <array>
#include <atomic>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

class QAction;
class QMenu;

namespace orvant {

class AlarmMonitor;
class LumoChart;
namespace recording {
class RecordingModel;
struct ArchivedEvent;
}

// The alarm limits in force over a span and its alarms, per slot, from the limits in force
// at its start and the archived events within it, after the starts of the alarms under way
// at its start. An alarm that started before the span is marked from its start (its id
// holds the start time).
struct AlarmHistory
{
    PerItem<std::vector<LimitSpan>> limits{};
    std::vector<AlarmMark> alarms;
};
AlarmHistory BuildAlarmHistory(const std::array<recording::SeriesKey, kVariableCount>& keys,
                               const std::array<AlarmLimits, kVariableCount>& atStart,
                               const std::vector<recording::ArchivedEvent>& events,
                               qint64 fromMs, qint64 toMs);

// The CSV of a span shown while paused, built off the window's thread. No text when it
// would hold more rows than allowed (`tooLarge`) or the archive cannot be read (`error`).
struct SpanCsv
{
    QByteArray text;
    bool tooLarge = false;
    QString error;
};
using SpanCsvJob = std::function<SpanCsv()>;

// Graphic, Pause / Live / Zoom to fit: which span of time the chart shows, and where the
// past comes from. While paused, recording goes on and each span the chart asks for is read
// from the archive on a thread of its own (so a slow read never holds up a tick), a slot at
// a time, each shown as soon as it is ready; without an archive from what memory holds.
class HistoryView : public QObject
{
    Q_OBJECT
public:
    HistoryView(LumoChart& chart, const recording::RecordingModel& model, const AppState& state,
                QObject* parent = nullptr);
    ~HistoryView() override;

    // Graphic, Pause (Pause, Ctrl+Space; again: live), Live (End), Zoom to fit and Clock time,
    // at the end of the Graphic menu, and Esc for the cursors in the chart's window. Plain
    // Space stays with the focused check box or button.
    void install(QMenu* graphicMenu);
    QAction* pauseAction() const { return m_pauseAction; }
    QAction* liveAction() const { return m_liveAction; }
    QAction* zoomToFitAction() const { return m_zoomToFitAction; }
    QAction* clockTimeAction() const { return m_clockTimeAction; }
    // Esc in the main window: removes the cursors.
    QAction* clearCursorsAction() const { return m_clearCursorsAction; }

    // Where the alarms of the present come from when there is no archive to read them.
    void setAlarmSource(const AlarmMonitor* monitor) { m_alarmSource = monitor; }

    // The archive to read the past from; empty: memory only (--no-archive).
    void setArchivePath(const QString& path);
    // The historian (or its standby) to read the past from before the archive, as `station`
    // (whose own series it prefers); empty: the archive alone. Reads fall back to the
    // archive while the historian is slow or gone, and the status bar says so.
    void setHistorian(const QString& conninfo, const QString& station);
    bool readsLocalInstead() const { return m_localInstead; }

    bool isPaused() const { return !m_span.isLive(); }
    const ViewSpan& span() const { return m_span; }
    // What the status bar says of the view: "Paused, 12 s behind live" and the cursors;
    // empty while live without a cursor.
    QString statusText() const;

    // While paused, File, Export data writes this: every sample of the span shown, from the
    // archive (or memory), one column per active variable, at most `maxRows` rows. The job
    // holds copies of all it needs and may run on any thread. None while live.
    std::optional<SpanCsvJob> spanCsvJob(qint64 maxRows) const;

    void pause();
    void goLive();
    void zoomToFit();

    // Per slot, the series the view reads: the slot's present item.
    std::array<recording::SeriesKey, kVariableCount> seriesKeys() const;

    // Per slot (slot 1 first), the sample of its present series nearest to a time, no
    // further from it than a sample interval; none where nothing was recorded then.
    using SamplesAt = std::array<std::optional<recording::Sample>, kVariableCount>;
    // With each slot's item information in force then: the archive's for a time read from
    // it, where the archive holds any, else the item's present one.
    struct ReadingsAt
    {
        SamplesAt samples;
        std::array<ItemInfo, kVariableCount> infos;
    };
    // Answered from memory where it reaches back that far, at once; otherwise by a short
    // read of the archive on the reader thread, then `done` runs later on `context`'s thread
    // (never, when `context` is gone by then).
    void readSamplesAt(qint64 timeMs, QObject* context,
                       std::function<void(const ReadingsAt&)> done);

signals:
    void statusChanged(const QString& text);

private:
    void onTick(qint64 timeMs);
    void onSpanRequested(qint64 fromMs, qint64 toMs);
    void show(const ViewSpan& span);
    void refreshStatus();
    TimeRange available() const;
    TimeRange memoryRange() const;
    bool wantsColumns(const ViewSpan& span) const;
    HistorySeries memorySeries(int slot, const ViewSpan& span) const;
    // At most `limit` + 1 samples, so that a caller can tell that there were more.
    std::vector<recording::Sample> memorySamples(int slot, qint64 fromMs, qint64 toMs,
                                                 qint64 limit = std::numeric_limits<qint64>::max() -
                                                                1) const;
    std::size_t firstInMemory(int slot, qint64 fromMs) const;
    std::optional<recording::Sample> memorySampleAt(int slot, qint64 timeMs) const;
    bool memoryReaches(int slot, qint64 timeMs) const;
    qint64 sampleToleranceMs() const;
    void startReader();
    void readArchive(const ViewSpan& span);
    void readArchiveColumns(const ViewSpan& span);
    void readAlarms(const ViewSpan& span);
    void takeAlarms(quint64 request, AlarmHistory alarms);
    AlarmHistory memoryAlarms(const ViewSpan& span) const;
    void fetchArchiveRange(bool thenFit);
    void takeSeries(quint64 request, int slot, HistorySeries series);
    qint64 maxGapMs() const;

    QAction* m_pauseAction = nullptr;
    QAction* m_liveAction = nullptr;
    QAction* m_zoomToFitAction = nullptr;
    QAction* m_clockTimeAction = nullptr;
    QAction* m_clearCursorsAction = nullptr;
    LumoChart& m_chart;
    const recording::RecordingModel& m_model;
    const AppState& m_state;
    ViewSpan m_span;
    qint64 m_newestMs = 0;
    QString m_archivePath;
    QString m_historian;
    QString m_station;
    bool m_localInstead = false; // the last read fell back from the historian to the archive
    std::optional<TimeRange> m_archiveRange; // what the archive holds of the present items
    HistoryFrame m_frame;
    const AlarmMonitor* m_alarmSource = nullptr;

    // The reader lives on its own thread; a request number lets a newer span overtake an
    // older one that is still being read.
    class Reader;
    QThread m_thread;
    Reader* m_reader = nullptr;
    std::shared_ptr<std::atomic<quint64>> m_latestRequest;
};

} // namespace orvant
