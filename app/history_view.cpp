/*
 * Shows the recorded past on the chart while the view is paused, and returns it to live. Menu
 * actions and chart signals change m_span, and show() turns a span into m_frame, either at once
 * from the model's memory or by posting reads to a Reader on its own thread. The answers are
 * posted back to the window's thread, which fills m_frame and redraws. A read for a span carries a
 * number from m_latestRequest, so an answer to a span that was left meanwhile is dropped.
 * setArchivePath() or setHistorian() decides whether there is a Reader; without one, memory alone
 * is used.
 */
#include "app/history_view.h"

#include "app/alarm_monitor.h"
#include "recording/archive.h"

#include "app/help/context_ids.h"
#include "controls/chart/lumo_chart.h"
#include "core/item_info_fields.h"
#include "core/string_ids.h"
#include "core/string_table.h"
#include "historian/historian_reader.h"
#include "recording/archive_reader.h"
#include "recording/recording_model.h"
#include "recording/sample_csv.h"

#include <QAction>
#include <QHash>
#include <QDateTime>
#include <QKeySequence>
#include <QLocale>
#include <QMenu>
#include <QPointer>
#include <QStringList>
#include <algorithm>
#include <cstdlib>

namespace orvant {

using recording::Sample;
using recording::SeriesKey;

// The archive's own connection, and the historian's, used only on the reader thread.
class HistoryView::Reader : public QObject
{
public:
    // Only stores its arguments, because it runs on the window's thread. The connections are
    // opened by the first read that needs them, and so on the reader thread that goes on using
    // them.
    Reader(QString path, QString historian, QString station, HistoryView* view)
        : m_path(std::move(path)), m_historianConninfo(std::move(historian)),
          m_station(std::move(station)), m_view(view)
    {
    }

    recording::ArchiveReader* reader()
    {
        // Null means there is no archive to read, either because no path is set or because it did
        // not open. An archive that failed to open is kept and not constructed again, so a new
        // attempt needs a new Reader from startReader().
        if (m_path.isEmpty())
            return nullptr;
        if (!m_reader)
            m_reader = std::make_unique<recording::ArchiveReader>(m_path);
        return m_reader->isOpen() ? m_reader.get() : nullptr;
    }

    // From the historian while it answers in time, else from the archive (or `none`).
    template <typename Result, typename FromHistorian, typename FromArchive>
    Result read(FromHistorian fromHistorian, FromArchive fromArchive, Result none = {})
    {
        if (historian::HistorianReader* historian = this->historian()) {
            // An error left from an earlier read would otherwise make a good result look failed. A
            // result that comes with an error is thrown away whole, since it may be incomplete,
            // and the archive is asked for the same thing.
            historian->clearError();
            Result result = fromHistorian(*historian);
            if (historian->errorText().isEmpty()) {
                tellView(false);
                return result;
            }
            // Dropping the connection makes the next attempt open a new one. After a failure at
            // 10:00:00, reads go straight to the archive until 10:00:30, and the first read after
            // that tries the historian again.
            m_historian.reset();
            m_retryAt = std::chrono::steady_clock::now() + kRetryAfter;
        }
        // Reached after a failure and also during the waiting time, so the view goes on saying
        // that local data is shown. Without a configured historian the archive is the normal
        // source and nothing is reported.
        if (!m_historianConninfo.isEmpty())
            tellView(true);
        if (recording::ArchiveReader* archive = reader())
            return fromArchive(*archive);
        return none;
    }

private:
    // A historian that failed is left alone this long: each read would wait for it again.
    static constexpr auto kRetryAfter = std::chrono::seconds(30);

    historian::HistorianReader* historian()
    {
        // m_retryAt starts at the clock's epoch, so the first read is not held back. Null sends
        // read() on to the archive.
        if (m_historianConninfo.isEmpty() || std::chrono::steady_clock::now() < m_retryAt)
            return nullptr;
        if (!m_historian) {
            // These limits bound how long one step can hold up the reader thread. The window waits
            // for that thread in startReader() and in the destructor, so longer limits would also
            // lengthen those waits.
            historian::PgTimeouts timeouts;
            timeouts.connectSeconds = 3;
            timeouts.statementMs = 4000;
            auto reader = std::make_unique<historian::HistorianReader>(
                m_historianConninfo, m_station, nullptr, timeouts);
            // A failed open starts the same waiting time as a failed read; otherwise each slot of
            // a span would wait for the connection again.
            if (!reader->open()) {
                m_retryAt = std::chrono::steady_clock::now() + kRetryAfter;
                return nullptr;
            }
            m_historian = std::move(reader);
        }
        return m_historian.get();
    }

    // Called on the reader thread, but m_localInstead is compared and changed on the window's
    // thread, where the status text reads it. An unchanged state ends there, so a series of reads
    // does not refresh the status once per read.
    void tellView(bool localInstead)
    {
        HistoryView* view = m_view;
        QMetaObject::invokeMethod(view, [view, localInstead] {
            if (view->m_localInstead == localInstead)
                return;
            view->m_localInstead = localInstead;
            view->refreshStatus();
        });
    }

