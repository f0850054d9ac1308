// The main window while its server quits, hangs or comes back: what the user set stays
// set, a hung server costs one time-out, and an outage shows on the labels and in the chart.
#include "app/main_window.h"
#include "controls/chart/lumo_chart.h"
#include "core/string_table.h"
#include "dde/objects/link_hub.h"
#include "dde/widgets/linked_label.h"
#include "tests/app/serve_process.h"
#include "tests/app/window_fixture.h"
#include "tests/support/recording_reporter.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <gtest/gtest.h>

namespace orvant {
namespace {

using test::ServeProcess;

// Upper limit in milliseconds; qWaitFor runs the event loop and returns as soon as its condition
// holds.
constexpr int kWait = 10000;

// Drives a real window against a real server process. serve() has to come before open(), which
// builds its command line from the name serve() picked; signals or kill() then cause the outage
// and tick() adds chart points.
class ServerOutageTest : public test::WindowFixture
{
protected:
    MainWindow& open(const QString& items)
    {
        return WindowFixture::open(m_serverName + QStringLiteral(" PID1 ") + items);
    }

    // Replaces m_server, which destroys the previous process object, so a reference from an
    // earlier call must not be used afterwards.
    ServeProcess& serve(const QStringList& items = {QStringLiteral("A=10"), QStringLiteral("B=20"),
                                                    QStringLiteral("Handshake=")})
    {
        return WindowFixture::serve("OUT", items);
    }
    AppState& state() { return m_window->state(); }
    dde::LinkedLabel* valueLabel(int i) { return ui().valueLabels[i]; }
    // Points count from 1, so back = 0 reads index pointCount(). After ten ticks, back = 4 reads
    // point 6.
    Value newest(int item, int back = 0)
    {
        return ui().chart->sample(item, ui().chart->pointCount() - back);
    }

    QString caption(bool connected) const
    {
        const QString tail = connected ? m_serverName + QStringLiteral("|PID1") : ResText(166);
        return ResText(101) + QStringLiteral(" - (") + tail + QLatin1Char(')');
    }

    bool waitForCaption(bool connected)
    {
        return QTest::qWaitFor([&] { return m_window->windowTitle() == caption(connected); },
                               kWait);
    }

