// Pause, the view of the past and its status text on a real chart widget, with the past
// read from the recording model's memory or from a real archive file on the reader thread.
#include "app/history_view.h"
#include "controls/chart/lumo_chart.h"
#include "recording/archive.h"
#include "core/alarm_book.h"
#include "recording/recording_model.h"

#include <QAction>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>

namespace orvant {
namespace {

using recording::SampleKind;
using recording::SeriesKey;

// The server, topic and item under which the values of slot 1 are recorded.
const SeriesKey kPv{QStringLiteral("QDSV"), QStringLiteral("PID1"), QStringLiteral("PID1.PV")};
// Ticks are stamped from this fixed time in milliseconds and not from the clock, so the expected
// spans and status texts are the same on each run.
constexpr qint64 kT0 = 1772370000000;
constexpr int kIntervalMs = 100;

class HistoryViewTest : public ::testing::Test
{
protected:
    HistoryViewTest()
    {
        m_state.sampleInterval = kIntervalMs;
        m_chart.initialise();
        // The width sets how many columns the chart has for a span: the few dozen ticks of most
        // tests are kept as single samples, while an hour of them is reduced to columns.
        m_chart.resize(1400, 300);
        m_chart.show();
        m_model.setSeries(1, kPv);
    }

    // A tick of slot 1; NaN stands for a tick without a number.
    void tick(qint64 timeMs, double value)
    {
        // The entries count from 0 and the slots from 1, so entry 0 belongs to slot 1. The other
        // entries stay as they are by default.
        recording::TickEntries entries;
        entries[0].recorded = true;
        entries[0].kind = std::isnan(value) ? SampleKind::NoValue : SampleKind::Value;
        entries[0].value = std::isnan(value) ? Value::marker() : Value::fromDouble(value);
        entries[0].readNumber = value;
        m_model.recordTick(timeMs, entries);
    }

    AppState m_state;
    LumoChart m_chart;
    recording::RecordingModel m_model;
    // Declared last because it is given the three members above: they exist before it is built and
    // are destroyed after it.
    HistoryView m_view{m_chart, m_model, m_state};
};

TEST_F(HistoryViewTest, PauseFreezesTheViewWhileRecordingGoesOn)
{
    // The values 0 to 49, one every 100 ms, so the newest tick is at kT0 + 4900.
    for (int i = 0; i < 50; ++i)
        tick(kT0 + i * kIntervalMs, i);
    m_view.pause();
    ASSERT_TRUE(m_chart.isShowingHistory());
    const qint64 frozenTo = m_chart.historyFrame()->toMs;
    EXPECT_EQ(frozenTo, kT0 + 49 * kIntervalMs);
    // The series of a frame are indexed by slot number, so 1 is the series that tick() records.
    const std::vector<TimedValue>& shown = m_chart.historyFrame()->series[1].samples;
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.back().value, 49);

    // Twenty more ticks move the newest one to kT0 + 6900, while the frozen view still ends at kT0
    // + 4900. The difference of 2000 ms is the "2 s behind live" expected below.
    for (int i = 50; i < 70; ++i)
        tick(kT0 + i * kIntervalMs, i);
    EXPECT_EQ(m_model.history(1).size(), 70u) << "ticks keep arriving in the model";
    EXPECT_EQ(m_chart.historyFrame()->toMs, frozenTo);
    EXPECT_EQ(m_view.statusText(), QStringLiteral("Paused, 2 s behind live"));