    QString m_path;
    QString m_historianConninfo;
    QString m_station;
    HistoryView* m_view;
    std::unique_ptr<recording::ArchiveReader> m_reader;
    std::unique_ptr<historian::HistorianReader> m_historian;
    std::chrono::steady_clock::time_point m_retryAt;
};

namespace {

TimedValue timedValue(const Sample& sample)
{
    return {sample.timeMs, sample.value, sample.hasValue()};
}

// An empty range is neutral here: its bounds must not enter the minimum and maximum. The result
// also covers a hole between the two, so 100 to 200 and 500 to 600 give 100 to 600.
TimeRange unite(const TimeRange& a, const TimeRange& b)
{
    if (a.isEmpty())
        return b;
    if (b.isEmpty())
        return a;
    return {std::min(a.fromMs, b.fromMs), std::max(a.toMs, b.toMs)};
}

// Of a sample already chosen and the samples of a span, the one nearest to timeMs.
std::optional<Sample> nearer(std::optional<Sample> best, const std::vector<Sample>& samples,
                             qint64 timeMs)
{
    // The strict comparison lets the earlier choice win a tie: for time 1000, a sample at 990
    // stays chosen when one at 1010 follows. A sample passed in as best likewise wins over an
    // equally near one in the list.
    for (const Sample& sample : samples)
        if (!best || std::abs(sample.timeMs - timeMs) < std::abs(best->timeMs - timeMs))
            best = sample;
    return best;
}

QString clockText(qint64 timeMs)
{
    return QLocale().toString(QDateTime::fromMSecsSinceEpoch(timeMs),
                              QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
}

} // namespace

HistoryView::HistoryView(LumoChart& chart, const recording::RecordingModel& model,
                         const AppState& state, QObject* parent)
    : QObject(parent), m_chart(chart), m_model(model), m_state(state),
      m_span(ViewSpan::live(1000, 0)), m_latestRequest(std::make_shared<std::atomic<quint64>>(0))
{
    // The thread is named here but not started; startReader() does that once there is a source.
    // The span begins live with a placeholder width, and pause() works out the real one from the
    // chart.
    connect(&model, &recording::RecordingModel::tickRecorded, this, &HistoryView::onTick);
    connect(&chart, &LumoChart::viewSpanRequested, this, &HistoryView::onSpanRequested);
    connect(&chart, &LumoChart::historyStartRequested, this,
            [this] { show(m_span.oldest(available())); });
    connect(&chart, &LumoChart::cursorsChanged, this, [this] {
        // The action does not exist before install(), while the cursors can already change.
        if (m_clearCursorsAction)
            m_clearCursorsAction->setEnabled(m_chart.cursor(0) || m_chart.cursor(1));
        refreshStatus();
    });
    m_thread.setObjectName(QStringLiteral("history reader"));
}

HistoryView::~HistoryView()
{
    // The order matters. A number that no request has makes a loop over the slots stop at its next
    // check, quit() then ends the event loop, and wait() returns when the job under way is done.
    // Only after that can the reader be deleted from this thread, as nothing runs in it any more.
    m_latestRequest->store(~quint64(0));
    m_thread.quit();
    m_thread.wait();
    delete m_reader;
}

void HistoryView::install(QMenu* graphicMenu)
{
    graphicMenu->addSeparator();
    auto add = [graphicMenu](const char* name, int textId, const QList<QKeySequence>& keys) {
        QAction* action = graphicMenu->addAction(ResText(textId));
        action->setObjectName(QLatin1String(name));
        action->setShortcuts(keys);
        return action;
    };
    m_pauseAction = add("pauseAction", text::kPauseCommand,
                        {QKeySequence(Qt::Key_Pause), QKeySequence(Qt::CTRL | Qt::Key_Space)});
    m_liveAction = add("liveAction", text::kLiveCommand, {QKeySequence(Qt::Key_End)});
    m_zoomToFitAction = add("zoomToFitAction", text::kZoomToFitCommand, {});
    m_clockTimeAction = add("clockTimeAction", text::kClockTimeCommand, {});
    // A checkable action flips its own mark when triggered. refreshStatus() sets the mark from
    // isPaused() afterwards, so it follows the view also when the pause came from another command.
    m_clockTimeAction->setCheckable(true);
    // The same key pauses and goes live again; the check mark says which it is.
    m_pauseAction->setCheckable(true);
    connect(m_pauseAction, &QAction::triggered, this, [this] { isPaused() ? goLive() : pause(); });
    connect(m_liveAction, &QAction::triggered, this, &HistoryView::goLive);
    // Esc anywhere in the window, but not in its dialogs or an open menu, which are windows
    // of their own. Only while a cursor is set, so that Esc stays with the controls otherwise.
    m_clearCursorsAction = new QAction(this);
    m_clearCursorsAction->setObjectName(QStringLiteral("clearCursorsAction"));
    m_clearCursorsAction->setShortcut(QKeySequence(Qt::Key_Escape));
    m_clearCursorsAction->setShortcutContext(Qt::WindowShortcut);
    m_clearCursorsAction->setEnabled(false);
    // The action is in no menu, so it has to belong to the window for its shortcut to work there.
    // The chart must already sit in its final window when install() is called, because window() is
    // asked just once for this.
    m_chart.window()->addAction(m_clearCursorsAction);
    connect(m_clearCursorsAction, &QAction::triggered, &m_chart, &LumoChart::clearCursors);
    connect(m_zoomToFitAction, &QAction::triggered, this, &HistoryView::zoomToFit);
    help::ApplyContextIds(*graphicMenu);
}

void HistoryView::setArchivePath(const QString& path)
{
    m_archivePath = path;
    startReader();
}

void HistoryView::setHistorian(const QString& conninfo, const QString& station)
{
    m_historian = conninfo;
    m_station = station;
    // A new historian has not failed yet, so the note about local data must not carry over from
    // the one before.
    m_localInstead = false;
    startReader();
}

void HistoryView::startReader()
{
    // The reader holds copies of the path and the connection settings, so a change needs a new
    // one. The old one is deleted only after its thread has stopped, which blocks the window until
    // the read under way ends. Reads still queued for it go with it.
    if (m_reader) {
        m_thread.quit();
        m_thread.wait();
        delete m_reader;
        m_reader = nullptr;
    }
    // The range belonged to the earlier source. With no source at all, m_reader stays null, which
    // the other methods take as the sign to use memory.
    m_archiveRange.reset();
    if (m_archivePath.isEmpty() && m_historian.isEmpty())
        return;
    m_reader = new Reader(m_archivePath, m_historian, m_station, this);
    // Moved before any call is posted to it, so that calls invoked on it run on the reader thread
    // and not here. The same QThread can be started again once it has finished.
    m_reader->moveToThread(&m_thread);
    m_thread.start();
}

std::array<SeriesKey, kVariableCount> HistoryView::seriesKeys() const
{
    // A copy for the reader thread, which must not look into the model while the window's thread
    // changes it. Slots count from 1 and the array from 0, so slot 1 is at index 0.
    std::array<SeriesKey, kVariableCount> keys;
    for (int slot = 1; slot <= kVariableCount; ++slot)
        keys[std::size_t(slot - 1)] = m_model.seriesKey(slot);
    return keys;
}

void HistoryView::pause()
{
    if (isPaused())
        return;
    // The paused view keeps the width the live chart had: 601 points at 1000 ms are 600 intervals,
    // or 600000 ms. The lower bound of one interval keeps a chart of one point or none from giving
    // a factor of zero.
    const qint64 width = qint64(m_state.sampleInterval) * std::max(1, m_chart.pointCount() - 1);
    m_span = ViewSpan::live(width, m_newestMs).paused();
    m_chart.setProperty(help::kContextIdProperty, help::kLookingBackId);
    // Queued ahead of the span's own reads, so the limits for moving through the archive arrive
    // first. show() does not wait for them.
    if (m_reader)
        fetchArchiveRange(false);
    show(m_span);
}

void HistoryView::goLive()
{
    // The cursors belong to the view that was looked at; live, they would read the past.
    m_chart.clearCursors();
    if (!isPaused())
        return;
    // Makes the answers still on their way out of date; otherwise a late one could put the past
    // back over the live curves.
    ++*m_latestRequest;
    m_span = m_span.resumed(m_span.widthMs(), m_newestMs);
    m_chart.setProperty(help::kContextIdProperty, QVariant());
    m_chart.showLive();
    refreshStatus();
}

void HistoryView::zoomToFit()
{
    // Fitting also works from live. The view has to count as paused before the range is asked for,
    // since the answer is ignored in a live view.
    if (!isPaused())
        m_span = ViewSpan::live(m_span.widthMs(), m_newestMs).paused();
    m_chart.setProperty(help::kContextIdProperty, help::kLookingBackId);
    refreshStatus();
    if (m_reader)
        fetchArchiveRange(true);
    else
        show(m_span.fitted(available()));
}

void HistoryView::onTick(qint64 timeMs)
{
    m_newestMs = timeMs;
    // While paused, a tick leaves the picture alone, but the distance behind live grows with it
    // and the status text has to keep up.
    m_span = m_span.following(timeMs);
    if (isPaused())
        refreshStatus();
}

void HistoryView::onSpanRequested(qint64 fromMs, qint64 toMs)
{
    if (isPaused())
        show(m_span.moved(fromMs, toMs, available()));
}

TimeRange HistoryView::memoryRange() const
{
    TimeRange range;
    for (int slot = 1; slot <= kVariableCount; ++slot) {
        const recording::Ring<Sample>& history = m_model.history(slot);
        if (!history.empty())
            range = unite(range, {history.at(0).timeMs, history.newest().timeMs});
    }
    return range;
}

// The span that can be looked at. The archive's range was read at one moment and does not grow by
// itself, so the newest tick extends the right end. An empty range stays empty, because a tick
// alone gives nothing to show.
TimeRange HistoryView::available() const
{
    TimeRange range = memoryRange();
    if (m_archiveRange)
        range = unite(range, *m_archiveRange);
    if (!range.isEmpty())
        range.toMs = std::max(range.toMs, m_newestMs);
    return range;
}

qint64 HistoryView::maxGapMs() const
{
    // Ticks further apart than a few intervals mean the tool was not recording between them.
    return 3 * qint64(std::max(m_state.sampleInterval, 1));
}

bool HistoryView::wantsColumns(const ViewSpan& span) const
{
    // Below one sample per column the samples themselves are drawn, above it a low and high per
    // column. With 800 columns and a 1000 ms interval, a span of 800999 ms divides to 800 and
    // keeps the samples; 801000 ms gives 801 and switches to columns.
    return span.widthMs() / std::max(m_state.sampleInterval, 1) > m_chart.historyColumns();
}

std::size_t HistoryView::firstInMemory(int slot, qint64 fromMs) const
{
    // The ring is in time order: the first sample of the span by bisection.
    const recording::Ring<Sample>& history = m_model.history(slot);
    // Samples before low are earlier than fromMs, and those from high on are not. For times 10,
    // 20, 30, 40 and fromMs 25, high drops to 2, low rises to 2, and index 2 is returned. The
    // result equals size() when the ring is empty or ends before fromMs, so callers must test it.
    std::size_t low = 0;
    std::size_t high = history.size();
    while (low < high) {
        const std::size_t middle = (low + high) / 2;
        if (history.at(middle).timeMs < fromMs)
            low = middle + 1;
        else
            high = middle;
    }
    return low;
}

std::vector<Sample> HistoryView::memorySamples(int slot, qint64 fromMs, qint64 toMs,
                                               qint64 limit) const
{
    const recording::Ring<Sample>& history = m_model.history(slot);
    std::vector<Sample> samples;
    // Both ends of the span are included. The test lets one sample more than limit through, and
    // that extra sample is how buildSpanCsv() recognises a span that is too large.
    for (std::size_t i = firstInMemory(slot, fromMs);
         i < history.size() && history.at(i).timeMs <= toMs && qint64(samples.size()) <= limit; ++i)
        samples.push_back(history.at(i));
    return samples;
}

HistorySeries HistoryView::memorySeries(int slot, const ViewSpan& span) const
{
    HistorySeries series;
    series.maxGapMs = maxGapMs();
    const bool columns = wantsColumns(span);
    const int count = m_chart.historyColumns();
    if (columns)
        series.columns.resize(std::size_t(count));
    // The column width is a fraction, not rounded to whole milliseconds: 801000 ms over 800
    // columns is 1001.25 ms. Rounded, the columns would drift away from the span's right end.
    const ColumnMap columnOf{span.fromMs(), double(span.widthMs()) / count, count};
    const recording::Ring<Sample>& history = m_model.history(slot);
    for (std::size_t i = firstInMemory(slot, span.fromMs());
         i < history.size() && history.at(i).timeMs <= span.toMs(); ++i) {
        const Sample& sample = history.at(i);
        if (!columns) {
            series.samples.push_back(timedValue(sample));
            continue;
        }
        // A sample without a value leaves its column as it was. When samples are drawn singly it
        // stays in the series, marked as having no value.
        if (sample.hasValue())
            series.columns[columnOf(sample.timeMs)].widen(sample.value, sample.value);
    }
    return series;
}

qint64 HistoryView::sampleToleranceMs() const
{
    return std::max(m_state.sampleInterval, 1);
}

std::optional<Sample> HistoryView::memorySampleAt(int slot, qint64 timeMs) const
{
    // One interval to either side: at 1000 ms, time 5000 looks from 4000 to 6000. Nothing in that
    // window gives no sample rather than a distant one.
    const qint64 tolerance = sampleToleranceMs();
    return nearer(std::nullopt, memorySamples(slot, timeMs - tolerance, timeMs + tolerance),
                  timeMs);
}

bool HistoryView::memoryReaches(int slot, qint64 timeMs) const
{
    const recording::Ring<Sample>& history = m_model.history(slot);
    // Memory has to cover the left half of the search window too, or a nearer sample might exist
    // in the archive alone. For time 5000 and a tolerance of 1000, an oldest sample at 4000 is
    // enough and one at 4500 is not.
    return !history.empty() && history.at(0).timeMs <= timeMs - sampleToleranceMs();
}

void HistoryView::readSamplesAt(qint64 timeMs, QObject* context,
                                std::function<void(const ReadingsAt&)> done)
{
    // Memory answers first and the reader is asked only for slots it does not reach. If there are
    // none, done runs before this method returns; otherwise it runs later on the window's thread.
    // Callers must cope with both.
    ReadingsAt found;
    std::array<SeriesKey, kVariableCount> older; // the slots memory does not reach for
    bool readArchive = false;
    for (int slot = 1; slot <= kVariableCount; ++slot) {
        const auto k = std::size_t(slot - 1);
        found.samples[k] = memorySampleAt(slot, timeMs);
        found.infos[k] = m_model.itemInfo(slot);
        if (m_reader && !memoryReaches(slot, timeMs) && !m_model.seriesKey(slot).isEmpty()) {
            older[k] = m_model.seriesKey(slot);
            readArchive = true;
        }
    }
    if (!readArchive) {
        done(found);
        return;
    }
    const qint64 tolerance = sampleToleranceMs();
    Reader* reader = m_reader;
    // The answer goes through this view, which outlives its reader thread; the context is
    // looked at only on the window's thread.
    QMetaObject::invokeMethod(reader, [=, this, context = QPointer<QObject>(context),
                                       done = std::move(done)]() mutable {
        // No request number is checked here: the answer is for a fixed time, not for the span on
        // screen, so moving the view does not cancel it.
        for (std::size_t k = 0; k < older.size(); ++k) {
            if (older[k].isEmpty())
                continue;
            const auto samples = reader->read<std::vector<Sample>>(
                [&](historian::HistorianReader& historian) {
                    return historian.readSamples(older[k], timeMs - tolerance, timeMs + tolerance);
                },
                [&](recording::ArchiveReader& archive) {
                    return archive.readSamples(older[k], timeMs - tolerance, timeMs + tolerance);
                });
            // The sample from memory competes with those read and stays when none of them is
            // nearer.
            found.samples[k] = nearer(found.samples[k], samples, timeMs);
            // The unit and decimals of then, which only the archive keeps.
            if (recording::ArchiveReader* archive = reader->reader()) {
                // With no recorded changes, the item's present unit and decimals, taken from the
                // model above, remain.
                const auto changes = archive->itemInfoChanges(older[k]);
                if (!changes.empty())
                    found.infos[k] = recording::ItemInfoAt(changes, timeMs);
            }
        }
        QMetaObject::invokeMethod(this, [found, context, done = std::move(done)] {
            if (context)
                done(found);
        });
    });
}

namespace {

// Runs on the export's worker: its own connection to the archive, unless `columns` were
// taken from memory already.
SpanCsv buildSpanCsv(const QString& archivePath, const QString& historianConninfo,
                     const QString& station, const std::vector<SeriesKey>& keys,
                     QStringList names, std::vector<std::vector<Sample>> columns,
                     const TimeRange& span, qint64 maxRows)
{
    SpanCsv csv;
    // The historian's answer counts only if every key was read without error, so one file never
    // mixes two sources. The inner call has no sources and no keys; it just applies the size
    // checks and the formatting below to the columns already read.
    if (!historianConninfo.isEmpty()) {
        historian::HistorianReader historian(historianConninfo, station);
        if (historian.open()) {
            for (const SeriesKey& key : keys)
                columns.push_back(historian.readSamples(key, span.fromMs, span.toMs, maxRows));
            if (historian.errorText().isEmpty())
                return buildSpanCsv({}, {}, {}, {}, names, std::move(columns), span, maxRows);
            columns.clear(); // the archive's, then
        }
    }
    if (!archivePath.isEmpty()) {
        recording::ArchiveReader archive(archivePath);
        if (!archive.isOpen()) {
            csv.error = archive.errorText();
            return csv;
        }
        for (std::size_t k = 0; k < keys.size(); ++k) {
            columns.push_back(archive.readSamples(keys[k], span.fromMs, span.toMs, maxRows));
            // The unit that applied at the span's end, not today's.
            const QString unit =
                recording::ItemInfoAt(archive.itemInfoChanges(keys[k]), span.toMs).unit;
            if (!unit.isEmpty())
                names[qsizetype(k)] = NameWithUnit(keys[k].item, unit);
        }
    }
    // The first check costs little and comes before any text is built. The second is still needed,
    // as columns with different times can need more lines together than one alone: with a limit of
    // 1000, two columns of 600 samples pass the first and can still exceed the limit.
    const auto longer = [maxRows](const std::vector<Sample>& c) {
        return qint64(c.size()) > maxRows;
    };
    if (std::any_of(columns.begin(), columns.end(), longer)) {
        csv.tooLarge = true;
        return csv;
    }
    QByteArray lines = recording::SampleCsvLines(columns);
    columns = {};
    if (lines.count('\n') > maxRows) {
        csv.tooLarge = true;
        return csv;
    }
    csv.text = recording::SampleCsvHeader(names) + lines;
    return csv;
}

} // namespace

std::optional<SpanCsvJob> HistoryView::spanCsvJob(qint64 maxRows) const
{
    // A live view has no fixed span to export. Otherwise the names, keys and span are gathered
    // here on the window's thread, and the job holds copies of them, so it can run on a worker
    // without touching this view or the model.
    if (!isPaused())
        return std::nullopt;
    QStringList names;
    std::vector<SeriesKey> keys;
    std::vector<std::vector<Sample>> memory;
    const TimeRange span{m_span.fromMs(), m_span.toMs()};
    for (int k = 1; k <= m_state.activeCount; ++k) {
        const int slot = m_state.activeList.at(std::size_t(k));
        names << NameWithUnit(m_state.slot(slot).itemName, m_model.itemInfo(slot).unit);
        keys.push_back(m_model.seriesKey(slot));
        // Samples are copied from memory only when there is no other source; otherwise the worker
        // reads them and the window is not held up by the copying.
        if (m_archivePath.isEmpty() && m_historian.isEmpty())
            memory.push_back(memorySamples(slot, span.fromMs, span.toMs, maxRows));
    }
    return [path = m_archivePath, historian = m_historian, station = m_station, keys, names,
            memory = std::move(memory), span, maxRows] {
        return buildSpanCsv(path, historian, station, keys, names, memory, span, maxRows);
    };
}

void HistoryView::show(const ViewSpan& span)
{
    m_span = span;
    // Starts from an empty frame, so nothing of the previous span remains. With a reader, the
    // chart first gets this frame without curves, and the answers fill it in later.
    m_frame = HistoryFrame{span.fromMs(), span.toMs(), {}, {}, {}};
    if (m_reader) {
        // Must come before readAlarms(): it draws the new request number, which readAlarms() then
        // shares. The other way round, the alarms would carry the old number and be dropped on
        // arrival.
        readArchive(span);
        readAlarms(span);
    } else {
        for (int slot = 1; slot <= kVariableCount; ++slot)
            m_frame.series[std::size_t(slot)] = memorySeries(slot, span);
        AlarmHistory alarms = memoryAlarms(span);
        m_frame.limits = std::move(alarms.limits);
        m_frame.alarms = std::move(alarms.alarms);
    }
    m_chart.showHistory(m_frame);
    refreshStatus();
}

void HistoryView::readArchive(const ViewSpan& span)
{
    if (wantsColumns(span)) {
        readArchiveColumns(span);
        return;
    }
    const quint64 request = ++*m_latestRequest;
    const auto keys = seriesKeys();
    const qint64 gap = maxGapMs();
    const std::shared_ptr<std::atomic<quint64>> latest = m_latestRequest;
    Reader* reader = m_reader;
    QMetaObject::invokeMethod(reader, [=, this] {
        for (int slot = 1; slot <= kVariableCount; ++slot) {
            // A newer span was asked for meanwhile: this one is not worth finishing.
            if (latest->load() != request)
                return;
            const SeriesKey& key = keys[std::size_t(slot - 1)];
            if (key.isEmpty())
                continue;
            HistorySeries series;
            series.maxGapMs = gap;
            const auto samples = reader->read<std::vector<Sample>>(
                [&](historian::HistorianReader& historian) {
                    return historian.readSamples(key, span.fromMs(), span.toMs());
                },
                [&](recording::ArchiveReader& archive) {
                    return archive.readSamples(key, span.fromMs(), span.toMs());
                });
            for (const Sample& sample : samples)
                series.samples.push_back(timedValue(sample));
            // Each slot is sent as soon as it is read, so the curves appear one after another and
            // a long read shows something early.
            QMetaObject::invokeMethod(this, [this, request, slot, series = std::move(series)] {
                takeSeries(request, slot, series);
            });
        }
    });
}

void HistoryView::readArchiveColumns(const ViewSpan& span)
{
    // The slots' buckets lie side by side in the archive's rows: read in one pass, shown
    // together (one curve build instead of one per slot).
    const quint64 request = ++*m_latestRequest;
    std::vector<int> slotsRead;
    std::vector<SeriesKey> keys;
    for (int slot = 1; slot <= kVariableCount; ++slot) {
        if (!m_model.seriesKey(slot).isEmpty()) {
            slotsRead.push_back(slot);
            keys.push_back(m_model.seriesKey(slot));
        }
    }
    const int count = m_chart.historyColumns();
    const qint64 gap = maxGapMs();
    Reader* reader = m_reader;
    QMetaObject::invokeMethod(reader, [=, this, latest = m_latestRequest] {
        if (latest->load() != request)
            return;
        std::vector<std::pair<int, HistorySeries>> read;
        // When no source can answer, the last argument supplies one empty list per key, so that
        // columns[i] below exists for each slot. Slots and keys were collected side by side, and
        // the index ties them together.
        auto columns = reader->read<std::vector<std::vector<ColumnRange>>>(
            [&](historian::HistorianReader& historian) {
                return historian.readColumns(keys, span.fromMs(), span.toMs(), count);
            },
            [&](recording::ArchiveReader& archive) {
                return archive.readColumns(keys, span.fromMs(), span.toMs(), count);
            },
            std::vector<std::vector<ColumnRange>>(keys.size()));
        for (std::size_t i = 0; i < slotsRead.size(); ++i)
            read.emplace_back(slotsRead[i], HistorySeries{{}, std::move(columns[i]), gap});
        QMetaObject::invokeMethod(this, [this, request, read = std::move(read)] {
            // Checked again here, because the user can move on or go live between the posting of
            // the answer and its arrival.
            if (request != m_latestRequest->load() || !isPaused())
                return;
            for (const auto& [slot, series] : read)
                m_frame.series[std::size_t(slot)] = series;
            m_chart.showHistory(m_frame);
        });
    });
}

// The limits and alarms of the span come after its samples, on the same reader thread, from
// where the samples come: the historian while it answers (and keeps events), else the archive.
void HistoryView::readAlarms(const ViewSpan& span)
{
    // Takes the current number without raising it; a new one would cancel the sample reads of the
    // same span queued just before.
    const quint64 request = m_latestRequest->load();
    const auto keys = seriesKeys();
    Reader* reader = m_reader;
    QMetaObject::invokeMethod(reader, [=, this, latest = m_latestRequest] {
        if (latest->load() != request)
            return;
        // Written once for both sources, which offer the same calls. The limits at the left edge
        // are needed because the span's own events tell only of changes after it.
        const auto build = [&](auto& source) -> std::optional<AlarmHistory> {
            std::array<AlarmLimits, kVariableCount> atStart{};
            std::vector<SeriesKey> wanted;
            for (std::size_t k = 0; k < keys.size(); ++k) {
                if (keys[k].isEmpty())
                    continue;
                atStart[k] = source.limitsAt(keys[k], span.fromMs());
                wanted.push_back(keys[k]);
            }
            if (wanted.empty())
                return std::nullopt;
            // The starts of the alarms under way at the left edge come first, so that an
            // alarm that spans the whole view is marked too.
            std::vector<recording::ArchivedEvent> events =
                source.alarmsUnderWayAt(span.fromMs(), wanted);
            std::vector<recording::ArchivedEvent> within =
                source.readEvents(span.fromMs(), span.toMs(), wanted);
            events.insert(events.end(), std::make_move_iterator(within.begin()),
                          std::make_move_iterator(within.end()));
            return BuildAlarmHistory(keys, atStart, events, span.fromMs(), span.toMs());
        };
        std::optional<AlarmHistory> alarms = reader->read<std::optional<AlarmHistory>>(
            [&](historian::HistorianReader& historian) -> std::optional<AlarmHistory> {
                if (historian.hasEvents())
                    return build(historian);
                // A historian from before events: they are in the local archive only.
                recording::ArchiveReader* archive = reader->reader();
                return archive ? build(*archive) : std::nullopt;
            },
            [&](recording::ArchiveReader& archive) { return build(archive); });
        if (!alarms)
            return;
        QMetaObject::invokeMethod(this, [this, request, alarms = std::move(*alarms)]() mutable {
            takeAlarms(request, std::move(alarms));
        });
    });
}

void HistoryView::takeAlarms(quint64 request, AlarmHistory alarms)
{
    if (request != m_latestRequest->load() || !isPaused())
        return;
    m_frame.limits = std::move(alarms.limits);
    m_frame.alarms = std::move(alarms.alarms);
    m_chart.showHistory(m_frame);
}

// Without an archive, the limits in force now and the alarms of the log.
AlarmHistory HistoryView::memoryAlarms(const ViewSpan& span) const
{
    // Without an alarm source the history stays empty and the curves are shown without limits and
    // alarms.
    AlarmHistory history;
    if (!m_alarmSource)
        return history;
    const AlarmBook& book = m_alarmSource->book();
    for (int slot = 1; slot <= kVariableCount; ++slot) {
        const AlarmLimits& limits = book.limits(slot - 1);
        if (limits.hasAny())
            history.limits[std::size_t(slot)].push_back(
                {span.fromMs(), span.toMs(), limits.low, limits.high});
    }
    for (const AlarmEntry& e : book.entries()) {
        // The slot may hold another item by now, and alarms of the earlier one must not be drawn
        // on its curve.
        const int slot = e.index + 1;
        if (m_alarmSource->itemOf(e.id) != m_model.seriesKey(slot).item)
            continue;
        // A running alarm lasts to the right edge. Any overlap with the span counts: for 1000 to
        // 5000, an alarm from 500 to 1200 is kept and one from 200 to 900 is not. The start is
        // passed on uncut.
        const qint64 end = e.endMs.value_or(span.toMs());
        if (end >= span.fromMs() && e.startMs <= span.toMs())
            history.alarms.push_back({slot, e.startMs, end});
    }
    return history;
}

AlarmHistory BuildAlarmHistory(const std::array<SeriesKey, kVariableCount>& keys,
                               const std::array<AlarmLimits, kVariableCount>& atStart,
                               const std::vector<recording::ArchivedEvent>& events, qint64 fromMs,
                               qint64 toMs)
{
    // Replays the events slot by slot, carrying the limits in force and the alarms still open. The
    // events of a series must come in time order, with starts from before the span in front.
    AlarmHistory history;
    for (std::size_t k = 0; k < keys.size(); ++k) {
        if (keys[k].isEmpty())
            continue;
        const int slot = int(k) + 1;
        std::vector<LimitSpan>& spans = history.limits[std::size_t(slot)];
        AlarmLimits current = atStart[k];
        qint64 since = fromMs;
        QHash<qint64, qint64> open; // alarm id -> start
        const auto markEnd = [&](qint64 id, qint64 endMs) {
            // An end whose start is not among the events gets its start from the id: dividing by
            // kMaxVariables yields the time. If that constant were 8, id 40003 would give 5000.
            // take() removes the alarm, so the loop at the end does not add it again.
            const qint64 start = open.contains(id) ? open.take(id) : id / AlarmBook::kMaxVariables;
            history.alarms.push_back({slot, start, endMs});
        };
        for (const recording::ArchivedEvent& a : events) {
            if (!recording::SameSeries(a.key, keys[k]))
                continue;
            const AlarmEvent& e = a.event;
            switch (e.kind) {
            case AlarmEventKind::Limits:
                // A change closes the stretch before it. For a span of 0 to 1000 with a change at
                // 400, this gives 0 to 400 with the old limits, and the end of the loop adds 400
                // to 1000 with the new. A change right at the start would leave a stretch of no
                // length and is passed over.
                if (current.hasAny() && e.timeMs > since)
                    spans.push_back({since, e.timeMs, current.low, current.high});
                current = e.limits;
                since = e.timeMs;
                break;
            case AlarmEventKind::High:
            case AlarmEventKind::Low:
                // A start that occurs twice under one id replaces the first entry, so the alarm is
                // marked once.
                open.insert(e.alarmId, e.timeMs);
                break;
            case AlarmEventKind::End:
                markEnd(e.alarmId, e.timeMs);
                break;
            case AlarmEventKind::Ack:
                break;
            }
        }
        if (current.hasAny())
            spans.push_back({since, toMs, current.low, current.high});
        // What has not ended by now runs to the right edge. The hash has no fixed order, so these
        // alarms are not sorted by start.
        for (auto it = open.cbegin(); it != open.cend(); ++it)
            history.alarms.push_back({slot, it.value(), toMs});
    }
    return history;
}

void HistoryView::takeSeries(quint64 request, int slot, HistorySeries series)
{
    if (request != m_latestRequest->load() || !isPaused())
        return;
    m_frame.series[std::size_t(slot)] = std::move(series);
    m_chart.showHistory(m_frame);
}

void HistoryView::fetchArchiveRange(bool thenFit)
{
    // Only a fit waits for the range; a pause reads it beside the span's samples.
    const quint64 request = thenFit ? ++*m_latestRequest : m_latestRequest->load();
    const auto keys = seriesKeys();
    const std::shared_ptr<std::atomic<quint64>> latest = m_latestRequest;
    Reader* reader = m_reader;
    QMetaObject::invokeMethod(reader, [=, this] {
        const auto rangeOf = [&keys](auto& source) {
            TimeRange range;
            for (const SeriesKey& key : keys) {
                if (key.isEmpty())
                    continue;
                if (const auto span = source.timeRange(key))
                    range = unite(range, {span->first, span->second});
            }
            return range;
        };
        const TimeRange range = reader->read<TimeRange>(
            [&](historian::HistorianReader& historian) { return rangeOf(historian); },
            [&](recording::ArchiveReader& archive) { return rangeOf(archive); });
        QMetaObject::invokeMethod(this, [this, request, range, latest, thenFit] {
            // The range is kept even when the request is out of date, since it describes the
            // source and not the view. Only the jump to the fitted span depends on the number.
            m_archiveRange = range;
            if (thenFit && latest->load() == request && isPaused())
                show(m_span.fitted(available()));
        });
    });
}

QString HistoryView::statusText() const
{
    QStringList parts;
    // The note about local data is left out while live, where the curves do not come from the
    // reader. Live with no cursor set, the text is empty.
    if (isPaused() && m_localInstead)
        parts << ResText(text::kHistorianLocalFallback);
    if (isPaused())
        parts << ResText(text::kPaused) + QStringLiteral(", ") +
                     ResText(text::kBehindLive).arg(DurationText(m_span.behindLiveMs(m_newestMs)));
    const std::optional<qint64> first = m_chart.cursor(0);
    const std::optional<qint64> second = m_chart.cursor(1);
    // The cursors can be set in either order, so the distance is taken without its sign. With just
    // one set, whichever it is gives the time.
    if (first && second)
        parts << ResText(text::kCursorsApart)
                     .arg(clockText(*first), clockText(*second),
                          DurationText(std::abs(*second - *first)));
    else if (first || second)
        parts << ResText(text::kCursorAt).arg(clockText(first ? *first : *second));
    return parts.join(QStringLiteral("; "));
}

void HistoryView::refreshStatus()
{
    // While the past is shown, F1 anywhere in the window (outside its menus and dialogs)
    // explains how to move through it; live, the window's own topic again.
    if (QWidget* window = m_chart.window(); window && window != &m_chart) {
        const int topic =
            isPaused() ? help::kLookingBackId : help::ContextIdForName(window->objectName());
        // An invalid value removes the property instead of leaving a topic of zero on the window.
        window->setProperty(help::kContextIdProperty, topic ? QVariant(topic) : QVariant());
    }
    // The action is missing until install() has run. Setting the mark does not emit triggered, so
    // this cannot pause or resume the view by itself.
    if (m_pauseAction)
        m_pauseAction->setChecked(isPaused());
    emit statusChanged(statusText());
}

} // namespace orvant