    // Start and Stop of both menus, enabled or not.
    std::array<bool, 4> runMenus()
    {
        const MainMenus& m = ui().menus;
        return {m.graphStartAction->isEnabled(), m.graphStopAction->isEnabled(),
                m.ddeStartAction->isEnabled(), m.ddeStopAction->isEnabled()};
    }

};

// Crosses two stop commands with two moments, before the server dies and while it is gone.
// Recording must stay off after the return in all four cases; the value links stay automatic after
// a recording stop and LinkNone after a DDE stop.
TEST_F(ServerOutageTest, ReturningServerLeavesTheUsersStop)
{
    struct Case
    {
        const char* command;
        void (Acquisition::*stop)();
        bool whileAway;
        int linkModeAfterReturn;
    };
    const Case cases[] = {
        {"Graphic, Stop", &Acquisition::stopRecording, false, dde::LinkAutomatic},
        {"DDE, Stop", &Acquisition::stopLinks, false, dde::LinkNone},
        {"Graphic, Stop while away", &Acquisition::stopRecording, true, dde::LinkAutomatic},
        {"DDE, Stop while away", &Acquisition::stopLinks, true, dde::LinkNone},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        ServeProcess& srv = serve();
        MainWindow& w = open(QStringLiteral("A B"));
        tick(6);
        if (!c.whileAway)
            (w.acquisition().*c.stop)();
        auto menusLeft = runMenus();

        srv.kill();
        ASSERT_TRUE(waitForCaption(false));
        EXPECT_EQ(runMenus(), menusLeft) << "the outage leaves the menus";
        if (c.whileAway) {
            (w.acquisition().*c.stop)();
            menusLeft = runMenus();
        }
        // A new process with the same name and starting items, so A is 10 again.
        ASSERT_TRUE(srv.start());
        ASSERT_TRUE(waitForCaption(true));

        EXPECT_FALSE(state().run.recording());
        EXPECT_EQ(runMenus(), menusLeft);
        EXPECT_EQ(valueLabel(1)->linkMode(), c.linkModeAfterReturn);
        EXPECT_EQ(valueLabel(2)->linkMode(), c.linkModeAfterReturn);
        EXPECT_EQ(ui().handshakeLabel->linkMode(), dde::LinkAutomatic)
            << "the handshake is no user's stop";
        EXPECT_EQ(valueLabel(1)->text(), QStringLiteral("10")) << "no error text once it is back";

        // B is sent after A and the wait below watches B, so A is then checked without a wait of
        // its own. With links off there is no event to wait for; 300 ms gives an unwanted update
        // time to show.
        srv.set(QStringLiteral("A"), QStringLiteral("55"));
        srv.set(QStringLiteral("B"), QStringLiteral("56"));
        if (c.linkModeAfterReturn == dde::LinkAutomatic)
            ASSERT_TRUE(QTest::qWaitFor(
                [&] { return valueLabel(2)->text() == QLatin1String("56"); }, kWait));
        else
            QTest::qWait(300);
        EXPECT_EQ(valueLabel(1)->text() == QLatin1String("55"),
                  c.linkModeAfterReturn == dde::LinkAutomatic);
        // In the Graphic cases the link has already brought 55, so a tick that still recorded
        // would make 55 the newest point.
        tick(3);
        EXPECT_EQ(newest(1), Value::fromDouble(10)) << "a stopped recording stays stopped";
        EXPECT_TRUE(m_reporter.messages.empty());
        // Closing the window talks to the server, so it has to go before the next round's serve()
        // replaces the process. open() also builds a new window before dropping the old one, which
        // would leave two on m_hub.
        m_window.reset();
    }
}

TEST_F(ServerOutageTest, OutageShowsOnTheLabelsAndAsAGapInTheChart)
{
    ServeProcess& srv = serve();
    MainWindow& w = open(QStringLiteral("A B NOPE"));
    // NOPE is not served, so slot 3 fails at start-up and gives the contrast to two links that
    // worked and then broke.
    ASSERT_EQ(state().slot(3).enabled, EnabledState::LinkFailed);
    tick(6);
    ASSERT_EQ(newest(1), Value::fromDouble(10));
    const auto menusLeft = runMenus();

    srv.kill();
    ASSERT_TRUE(waitForCaption(false));
    EXPECT_EQ(valueLabel(1)->text(), ResText(171));
    EXPECT_EQ(valueLabel(2)->text(), ResText(171));
    EXPECT_TRUE(w.state().run.recording()) << "the clock goes on through the outage";
    EXPECT_EQ(runMenus(), menusLeft);
    // Six points came before, so four ticks make points 7 to 10, read by back 0 to 3; back 4 is
    // point 6, the last good one.
    const int outage = 4;
    tick(outage);
    for (int back = 0; back < outage; ++back) {
        EXPECT_TRUE(newest(1, back).isMarker()) << back;
        EXPECT_TRUE(newest(2, back).isMarker()) << back;
    }
    EXPECT_EQ(newest(1, outage), Value::fromDouble(10)) << "what came before the outage stays";
    EXPECT_EQ(newest(3, 0), newest(3, outage)) << "a link that never worked is no outage";
    EXPECT_EQ(state().slot(1).observedMin, Value::fromDouble(10)) << "the error text is no value";

    ASSERT_TRUE(srv.start());
    ASSERT_TRUE(waitForCaption(true));
    EXPECT_EQ(valueLabel(1)->text(), QStringLiteral("10"));
    srv.set(QStringLiteral("A"), QStringLiteral("42"));
    // Ticking before the slot holds 42 could record the restarted server's 10 instead.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return state().slot(1).value == Value::fromDouble(42); }, kWait));
    tick(2);
    EXPECT_EQ(newest(1), Value::fromDouble(42));
    EXPECT_EQ(newest(1, 1), Value::fromDouble(42));
    EXPECT_EQ(newest(2), Value::fromDouble(20));
    EXPECT_TRUE(newest(1, 2).isMarker());

    // Six points before the gap give five segments, two after it one: nothing bridges it.
    const CurveSet& curves = ui().chart->curves();
    const auto run = std::find_if(curves.runs.cbegin(), curves.runs.cend(),
                                  [](const CurveRun& r) { return r.item == 1; });
    ASSERT_NE(run, curves.runs.cend());
    EXPECT_EQ(run->count, 6);
    int breaks = 0;
    // Neighbours in an unbroken curve share an end point. Six segments give five pairs, and only
    // the fifth pair, across the gap, differs. The k + 1 bound keeps the comparison inside this
    // item's run.
    for (int k = run->first; k + 1 < run->first + run->count; ++k)
        breaks += curves.segments[k].p2() != curves.segments[k + 1].p1() ? 1 : 0;
    EXPECT_EQ(breaks, 1);
    EXPECT_TRUE(m_reporter.messages.empty());
}

TEST_F(ServerOutageTest, StartUpAgainstAHungServerTakesOneTimeOut)
{
    constexpr int kTimeoutMs = 1500;
    ServeProcess& srv = serve({QStringLiteral("A=1"), QStringLiteral("B=2"), QStringLiteral("C=3"),
                               QStringLiteral("D=4"), QStringLiteral("E=5"), QStringLiteral("F=6"),
                               QStringLiteral("Handshake=")});
    m_hub.setTimeoutMs(kTimeoutMs);
    srv.signal(SIGSTOP);
    QElapsedTimer clock;
    clock.start();
    open(QStringLiteral("A B C D E F"));
    const qint64 elapsed = clock.elapsed();
    RecordProperty("startUpMs", static_cast<int>(elapsed));
    // The limit is 2250 ms: one time-out of 1500 fits, two do not.
    EXPECT_LT(elapsed, kTimeoutMs * 3 / 2) << "six items and the handshake share one time-out";
    // Without a lower bound, a start-up that failed at once without asking the server would pass
    // too.
    EXPECT_GE(elapsed, kTimeoutMs - 100) << "the first call waited for the server";
    for (int i = 1; i <= kVariableCount; ++i) {
        EXPECT_EQ(state().slot(i).enabled, EnabledState::LinkFailed) << i;
        EXPECT_EQ(valueLabel(i)->text(), ResText(171)) << i;
    }
    EXPECT_EQ(ui().handshakeLabel->text(), QStringLiteral("Not available"));
    EXPECT_TRUE(m_reporter.messages.empty()) << "start-up failures are silent";

    // Once it runs again the tool picks it up like a server that came up late.
    srv.signal(SIGCONT);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !state().noConnection; }, kWait));
    // Read without a further wait, so the links must be in place by the time noConnection clears,
    // down to the last slot.
    EXPECT_EQ(valueLabel(6)->text(), QStringLiteral("6"));
    EXPECT_EQ(ui().handshakeLabel->linkMode(), dde::LinkAutomatic);
    EXPECT_TRUE(waitForCaption(true));
}

