// The window's view of the past read from the historian, with an empty local archive, and
// its fall-back to that archive when the historian is gone.
#include "app/history_view.h"
#include "controls/chart/lumo_chart.h"
#include "core/string_ids.h"
#include "core/string_table.h"
#include "recording/recording_model.h"
#include "tests/historian/historian_fixture.h"

#include <QDateTime>
#include <algorithm>
#include <cmath>

namespace orvant::test {
namespace {

using recording::SampleKind;
using recording::SeriesKey;

const SeriesKey kPv{QStringLiteral("QDSV"), QStringLiteral("PID1"), QStringLiteral("PID1.PV")};

class HistoryFromHistorianTest : public HistorianTest
{
protected:
    void tick(qint64 timeMs, double value)
    {
        recording::TickEntries entries;
        entries[0].recorded = true;
        entries[0].kind = SampleKind::Value;
        entries[0].value = Value::fromDouble(value);
        entries[0].readNumber = value;
        m_model.recordTick(timeMs, entries);
    }

    recording::RecordingModel m_model;
};

TEST_F(HistoryFromHistorianTest, AStationThatStartedTodayShowsWhatAnotherRecorded)
{
    const qint64 nowMs = QDateTime::currentMSecsSinceEpoch();
    {
        // The plant's recorder, another station with a file of its own.
        recording::Archive archive;
        ASSERT_TRUE(archive.open(archivePath(QStringLiteral("recorder.sqlite"))));
        for (int i = 0; i < 10; ++i) {
            const qint64 t = nowMs - 20000 + i * 100;
            archive.append(t, {{kPv, {t, SampleKind::Value, 100.0 + i}}});
        }
        // Its alarm limit, a low alarm under way since before the first tick, and an alarm
        // while PV stood above its limit.
        archive.appendEvents(
            {alarmEvent(kPv, AlarmEventKind::Low, nowMs - 25000, nowMs - 25000, 1.0),
             limitsEvent(kPv, nowMs - 20000, std::nullopt, 104.0),
             alarmEvent(kPv, AlarmEventKind::High, nowMs - 19500, nowMs - 19500, 105.0),
             alarmEvent(kPv, AlarmEventKind::End, nowMs - 19100, nowMs - 19500, 103.0)});
        archive.close();
    }
    auto recorder = startForwarder(archivePath(QStringLiteral("recorder.sqlite")),
                                   QStringLiteral("recorder"));
    ASSERT_TRUE(waitForCount(QStringLiteral("SELECT count(*) FROM ticks"), 10));
    ASSERT_TRUE(waitForCount(QStringLiteral("SELECT count(*) FROM events"), 4));
    recorder.reset();

    // This window: a new, empty archive.
    const QString empty = archivePath(QStringLiteral("desk.sqlite"));
    {
        recording::Archive archive;
        ASSERT_TRUE(archive.open(empty));
        archive.close();
    }
    AppState state;
    state.sampleInterval = 100;
    LumoChart chart;
    chart.initialise();
    chart.resize(1400, 300);
    chart.show();
    m_model.setSeries(1, kPv);
    HistoryView view(chart, m_model, state);
    for (int i = 0; i < 20; ++i)
        tick(nowMs + i * 100, i);
    view.setArchivePath(empty);
    view.setHistorian(conninfo(), QStringLiteral("desk"));
    view.zoomToFit();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const HistoryFrame* frame = chart.historyFrame();
            return frame && frame->fromMs <= nowMs - 20000 && !frame->series[1].samples.empty() &&
                   frame->series[1].samples.front().timeMs == nowMs - 20000;
        },
        kWaitMs));
    const std::vector<TimedValue>& samples = chart.historyFrame()->series[1].samples;
    ASSERT_GE(samples.size(), 10u);
    EXPECT_EQ(samples[0].value, 100.0);
    EXPECT_EQ(samples[9].value, 109.0);
    EXPECT_FALSE(view.readsLocalInstead());
    EXPECT_FALSE(view.statusText().contains(ResText(text::kHistorianLocalFallback)));
    // The recorder's alarm limit and alarms, from the historian too; the one begun before the
    // view runs along all of it.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return chart.historyFrame()->alarms.size() >= 2; }, kWaitMs));
    std::vector<AlarmMark> marks = chart.historyFrame()->alarms;
    std::sort(marks.begin(), marks.end(),
              [](const AlarmMark& a, const AlarmMark& b) { return a.startMs < b.startMs; });
    EXPECT_EQ(marks, (std::vector<AlarmMark>{{1, nowMs - 25000, chart.historyFrame()->toMs},
                                             {1, nowMs - 19500, nowMs - 19100}}));
    ASSERT_FALSE(chart.historyFrame()->limits[1].empty());
    EXPECT_EQ(chart.historyFrame()->limits[1].front().fromMs, nowMs - 20000);
    EXPECT_EQ(chart.historyFrame()->limits[1].front().high, 104.0);

    // The historian gone: the view reads the local archive and says so.
    ASSERT_TRUE(m_cluster->stop());
    view.zoomToFit();
    EXPECT_TRUE(QTest::qWaitFor([&] { return view.readsLocalInstead(); }, kWaitMs));
    EXPECT_TRUE(view.statusText().contains(ResText(text::kHistorianLocalFallback)))
        << view.statusText().toStdString();
    QString error;
    ASSERT_TRUE(m_cluster->start(&error)) << error.toStdString();
}

} // namespace
} // namespace orvant::test