    m_view.goLive();
    EXPECT_FALSE(m_chart.isShowingHistory());
    EXPECT_TRUE(m_view.statusText().isEmpty());
}

// Graphic, Pause toggles and carries a check mark while paused, however the view was paused
// or went live; End also removes the cursors.
TEST_F(HistoryViewTest, PauseTogglesAndShowsItsCheckMark)
{
    for (int i = 0; i < 50; ++i)
        tick(kT0 + i * kIntervalMs, i);
    QMenu menu;
    // The commands are put into the menu first and then triggered directly, without the menu being
    // opened.
    m_view.install(&menu);
    QAction* pause = m_view.pauseAction();
    ASSERT_TRUE(pause->isCheckable());
    EXPECT_FALSE(pause->isChecked());
    pause->trigger();
    EXPECT_TRUE(m_view.isPaused());
    EXPECT_TRUE(m_chart.isShowingHistory());
    EXPECT_TRUE(pause->isChecked());
    pause->trigger();
    EXPECT_FALSE(m_view.isPaused()) << "the same command goes live again";
    EXPECT_FALSE(m_chart.isShowingHistory());
    EXPECT_FALSE(pause->isChecked());

    // The view is paused here without the Pause command, so the check mark has to follow the state
    // of the view and not the clicks on the command.
    m_view.zoomToFitAction()->trigger();
    EXPECT_TRUE(pause->isChecked()) << "Zoom to fit pauses too";
    m_chart.setCursor(0, kT0 + 1000);
    m_chart.setCursor(1, kT0 + 2000);
    m_view.liveAction()->trigger();
    EXPECT_FALSE(pause->isChecked());
    // Either cursor left in place would make this true, so both must have been removed.
    EXPECT_FALSE(m_chart.cursor(0) || m_chart.cursor(1)) << "live, the cursors are gone";
    EXPECT_TRUE(m_view.statusText().isEmpty());
}

TEST_F(HistoryViewTest, ZoomToFitReachesTheOldestSampleInMemoryAndKeepsGaps)
{
    // Tick 10 has no number and stands for a gap between the values 9 and 11.
    for (int i = 0; i < 30; ++i)
        tick(kT0 + i * kIntervalMs, i == 10 ? std::nan("") : i);
    m_view.zoomToFit();
    ASSERT_TRUE(m_chart.isShowingHistory());
    const HistoryFrame* frame = m_chart.historyFrame();
    // From the oldest sample to the newest.
    EXPECT_EQ(frame->toMs, kT0 + 29 * kIntervalMs);
    // The left edge may lie before the oldest sample but not after it, or a part of the past would
    // be cut off.
    EXPECT_LE(frame->fromMs, kT0);
    const std::vector<TimedValue>& samples = frame->series[1].samples;
    // All 30 ticks are expected, the gap included. If it were dropped the line would run straight
    // from 9 to 11 and hide that a value was missing.
    ASSERT_EQ(samples.size(), 30u);
    EXPECT_FALSE(samples[10].hasValue);
    EXPECT_TRUE(samples[11].hasValue);
    EXPECT_EQ(samples[11].value, 11);
}

TEST_F(HistoryViewTest, SpanWiderThanThePixelsIsDrawnAsColumnsWithTheSpikeKept)
{
    // An hour at 100 ms, flat but for a single spike.
    const int ticks = 36000;
    // The spike lasts a single tick out of 36000, so thinning by taking every n-th sample would
    // most likely lose it.
    for (int i = 0; i < ticks; ++i)
        tick(kT0 + qint64(i) * kIntervalMs, i == 20000 ? 500.0 : 1.0);
    m_view.zoomToFit();
    const HistoryFrame* frame = m_chart.historyFrame();
    ASSERT_NE(frame, nullptr);
    const std::vector<ColumnRange>& columns = frame->series[1].columns;
    // When samples are too many for the width they are combined into one range for each column of
    // the chart.
    ASSERT_EQ(int(columns.size()), m_chart.historyColumns());
    // Exactly one column must hold the spike: none would mean it was lost, and two that it was
    // counted on both sides of a column border. The comparison can be exact because the maximum is
    // one of the recorded values and not an average.
    const auto spikes = std::count_if(columns.begin(), columns.end(),
                                      [](const ColumnRange& c) { return c.max == 500.0; });
    EXPECT_EQ(spikes, 1);
}

TEST_F(HistoryViewTest, CursorsShowTheirTimeAndTheirDistance)
{
    for (int i = 0; i < 50; ++i)
        tick(kT0 + i * kIntervalMs, i);
    m_view.pause();
    m_chart.setCursor(0, kT0 + 1000);
    const QString one = m_view.statusText();
    // No tick arrives after the pause, so the view is 0 s behind. Just the beginning of the
    // cursor's time is compared, which keeps the test independent of the time zone it runs in.
    EXPECT_TRUE(one.startsWith(QStringLiteral("Paused, 0 s behind live; Cursor: 20")))
        << one.toStdString();
    // The cursors are at 1000 and 4000 ms after kT0, which gives the 3 s expected below.
    m_chart.setCursor(1, kT0 + 4000);
    const QString two = m_view.statusText();
    EXPECT_TRUE(two.contains(QStringLiteral("Cursors: "))) << two.toStdString();
    EXPECT_TRUE(two.endsWith(QStringLiteral(", 3 s apart"))) << two.toStdString();
}

TEST_F(HistoryViewTest, ExportWhilePausedWritesEverySampleOfTheSpan)
{
    // The export takes its columns from the active items: one is active, it is slot 1, and its
    // item name becomes the heading of the column.
    m_state.activeCount = 1;
    m_state.activeList.at(1) = 1;
    m_state.slot(1).itemName = kPv.item;
    for (int i = 0; i < 40; ++i)
        tick(kT0 + i * kIntervalMs, i == 3 ? std::nan("") : i * 0.5);
    // Without a paused span there is no job at all, whatever the row limit is.
    EXPECT_FALSE(m_view.spanCsvJob(1000)) << "live, the export writes what the chart holds";
    m_view.zoomToFit();
    // The limit equals the number of rows, the largest span that must still be accepted.
    const std::optional<SpanCsvJob> job = m_view.spanCsvJob(40);
    ASSERT_TRUE(job);
    // Asking for the job and running it are separate steps; the text is made by the call here.
    const SpanCsv csv = (*job)();
    EXPECT_FALSE(csv.tooLarge);
    EXPECT_TRUE((*m_view.spanCsvJob(39))().tooLarge) << "40 rows are more than 39";
    const QList<QByteArray> lines = csv.text.split('\n');
    // One heading, 40 rows and the empty piece that split() returns after the last line break.
    ASSERT_EQ(lines.size(), 1 + 40 + 1);
    EXPECT_EQ(lines[0], "time,PID1.PV");
    EXPECT_TRUE(lines[3].endsWith(",1")) << lines[3].constData();
    EXPECT_TRUE(lines[4].endsWith(",")) << lines[4].constData();
    EXPECT_TRUE(lines[40].endsWith(",19.5")) << lines[40].constData();
}

TEST_F(HistoryViewTest, PastIsReadFromTheArchiveOffTheWindowThread)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("recordings.sqlite"));
    {
        // The archive lives in a block of its own, so that it is closed before the view opens the
        // same file.
        recording::Archive archive;
        ASSERT_TRUE(archive.open(path));
        // An earlier run, which named the item in small letters: ten ticks, the sixth
        // without a number. Names match without regard to case, as the links match them.
        const SeriesKey spelledLower{kPv.server.toLower(), kPv.topic.toLower(), kPv.item.toLower()};
        for (int i = 0; i < 10; ++i) {
            // The earlier run begins a minute before the ticks kept in memory, so these samples
            // can come from nowhere but the file.
            const qint64 t = kT0 - 60000 + i * kIntervalMs;
            const recording::Sample sample{t, i == 5 ? SampleKind::NoValue : SampleKind::Value,
                                           100.0 + i};
            archive.append(t, {{spelledLower, sample}});
        }
        // Writes what has been appended so far, so that the reader finds it in the file.
        archive.flush();
    }
    for (int i = 0; i < 20; ++i)
        tick(kT0 + i * kIntervalMs, i);
    // The path is set before zooming, so that the full range includes what is in the archive.
    m_view.setArchivePath(path);
    m_view.zoomToFit();
    // The reader thread delivers its result later, and a first frame may hold just what is in
    // memory. The wait runs the event loop until a frame reaches back to the earlier run and has
    // samples.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const HistoryFrame* frame = m_chart.historyFrame();
            return frame && frame->fromMs <= kT0 - 60000 && !frame->series[1].samples.empty();
        },
        10000));
    const std::vector<TimedValue>& samples = m_chart.historyFrame()->series[1].samples;
    ASSERT_GE(samples.size(), 10u);
    EXPECT_EQ(samples[0].timeMs, kT0 - 60000);
    // The archived values are 100 + i, so the first is 100 and the tenth 109. The values in memory
    // begin at 0 and could not be mistaken for them.
    EXPECT_EQ(samples[0].value, 100.0);
    EXPECT_FALSE(samples[5].hasValue);
    EXPECT_EQ(samples[9].value, 109.0);
}