TEST_F(ServerOutageTest, CommandsAgainstAServerThatHungLaterTakeOneTimeOutInAll)
{
    constexpr int kTimeoutMs = 1500;
    ServeProcess& srv = serve({QStringLiteral("A=1"), QStringLiteral("B=2"), QStringLiteral("C=3"),
                               QStringLiteral("Handshake=")});
    MainWindow& w = open(QStringLiteral("A B C"));
    m_hub.setTimeoutMs(kTimeoutMs);
    // Done while the server still answers, so that startLinks() has links to make once it no
    // longer does.
    w.acquisition().stopLinks();
    srv.signal(SIGSTOP);

    QElapsedTimer clock;
    clock.start();
    w.acquisition().startLinks();
    EXPECT_LT(clock.elapsed(), kTimeoutMs * 3 / 2);
    ASSERT_EQ(m_reporter.messages.size(), 1U) << "DDE Start stops at the first link";
    EXPECT_TRUE(m_reporter.messages[0].text.startsWith(ResText(169)));
    EXPECT_TRUE(m_reporter.messages[0].text.endsWith(dde::errorDescription(dde::ErrTimeout)));

    // Known not to answer: closing pokes nothing into the hung server and does not wait.
    clock.restart();
    w.close();
    // Half a time-out, 750 ms, so even a single call that waited would exceed it.
    EXPECT_LT(clock.elapsed(), kTimeoutMs / 2);
    EXPECT_TRUE(w.unloaded());
    // A stopped process cannot react to its input closing, so stop() in TearDown would wait its
    // full 3000 ms first. SIGKILL ends a stopped process at once.
    srv.kill();
}

} // namespace
} // namespace orvant