// The kind is left at its default, which stands for a change of limits. An empty high means that
// there is no upper limit from this time on.
recording::ArchivedEvent limitsEvent(const SeriesKey& key, qint64 t, std::optional<double> high)
{
    AlarmEvent e;
    e.timeMs = t;
    e.limits.high = high;
    return {key, e};
}

// All events of one alarm share an id made from the time it started. This is how an End can be
// matched with its beginning even when the beginning is not among the events.
recording::ArchivedEvent alarmEvent(const SeriesKey& key, AlarmEventKind kind, qint64 t,
                                    qint64 startMs)
{
    AlarmEvent e;
    e.kind = kind;
    e.timeMs = t;
    // Dividing the id by the same factor gives the start back, so an End at 1500 with the start
    // 500 is marked from 500.
    e.alarmId = startMs * AlarmBook::kMaxVariables;
    return {key, e};
}

// The limits in force over a span from those at its start and the changes within it; an
// alarm that began before the span is marked from its start, one still going to the end.
TEST(AlarmHistory, LimitSpansAndAlarmMarksFromTheArchivedEvents)
{
    const SeriesKey other{kPv.server, kPv.topic, QStringLiteral("PID1.SP")};
    std::array<SeriesKey, kVariableCount> keys{};
    // The keys and starting limits count from 0, but the results are indexed by item number from
    // 1, so kPv appears below as item 1 and PID1.SP as item 2.
    keys[0] = kPv;
    keys[1] = other;
    std::array<AlarmLimits, kVariableCount> atStart{};
    atStart[0].high = 70.0;
    const std::vector<recording::ArchivedEvent> events = {
        alarmEvent(kPv, AlarmEventKind::End, 1500, 500), // began before the span
        limitsEvent(kPv, 2000, 50.0),
        limitsEvent(other, 2500, 10.0),
        alarmEvent(kPv, AlarmEventKind::High, 3000, 3000),
        limitsEvent(kPv, 4000, std::nullopt), // no limits from here on
    };
    // The span shown runs from 1000 to 9000, so the first alarm began before it and the second has
    // no end within it.
    const AlarmHistory history = BuildAlarmHistory(keys, atStart, events, 1000, 9000);
    // The 70 in force at the start holds until the change at 2000, and the 50 until the limits are
    // removed at 4000. Nothing follows, because a time without limits gets no span.
    EXPECT_EQ(history.limits[1], (std::vector<LimitSpan>{{1000, 2000, std::nullopt, 70.0},
                                                         {2000, 4000, std::nullopt, 50.0}}));
    // This item had no limits at the start, so its one span begins with the change at 2500 and
    // runs to the end.
    EXPECT_EQ(history.limits[2], (std::vector<LimitSpan>{{2500, 9000, std::nullopt, 10.0}}));
    // The first mark keeps its true start of 500, outside the span, while the alarm without an end
    // is closed at 9000.
    EXPECT_EQ(history.alarms, (std::vector<AlarmMark>{{1, 500, 1500}, {1, 3000, 9000}}));
}

// Paused on a past whose limits differ from today's, the chart draws the limits in force
// then, read from the archive, and marks the alarm on the time axis.
TEST_F(HistoryViewTest, PastShowsTheLimitsInForceThenAndItsAlarms)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("recordings.sqlite"));
    const qint64 from = kT0 - 60000;
    {
        recording::Archive archive;
        ASSERT_TRUE(archive.open(path));
        // Ten seconds of values between 40 and 69, long enough to include the change of limits and
        // the alarm below.
        for (int i = 0; i < 100; ++i) {
            const qint64 t = from + i * kIntervalMs;
            archive.append(t, {{kPv, {t, SampleKind::Value, 40.0 + i % 30}}});
        }
        archive.appendEvents({limitsEvent(kPv, from, 80.0), limitsEvent(kPv, from + 5000, 60.0),
                              alarmEvent(kPv, AlarmEventKind::High, from + 6000, from + 6000),
                              alarmEvent(kPv, AlarmEventKind::End, from + 7000, from + 6000)});
        archive.flush();
    }
    // A fixed scale from 0 to 100 leaves room for all three limits, 30, 60 and 80, so their lines
    // can be compared with the value map.
    m_chart.SetMinMax(1, 0.0F, 100.0F);
    m_chart.setItemCount(1);
    m_chart.setAlarmLimits(1, std::nullopt, 30.0); // today's limit
    for (int i = 0; i < 20; ++i)
        tick(kT0 + i * kIntervalMs, i);
    m_view.setArchivePath(path);
    m_view.zoomToFit();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const HistoryFrame* frame = m_chart.historyFrame();
            // Limits are waited for as well as the range, since a frame made from memory alone
            // would have none from the archive.
            return frame && frame->fromMs <= from && !frame->limits[1].empty();
        },
        10000));
    const HistoryFrame& frame = *m_chart.historyFrame();
    ASSERT_EQ(frame.limits[1].size(), 2U);
    EXPECT_EQ(frame.limits[1][0].high, 80.0);
    EXPECT_EQ(frame.limits[1][1].high, 60.0);
    EXPECT_EQ(frame.limits[1][1].fromMs, from + 5000);
    EXPECT_EQ(frame.alarms, (std::vector<AlarmMark>{{1, from + 6000, from + 7000}}));
    const ChartLayout& layout = m_chart.chartLayout();
    ASSERT_EQ(layout.limitLines.size(), 2U);
    const ScaleMap& values = layout.valueMaps[1];
    // Each line must lie at the height of its own limit on the value scale, within a hundredth of
    // a pixel. Today's limit of 30 must not be among them.
    EXPECT_NEAR(layout.limitLines[0].y1, values.transform(80.0), 0.01);
    EXPECT_NEAR(layout.limitLines[1].y1, values.transform(60.0), 0.01);
    EXPECT_LT(layout.limitLines[0].x2, layout.limitLines[1].x2) << "80 until the change";
    EXPECT_FALSE(layout.alarmMarks.empty());

    m_view.goLive();
    // Back to a single line, which shows that the limits of the past do not stay on the live
    // chart.
    ASSERT_EQ(m_chart.chartLayout().limitLines.size(), 1U) << "live: today's limit";
    EXPECT_NEAR(m_chart.chartLayout().limitLines[0].y1, values.transform(30.0), 0.01);
}

// An alarm under way over the whole span shown, begun before its left edge and ended after
// its right one or not at all, is marked along the whole time axis; one that ended before
// the span is not marked, and one that ends within it runs from the left edge to its end.
TEST_F(HistoryViewTest, AlarmSpanningTheWholeViewIsMarkedAlongIt)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("recordings.sqlite"));
    const qint64 from = kT0 - 60000;
    const SeriesKey sp{kPv.server, kPv.topic, QStringLiteral("PID1.SP")};
    {
        recording::Archive archive;
        ASSERT_TRUE(archive.open(path));
        // Twenty seconds of samples. The long alarm ends at 19 s, inside the archive but to the
        // right of the span requested later.
        for (int i = 0; i < 200; ++i) {
            const qint64 t = from + i * kIntervalMs;
            archive.append(t, {{kPv, {t, SampleKind::Value, 90.0}},
                               {sp, {t, SampleKind::Value, 5.0}}});
        }
        archive.appendEvents({
            limitsEvent(kPv, from, 80.0),
            alarmEvent(kPv, AlarmEventKind::High, from + 200, from + 200), // ended before
            alarmEvent(kPv, AlarmEventKind::End, from + 900, from + 200),
            alarmEvent(kPv, AlarmEventKind::High, from + 1000, from + 1000), // spans it
            alarmEvent(kPv, AlarmEventKind::Ack, from + 1500, from + 1000),
            alarmEvent(kPv, AlarmEventKind::End, from + 19000, from + 1000),
            alarmEvent(sp, AlarmEventKind::Low, from + 2000, from + 2000), // never ended
            alarmEvent(sp, AlarmEventKind::High, from + 2500, from + 2500), // ends within
            alarmEvent(sp, AlarmEventKind::End, from + 5000, from + 2500),
        });
        archive.flush();
    }
    // The fixture names just slot 1, so the second series needs its key here before its past can
    // be looked up. tick() still records nothing for it.
    m_model.setSeries(2, sp);
    m_chart.SetMinMax(1, 0.0F, 100.0F);
    m_chart.SetMinMax(2, 0.0F, 100.0F);
    m_chart.setItemCount(2);
    for (int i = 0; i < 20; ++i)
        tick(kT0 + i * kIntervalMs, i);
    m_view.setArchivePath(path);
    m_view.zoomToFit(); // the archive's range is known from here on
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return m_chart.historyFrame() && m_chart.historyFrame()->fromMs <= from; },
        10000));
    // Emits the signal with which the chart asks for a span, as if the user had moved the view. It
    // covers 4 s to 8 s after the start of the archive.
    emit m_chart.viewSpanRequested(from + 4000, from + 8000);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const HistoryFrame* frame = m_chart.historyFrame();
            // The exact left edge tells the requested frame from the earlier one, which reached
            // over the whole range.
            return frame && frame->fromMs == from + 4000 && !frame->limits[1].empty();
        },
        10000));
    const HistoryFrame& frame = *m_chart.historyFrame();
    ASSERT_EQ(frame.toMs, from + 8000);
    // Sorted in a copy by item and start, so that the comparison does not depend on the order in
    // which the alarms are found.
    std::vector<AlarmMark> marks = frame.alarms;
    std::sort(marks.begin(), marks.end(), [](const AlarmMark& a, const AlarmMark& b) {
        return std::tie(a.item, a.startMs) < std::tie(b.item, b.startMs);
    });
    // The alarm from 200 to 900 ms ended before the view and is missing. The one from 1000 to
    // 19000 and the one that did not end are both cut at the right edge, 8000, and the last keeps
    // its end of 5000. The starts stay as they were, even to the left of the view.
    EXPECT_EQ(marks, (std::vector<AlarmMark>{{1, from + 1000, from + 8000},
                                             {2, from + 2000, from + 8000},
                                             {2, from + 2500, from + 5000}}));

    const ChartLayout& layout = m_chart.chartLayout();
    // A horizontal line that begins at the left edge of the plot, give or take half a pixel for
    // rounding.
    const auto alongAxis = [&](const LayoutLine& line) {
        return line.y1 == line.y2 && std::abs(line.x1 - layout.plotLeft()) < 0.5;
    };
    // All three alarms began before the left edge, so there is no start to mark within the view
    // and each adds just its line.
    ASSERT_EQ(layout.alarmMarks.size(), 3U) << "a line each and no tick of a start";
    EXPECT_TRUE(std::all_of(layout.alarmMarks.begin(), layout.alarmMarks.end(), alongAxis));
    // Counts the lines that also reach the right edge; the third stops at 5000, a quarter of the
    // way along.
    const auto whole = std::count_if(
        layout.alarmMarks.begin(), layout.alarmMarks.end(),
        [&](const LayoutLine& line) { return std::abs(line.x2 - layout.plotRight()) < 0.5; });
    EXPECT_EQ(whole, 2) << "the two alarms under way over the whole span";
}

} // namespace
} // namespace orvant
