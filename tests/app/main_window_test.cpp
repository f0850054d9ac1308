/*
 * Drives a real main window through its actions, its settings file and a server process, and
 * checks what the widgets, the chart and the message reporter then show. A typical test starts the
 * server, opens the window with a command line naming it, changes an item, waits on the event loop
 * until a label or slot shows the new value, then ticks by hand and reads the chart's newest
 * sample. That order matters: the command line is built from the server name, and a tick before
 * the value has arrived would record the old one. Further tests cover layout, start-up order, menu
 * captions, saving and damaged settings files. Checks that something does not happen use a short
 * fixed wait, since there is no event to wait for.
 */
#include "app/main_window.h"
#include "app/widgets/color_sample.h"
#include "app/widgets/status_panels.h"
#include "app/widgets/twips_geometry.h"
#include "controls/bargraph/bar_graph.h"
#include "controls/chart/lumo_chart.h"
#include "dde/objects/link_hub.h"
#include "dde/widgets/linked_label.h"
#include "core/number_helpers.h"
#include "core/string_table.h"
#include "tests/app/serve_process.h"
#include "tests/app/window_fixture.h"
#include "tests/support/recording_reporter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenuBar>
#include <QScreen>
#include <QWindow>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <set>
#include <gtest/gtest.h>

namespace orvant {
namespace {

using test::ServeProcess;

// Upper limit in milliseconds for one wait. `qWaitFor` returns as soon as its condition holds, so
// the full ten seconds are spent when a test is about to fail, not on a normal run.
constexpr int kWait = 10000;

// Runs a function whenever the watched object receives an event of one type.
class EventWatcher : public QObject
{
public:
    // The callback runs before the target handles the event, because Qt calls event filters first.
    // What the callback reads is therefore the state just before the target reacts. Callbacks here
    // capture locals by reference, so declare those locals before the watcher.
    EventWatcher(QObject& target, QEvent::Type type, std::function<void()> onEvent)
        : m_type(type), m_onEvent(std::move(onEvent))
    {
        // Qt drops the filter when either object is destroyed, so no explicit removal is needed.
        target.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == m_type)
            m_onEvent();
        // False passes the event on. Returning true would swallow it, and the watched window would
        // then not paint, lay out or show as it does in use.
        return false;
    }

private:
    QEvent::Type m_type;
    std::function<void()> m_onEvent;
};

// Adds the default server, the command line and the two-part caption to the shared window fixture.
// Slots, labels and frames are numbered from 1, so `slot(1)` belongs to the first item of the
// command line.
class MainWindowTest : public test::WindowFixture
{
protected:
    // A server with items A, B and C and a handshake item, named for this test alone.
    ServeProcess& serve(QStringList items = {QStringLiteral("A=10"), QStringLiteral("B=20"),
                                             QStringLiteral("C=30"), QStringLiteral("Handshake=")})
    {
        // The qualified name is needed: this one-argument `serve` hides the base class's
        // two-argument one, so an unqualified call with "T" would not compile.
        return WindowFixture::serve("T", items);
    }

    QString line(const QString& items) const
    {
        // Reads the name that `serve()` stores, so call it after `serve()` or after setting
        // `m_serverName` by hand. With the server name "X" and items "A B" the result is "X PID1 A
        // B".
        return m_serverName + QStringLiteral(" PID1 ") + items;
    }

    VariableSlot& slot(int i) { return m_window->state().slot(i); }
    QString noConnectionCaption() const
    {
        // The caption of an unconnected window: the same frame as a connected one, but with string
        // 166 inside the brackets where server and topic would stand, as in "X|PID1".
        return ResText(101) + QStringLiteral(" - (") + ResText(166) + QLatin1Char(')');
    }
};

// A tick of the shown window changes only the pixels of the curves in its backing store and
// lays nothing out again, while every value changes between ticks as in a recording.
TEST_F(MainWindowTest, TicksPaintTheChartInPlaceAndLayNothingOut)
{
    // Ticks must come from `step` alone; a tick of the running timer would add paints that the
    // counts below do not expect.
    tickOnlyByHand(100);
    serve({QStringLiteral("A=1"), QStringLiteral("B=2"), QStringLiteral("C=3"),
           QStringLiteral("Handshake=")});
    open(line(QStringLiteral("A B C")));
    // A window that is not yet exposed gets no normal paint events, and its first full paint
    // belongs to opening, not to a tick.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_window.get()));
    LumoChart& chart = *ui().chart;
    int chartPaints = 0;
    int layouts = 0;
    EventWatcher paints(chart, QEvent::Paint, [&] { ++chartPaints; });
    EventWatcher laidOut(*m_window, QEvent::LayoutRequest, [&] { ++layouts; });
    const QStringList items = {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")};
    // One recording step: new values, their arrival, a tick, then the paints it caused. The sines
    // are shifted by one radian per item, so step 0 writes 50.00, 75.24 and 77.28. The ASSERT
    // inside leaves just this lambda, not the test, so after a timeout the later steps still run.
    const auto step = [&](int k) {
        QString last;
        for (int i = 0; i < items.size(); ++i) {
            last = QString::number(50 + 30 * std::sin(k * 0.7 + i), 'f', 2);
            m_server->set(items[i], last);
        }
        // C is written last, so its text at the label is taken as the sign that the values of A
        // and B have come in too.
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return ui().valueLabels.at(3)->text() == last; }, kWait));
        tick();
        // A repaint or a layout request is posted, not done at once. Several passes also deliver
        // events that were posted while an earlier one was handled, so they count towards this
        // step.
        for (int pass = 0; pass < 3; ++pass)
            QCoreApplication::processEvents();
    };
    // Past the warm-up, which sets the scales once.
    for (int k = 0; k < 8; ++k)
        step(k);
    // Opening and the eight warm-up steps also painted and laid out. Both counters go back to zero
    // here, and since the chart's own count is a running total, its current value is kept to
    // subtract later.
    chartPaints = layouts = 0;
    const long before = chart.inPlacePaints();
    constexpr int kTicks = 20;
    for (int k = 8; k < 8 + kTicks; ++k)
        step(k);
    // At least one paint per tick; more are accepted. The next check then compares the two counts
    // over the same 20 steps, so a single full repaint among them makes the test fail.
    EXPECT_GE(chartPaints, kTicks);
    EXPECT_EQ(chart.inPlacePaints() - before, chartPaints) << "every paint of a tick in place";
    EXPECT_EQ(layouts, 0) << "the window laid out again";
}

// Ticks without a connection must leave the chart untouched. The window opens with an empty line,
// which gives no items to link, and that is no error: the reporter stays empty.
TEST_F(MainWindowTest, NoCommandLineStartsWithoutConnection)
{
    MainWindow& w = open(QString());
    EXPECT_EQ(w.windowTitle(), noConnectionCaption());
    EXPECT_TRUE(ui().menus.graphStartAction->isEnabled());
    EXPECT_TRUE(ui().menus.ddeStartAction->isEnabled());
    EXPECT_FALSE(w.state().run.recording());
    EXPECT_TRUE(w.timer().isOn());
    // Index `pointCount()` is the newest sample. It is compared with itself after the ticks, so
    // the test need not know what an empty chart holds there.
    const Value before = ui().chart->sample(1, ui().chart->pointCount());
    // Recording is switched on first, so that the missing connection, and not a stopped recording,
    // is what keeps the ticks from doing anything.
    w.acquisition().startRecording();
    tick(3);
    EXPECT_EQ(w.state().warmUpTicks, 0) << "no connection: ticks do nothing";
    EXPECT_EQ(ui().chart->sample(1, ui().chart->pointCount()), before);
    EXPECT_TRUE(m_reporter.messages.empty());
}

TEST_F(MainWindowTest, TwoItemsAreLinkedAndCaptionNamesTheConnection)
{
    serve();
    MainWindow& w = open(line(QStringLiteral("A B")));
    EXPECT_EQ(w.windowTitle(), ResText(101) + QStringLiteral(" - (") + m_serverName + QStringLiteral("|PID1)"));
    EXPECT_EQ(slot(1).enabled, EnabledState::On);
    EXPECT_EQ(slot(2).enabled, EnabledState::On);
    for (int i = 3; i <= 6; ++i)
        EXPECT_EQ(slot(i).enabled, EnabledState::Off) << i;
    // Read straight after `open()` without a wait: start-up has to fetch the first values before
    // it returns, not leave them to later notifications.
    EXPECT_EQ(ui().valueLabels[1]->text(), QStringLiteral("10"));
    EXPECT_EQ(ui().valueLabels[2]->text(), QStringLiteral("20"));
    EXPECT_EQ(ui().variableFrames[1]->title(), QStringLiteral("A"));
    EXPECT_TRUE(w.state().run.recording());
    EXPECT_FALSE(ui().menus.ddeStartAction->isEnabled());
    EXPECT_TRUE(ui().menus.ddeStopAction->isEnabled());
    EXPECT_EQ(ui().chart->itemCount(), 2);
    EXPECT_EQ(w.state().selectedVariable, 1);
    EXPECT_EQ(ui().statusBar->panelText(2), QStringLiteral("A"));
    EXPECT_EQ(ui().handshakeLabel->linkMode(), dde::LinkAutomatic);
}

// The items are split at single blanks, so two blanks in a row hold an empty item: "A  C" gives
// "A", "" and "C" for slots 1, 2 and 3. An empty word keeps its place instead of moving C up.
TEST_F(MainWindowTest, EmptySecondWordLeavesSlotTwoOff)
{
    serve();
    open(line(QStringLiteral("A  C")));
    EXPECT_EQ(slot(1).enabled, EnabledState::On);
    EXPECT_EQ(slot(2).enabled, EnabledState::Off);
    EXPECT_EQ(slot(3).enabled, EnabledState::On);
    EXPECT_TRUE(ui().variableFrames[2]->title().isEmpty());
    EXPECT_FALSE(ui().showLineBoxes[2]->isVisible());
    // Three, although two items are linked: the chart's count has to reach slot 3, where C sits,
    // and so takes in the empty slot 2.
    EXPECT_EQ(ui().chart->itemCount(), 3);
}

// A name the server does not know ends as `LinkFailed`, which differs from `Off`: the slot keeps
// its caption and shows string 171 in place of a value. With no other item linked, the window
// counts as unconnected.
TEST_F(MainWindowTest, FailingItemShowsDdeErrorAndKeepsItsCaption)
{
    serve();
    MainWindow& w = open(line(QStringLiteral("NOPE")));
    EXPECT_EQ(slot(1).enabled, EnabledState::LinkFailed);
    EXPECT_TRUE(slot(1).linkFailed);
    EXPECT_EQ(ui().valueLabels[1]->text(), ResText(171));
    EXPECT_EQ(ui().variableFrames[1]->title(), QStringLiteral("NOPE"));
    EXPECT_EQ(w.windowTitle(), noConnectionCaption());
    EXPECT_TRUE(ui().menus.ddeStartAction->isEnabled());
    EXPECT_TRUE(ui().menus.graphStartAction->isEnabled());
    EXPECT_FALSE(ui().lineSamples[1]->isVisible());
    EXPECT_TRUE(m_reporter.messages.empty()) << "start-up failures are silent";
}

// The handshake item is optional. A server without it still gets its values linked; the handshake
// label shows a fixed text, stays unlinked, and no message is raised.
TEST_F(MainWindowTest, ServerWithoutHandshakeItem)
{
    serve({QStringLiteral("A=1")});
    open(line(QStringLiteral("A")));
    EXPECT_EQ(ui().handshakeLabel->text(), QStringLiteral("Not available"));
    EXPECT_EQ(ui().handshakeLabel->linkMode(), dde::LinkNone);
    EXPECT_TRUE(m_reporter.messages.empty());
}

TEST_F(MainWindowTest, WarmUpDerivesScalesOnTheFourthTick)
{
    ServeProcess& srv = serve();
    MainWindow& w = open(line(QStringLiteral("A B")));
    ASSERT_TRUE(ui().chart->biPolar()) << "an empty store leaves bipolar on";
    srv.set(QStringLiteral("A"), QStringLiteral("8"));
    // Wait for the label before ticking. A tick takes the value that has arrived so far, and an
    // early one would record the starting 10 instead of 8.
    ASSERT_TRUE(QTest::qWaitFor([&] { return ui().valueLabels[1]->text() == QLatin1String("8"); }, kWait));
    tick(1);
    srv.set(QStringLiteral("A"), QStringLiteral("12"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return ui().valueLabels[1]->text() == QLatin1String("12"); }, kWait));
    tick(2);
    // Three ticks so far, with the samples 8, 12 and 12, and the limit is still the starting 100.
    EXPECT_EQ(ui().chart->GetMax(1), 100.0F) << "scales move on the fourth tick only";
    tick(1);
    EXPECT_EQ(w.state().warmUpTicks, 4);
    // The samples are now 8, 12, 12, 12. The limit is five times 12, so 60, and bipolar mirrors it
    // to -60 for the lower end.
    EXPECT_FLOAT_EQ(ui().chart->GetMax(1), 60.0F);
    EXPECT_FLOAT_EQ(ui().chart->GetMin(1), -60.0F);
    EXPECT_EQ(ui().infoMaxLabel->text(), QStringLiteral("60"));
    tick(2);
    // Six ticks have run but the counter stands at 5: it stops just past the fourth tick, which
    // keeps the scales from being derived a second time.
    EXPECT_EQ(w.state().warmUpTicks, 5);
    EXPECT_EQ(ui().chart->sample(1, ui().chart->pointCount()), Value::fromDouble(12));
    // Six ticks made six samples. The newest sits at `pointCount()`, so the first, taken while A
    // was 8, sits five places before it.
    EXPECT_EQ(ui().chart->sample(1, ui().chart->pointCount() - 5), Value::fromDouble(8));
}

// No tick is made here: the notification alone must move the slot's value, the chart's limits, the
// info labels and the bar.
TEST_F(MainWindowTest, NotificationsFeedValuesAndDynamicScale)
{
    ServeProcess& srv = serve();
    MainWindow& w = open(line(QStringLiteral("A")));
    // With bipolar on, the limits are symmetric and the upper one would pull the lower one along;
    // switched off, each end can be checked by itself.
    ui().bipolarBox->setChecked(false);
    slot(1).dynamicScale = true;
    // The flag was set directly on the slot, past the dialogs, so the scales are applied by hand
    // to bring it into effect.
    w.acquisition().applyScales();
    srv.set(QStringLiteral("A"), QStringLiteral("250"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return slot(1).value == Value::fromDouble(250); }, kWait));
    EXPECT_FLOAT_EQ(ui().chart->GetMax(1), 250.0F) << "the upper bound follows the data too";
    EXPECT_EQ(ui().infoMaxLabel->text(), QStringLiteral("250"));
    EXPECT_FLOAT_EQ(ui().infoBar->value(), 250.0F);
    srv.set(QStringLiteral("A"), QStringLiteral("-40"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return slot(1).value == Value::fromDouble(-40); }, kWait));
    EXPECT_FLOAT_EQ(ui().chart->GetMin(1), -40.0F);
    EXPECT_EQ(ui().infoMinLabel->text(), QStringLiteral("-40"));
}

TEST_F(MainWindowTest, DdeAndGraphStartStopClear)
{
    ServeProcess& srv = serve();
    MainWindow& w = open(line(QStringLiteral("A")));
    const int last = ui().chart->pointCount();
    w.acquisition().stopLinks();
    EXPECT_FALSE(w.state().run.recording());
    EXPECT_EQ(ui().valueLabels[1]->linkMode(), dde::LinkNone);
    srv.set(QStringLiteral("A"), QStringLiteral("77"));
    // Nothing is expected to happen, so there is no condition to wait for. The pause gives a
    // notification that wrongly still comes through the time to arrive.
    QTest::qWait(300);
    EXPECT_EQ(ui().valueLabels[1]->text(), QStringLiteral("10")) << "stopped links keep the text";

    // Graph Start after DDE Stop records the last, unchanging value.
    w.acquisition().startRecording();
    tick(6);
    EXPECT_EQ(ui().chart->sample(1, last), Value::fromDouble(10));

    w.acquisition().stopRecording();
    // Stop before clearing: with recording still on, the next tick would put the last value
    // straight back. The tick after it proves that the chart stays empty, a marker being a gap and
    // not a number.
    w.acquisition().clearRecording();
    tick(1);
    EXPECT_TRUE(ui().chart->sample(1, last).isMarker());

    w.acquisition().startLinks();
    EXPECT_TRUE(w.state().run.recording());
    // 77 was set while the links were down. Starting them again has to read the current value,
    // because no notification for that change is still to come.
    EXPECT_EQ(ui().valueLabels[1]->text(), QStringLiteral("77"));
    EXPECT_FALSE(ui().menus.ddeStartAction->isEnabled());
}

// The run state decides the Start/Stop items of both menus and the status bar's run panel;
// Options, Save leaves a note there for a few seconds.
TEST_F(MainWindowTest, RunStateShowsInTheMenusAndTheStatusBar)
{
    serve();
    MainWindow& w = open(line(QStringLiteral("A")));
    const MainMenus& m = ui().menus;
    StatusPanels& status = *ui().statusBar;
    // One command and what must be seen after it. The steps build on each other: each starts from
    // the state the one before left, so their order is part of the test and a new step changes the
    // start of those after it.
    struct Step
    {
        const char* name;
        std::function<void()> command;
        bool graphStart, graphStop, ddeStart, ddeStop;
        int runText; // 0: the panel is empty
    };
    // The fifth step is the mixed case: the graph records again while the links stay stopped.
    // Graphic, Stop and DDE, Start are then both enabled, and the run panel goes on showing string
    // 227.
    const Step steps[] = {
        {"linked at start-up", [] {}, false, true, false, true, 0},
        {"Graphic, Stop", [&] { m.graphStopAction->trigger(); }, true, false, false, true, 226},
        {"Graphic, Start", [&] { m.graphStartAction->trigger(); }, false, true, false, true, 0},
        {"DDE, Stop", [&] { m.ddeStopAction->trigger(); }, true, false, true, false, 227},
        {"Graphic, Start after DDE, Stop", [&] { m.graphStartAction->trigger(); }, false, true,
         true, false, 227},
        {"DDE, Start", [&] { m.ddeStartAction->trigger(); }, false, true, false, true, 0},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.command();
        EXPECT_EQ(m.graphStartAction->isEnabled(), step.graphStart);
        EXPECT_EQ(m.graphStopAction->isEnabled(), step.graphStop);
        EXPECT_EQ(m.ddeStartAction->isEnabled(), step.ddeStart);
        EXPECT_EQ(m.ddeStopAction->isEnabled(), step.ddeStop);
        // Graphic, Stop is enabled exactly while recording runs, so one column serves for both
        // checks.
        EXPECT_EQ(w.state().run.recording(), step.graphStop);
        EXPECT_EQ(status.runText(), step.runText ? ResText(step.runText) : QString());
    }

    // Recording is stopped first so that the run panel has a text, string 226, to come back to.
    // While all is running the panel is empty, and the end of the note would be harder to tell
    // from a lost text.
    m.graphStopAction->trigger();
    m.saveAction->trigger();
    EXPECT_EQ(status.runPanelText(), ResText(228));
    ASSERT_TRUE(QTest::qWaitFor([&] { return status.runPanelText() == ResText(226); }, kWait))
        << "the note gives way to the run state";
    EXPECT_TRUE(m_reporter.messages.empty()) << "no message box for a save";
}

// The server asks the tool to close by setting the handshake item. Closing from the user's side
// pokes EXIT to the server; here the request came from there, so nothing may be sent back.
TEST_F(MainWindowTest, ServerExitClosesWithoutPokingBack)
{
    ServeProcess& srv = serve();
    MainWindow& w = open(line(QStringLiteral("A")));
    srv.set(QStringLiteral("Handshake"), QStringLiteral("exit"));
    QTest::qWait(300);
    EXPECT_TRUE(w.isVisible()) << "only EXIT in capitals closes";
    srv.set(QStringLiteral("Handshake"), QStringLiteral("EXIT"));
    // Closing hides the window but does not destroy it. The fixture still owns the object, so `w`
    // may be read afterwards.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w.isVisible(); }, kWait));
    EXPECT_TRUE(w.unloaded());
    QTest::qWait(300);
    EXPECT_FALSE(srv.pokes().contains(QStringLiteral("Handshake\tEXIT")));
}

// Closing tells the server once, even when a second close follows. The second close finds the
// links already cut, and the labels can still be read since the window object lives on.
TEST_F(MainWindowTest, ClosingPokesExitOnce)
{
    ServeProcess& srv = serve();
    MainWindow& w = open(line(QStringLiteral("A B")));
    w.close();
    w.close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return srv.pokes().contains(QStringLiteral("Handshake\tEXIT")); }, kWait));
    // The first poke has been seen; the pause leaves time for a second one, which the count below
    // would then show.
    QTest::qWait(300);
    EXPECT_EQ(srv.pokes().count(QStringLiteral("Handshake\tEXIT")), 1);
    EXPECT_EQ(ui().valueLabels[1]->linkMode(), dde::LinkNone);
    EXPECT_EQ(ui().handshakeLabel->linkMode(), dde::LinkNone);
}

TEST_F(MainWindowTest, InfoPanelStepsThroughActiveVariables)
{
    serve();
    MainWindow& w = open(line(QStringLiteral("A  C")));
    InfoPanel& info = w.info();
    struct Step
    {
        bool right;
        int expect;
    };
    // Active slots are 1 and 3. Stepping skips the empty slot 2 and wraps at both ends: from 1
    // right to 3, right again round to 1, left round to 3, left to 1.
    const Step steps[] = {{true, 3}, {true, 1}, {false, 3}, {false, 1}};
    for (const Step& s : steps) {
        s.right ? info.selectNext() : info.selectPrevious();
        EXPECT_EQ(w.state().selectedVariable, s.expect);
        EXPECT_EQ(ui().infoNameLabel->text(), s.expect == 1 ? QStringLiteral("A") : QStringLiteral("C"));
        EXPECT_EQ(ui().statusBar->panelText(2), ui().valueLabels[s.expect]->linkItem());
    }
    // Limits far too long for the labels. They are shown with three significant digits and an
    // exponent of at least two digits without a plus sign: 123456.8 reads "1.23E05" and -0.000123
    // reads "-1.23E-04". The bar keeps the unrounded limit.
    ui().chart->SetMinMax(3, -0.000123F, 123456.8F);
    // The panel takes the limits from the chart when it is told to show a variable, so this call
    // has to follow `SetMinMax`.
    info.showVariableInfo(3);
    EXPECT_EQ(ui().infoMaxLabel->text(), QStringLiteral("1.23E05"));
    EXPECT_EQ(ui().infoMinLabel->text(), QStringLiteral("-1.23E-04"));
    EXPECT_FLOAT_EQ(ui().infoBar->max(), 123456.8F);

    // Slot numbers start at 1, and 0 means that no variable is selected: the selection buttons
    // hide, and the name and its status panel go empty.
    info.showVariableInfo(0);
    EXPECT_FALSE(ui().selectPanel->isVisible());
    EXPECT_TRUE(ui().statusBar->panelText(2).isEmpty());
    EXPECT_TRUE(ui().infoNameLabel->text().isEmpty());
}

// A bar that takes its limits one at a time can meet a moment when the new one contradicts the old
// other one. Both ends are read back to show that neither was held at its former value.
TEST_F(MainWindowTest, BarFollowsRangeWhollyBelowTheOldOne)
{
    serve();
    open(line(QStringLiteral("A")));
    ui().chart->SetMinMax(1, -50, -10);
    m_window->info().showVariableInfo(1);
    EXPECT_FLOAT_EQ(ui().infoBar->min(), -50.0F);
    EXPECT_FLOAT_EQ(ui().infoBar->max(), -10.0F);
}

TEST_F(MainWindowTest, MenuCheckBoxesAndChartAgree)
{
    MainWindow& w = open(QString());
    MainMenus& m = ui().menus;
    LumoChart* g = ui().chart;

    // The check works relative to the starting state, so it holds whether the grid starts on or
    // off. `showGrid()` is a number, 0 or 1, not a bool.
    const bool gridBefore = m.gridAction->isChecked();
    m.gridAction->trigger();
    EXPECT_NE(m.gridAction->isChecked(), gridBefore);
    EXPECT_EQ(g->showGrid(), gridBefore ? 0 : 1);
    m.gridAction->trigger();
    EXPECT_EQ(m.gridAction->isChecked(), gridBefore);
    EXPECT_EQ(g->showGrid(), gridBefore ? 1 : 0);

    // The menu item and the check box take turns, so each has to follow the other. Two switches a
    // round bring the option back to where it began, which the last part of this test relies on.
    for (int round = 0; round < 2; ++round) {
        m.bipolarAction->trigger();
        EXPECT_EQ(ui().bipolarBox->isChecked(), m.bipolarAction->isChecked());
        EXPECT_EQ(g->biPolar(), m.bipolarAction->isChecked());
        ui().bipolarBox->click();
        EXPECT_EQ(ui().bipolarBox->isChecked(), m.bipolarAction->isChecked());
        EXPECT_EQ(g->biPolar(), m.bipolarAction->isChecked());
    }
    for (int round = 0; round < 2; ++round) {
        m.tiledAction->trigger();
        EXPECT_EQ(ui().tiledBox->isChecked(), m.tiledAction->isChecked());
        EXPECT_EQ(g->tileChart(), m.tiledAction->isChecked());
        ui().tiledBox->click();
        EXPECT_EQ(g->tileChart(), ui().tiledBox->isChecked());
        EXPECT_EQ(m.tiledAction->isChecked(), ui().tiledBox->isChecked());
    }

    struct MinMax
    {
        QAction* item;
        int mode;
    };
    // The scroll mode is chosen twice in a row: choosing the mode that is already on must keep it
    // on, not switch it off as a plain checkable item would. The numbers are the chart's own: 0
    // for none, 1 for absolute, 2 for scroll.
    const MinMax modes[] = {{m.scrollMinMaxAction, 2}, {m.scrollMinMaxAction, 2},
                            {m.noMinMaxAction, 0},     {m.absoluteMinMaxAction, 1}};
    for (const MinMax& c : modes) {
        c.item->trigger();
        EXPECT_EQ(g->showMinMax(), c.mode);
        // Counts the marks as well as checking the chosen item, so that an old mark left beside
        // the new one is noticed.
        int checked = 0;
        for (QAction* a : {m.noMinMaxAction, m.absoluteMinMaxAction, m.scrollMinMaxAction})
            checked += a->isChecked() ? 1 : 0;
        EXPECT_EQ(checked, 1);
        EXPECT_TRUE(c.item->isChecked());
    }

    // Options changed by the program show in the menu, the check boxes and the chart alike.
    DisplayOptions& options = w.displayOptions();
    options.setTiled(true);
    EXPECT_TRUE(m.tiledAction->isChecked());
    EXPECT_TRUE(ui().tiledBox->isChecked());
    EXPECT_TRUE(g->tileChart());
    options.setMinMax(MinMaxMode::Scroll);
    EXPECT_TRUE(m.scrollMinMaxAction->isChecked());
    EXPECT_FALSE(m.absoluteMinMaxAction->isChecked());
    EXPECT_EQ(g->showMinMax(), 2);
    // This action belongs to the history part of the window, not to the main menus, but it must
    // follow the shared display options in the same two directions.
    QAction* clock = w.history().clockTimeAction();
    clock->trigger();
    EXPECT_TRUE(options.clockAxis());
    EXPECT_TRUE(g->clockAxis());
    options.setClockAxis(false);
    EXPECT_FALSE(clock->isChecked());
    EXPECT_FALSE(g->clockAxis());

    // Limits that are not symmetric switch the chart's own bipolar mode off; the user's
    // choice, which dynamic scaling follows, stays on.
    ASSERT_TRUE(options.bipolar());
    g->SetMinMax(1, 0.0F, 100.0F);
    EXPECT_FALSE(g->biPolar());
    EXPECT_TRUE(options.bipolar());
    EXPECT_TRUE(m.bipolarAction->isChecked());
    EXPECT_TRUE(ui().bipolarBox->isChecked());
}

TEST_F(MainWindowTest, ShowLineCheckBoxHidesTheCurve)
{
    serve();
    open(line(QStringLiteral("A")));
    ui().showLineBoxes[1]->setChecked(false);
    EXPECT_FALSE(ui().chart->isShown(1));
    ui().showLineBoxes[1]->setChecked(true);
    EXPECT_TRUE(ui().chart->isShown(1));
}

// Captions are compared with the string table including their "&" marks, so a changed accelerator
// letter shows here too. The window has no connection, yet the connection and write commands are
// enabled.
TEST_F(MainWindowTest, MenusCarryStringTableCaptionsAndShortcuts)
{
    open(QString());
    const MainMenus& m = ui().menus;
    struct Case
    {
        QAction* item;
        int id;
        // An empty sequence means that the command must carry no shortcut.
        QKeySequence key;
    };
    const Case cases[] = {
        {m.exitAction, 105, QKeySequence(Qt::CTRL | Qt::Key_X)},
        {m.scaleAction, 107, QKeySequence(Qt::CTRL | Qt::Key_L)},
        {m.gridAction, 108, QKeySequence(Qt::CTRL | Qt::Key_D)},
        {m.bipolarAction, 109, QKeySequence(Qt::CTRL | Qt::Key_B)},
        {m.noMinMaxAction, 113, {}},
        {m.absoluteMinMaxAction, 112, {}},
        {m.connectionAction, 117, QKeySequence(Qt::CTRL | Qt::Key_O)},
        {m.saveAction, 124, QKeySequence(Qt::CTRL | Qt::Key_S)},
        {m.helpContentsAction, 126, QKeySequence(Qt::CTRL | Qt::Key_F1)},
        {m.aboutAction, 127, QKeySequence(Qt::CTRL | Qt::Key_A)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.item->text(), ResText(c.id)) << c.id;
        EXPECT_EQ(c.item->shortcut(), c.key) << c.id;
    }
    EXPECT_EQ(m.tiledAction->text(), QStringLiteral("&Tiled"));
    EXPECT_EQ(m.ddeMenu->title(), QStringLiteral("&DDE"));
    EXPECT_EQ(ui().exitButton->text(), ResText(128));
    EXPECT_TRUE(m.absoluteMinMaxAction->isChecked());
    EXPECT_TRUE(m.connectionAction->isEnabled());
    EXPECT_TRUE(m.writeAction->isEnabled());
}

// The status bar's clock ticks every second and shows the seconds in every language,
// although most locales' short time formats drop them.
TEST(StatusBarClock, ShowsTheSecondsInEveryLanguage)
{
    // Holds the default locale of the process, which the loop replaces. The loop uses EXPECT and
    // not ASSERT so that a mismatch still reaches the line that puts it back.
    const QLocale before;
    const std::pair<const char*, const char*> cases[] = {{"de_DE", "HH:mm:ss"},
                                                         {"en_US", "h:mm:ss AP"},
                                                         {"fi_FI", "H.mm.ss"},
                                                         {"zh_CN", "HH:mm:ss"},
                                                         {"C", "HH:mm:ss"}};
    for (const auto& [name, format] : cases) {
        const QLocale locale(QLatin1String{name});
        QLocale::setDefault(locale);
        // Taken before the panel is built, so the clock can be a little ahead of it. The search
        // from -1 to +2 seconds covers that: with 12:00:59 here and 12:01:00 on the panel, the
        // match comes at +1.
        const QTime after = QTime::currentTime();
        // Built after the default locale is set, and read at once: the clock has its text from the
        // start and does not wait for the first second to pass.
        StatusPanels panels;
        const QString shown = panels.panelText(3);
        bool found = false;
        for (int second = -1; second <= 2 && !found; ++second)
            found = shown == locale.toString(after.addSecs(second), QLatin1String{format});
        EXPECT_TRUE(found) << name << ": " << shown.toStdString();
    }
    QLocale::setDefault(before);
}

// Alt and a letter that two commands of one menu (or two menus) share reaches only the
// first: every shipped language gives each command of a menu a letter of its own. The one
// exception is the program's own English pair C&onnection and St&op in the DDE menu.
TEST_F(MainWindowTest, NoTwoItemsOfAMenuShareAnAcceleratorInAnyLanguage)
{
    // Pairs of object names with the smaller name first, because that is how the lookup below
    // builds its pair. An entry the other way round would not be found.
    const std::set<std::pair<QString, QString>> kEnglishClashes = {
        {QStringLiteral("connectionAction"), QStringLiteral("ddeStopAction")}};
    // The string table is shared by the whole process. The language in use is kept here and loaded
    // again at the end, so that later tests compare with the captions they expect.
    const QString before = CurrentLanguage();
    LoadStringTable(QStringLiteral("en")); // the built-in table, which also lists the others
    QStringList languages{QStringLiteral("en")};
    for (const QFileInfo& file :
         QDir(QStringLiteral(":/orvant/translations")).entryInfoList({QStringLiteral("*.txt")}))
        languages << file.baseName();
    ASSERT_GE(languages.size(), 2) << "the German table is shipped";
    for (const QString& language : languages) {
        LoadStringTable(language);
        ASSERT_EQ(CurrentLanguage(), language);
        // A new window for each language, destroyed at the end of the pass, so that its captions
        // come from the table just loaded.
        MainWindow& w = open(QString());
        // The menu bar is treated as a menu of its own, since its titles compete for Alt letters
        // as well. The loop after it adds the actions of each menu that hangs directly from the
        // bar.
        std::vector<std::pair<QString, QList<QAction*>>> menus{
            {QStringLiteral("menu bar"), w.menuBar()->actions()}};
        for (QAction* top : w.menuBar()->actions())
            if (top->menu())
                menus.emplace_back(top->text(), top->menu()->actions());
        int letters = 0;
        for (const auto& [menu, actions] : menus) {
            std::map<QKeySequence, QAction*> taken;
            for (QAction* action : actions) {
                // "&File" gives Alt+F. A caption without a mark, such as that of a separator,
                // gives an empty key and is skipped.
                const QKeySequence key = QKeySequence::mnemonic(action->text());
                if (key.isEmpty())
                    continue;
                ++letters;
                // `emplace` leaves a key that is already there untouched, so on a clash `it` still
                // points to the first holder and the message can name both commands.
                const auto [it, fresh] = taken.emplace(key, action);
                // The type is spelled out for a reason: `std::minmax` returns references to the
                // two temporary names, and this pair copies them before they die. With `auto` it
                // would hold dangling references.
                const std::pair<QString, QString> pair =
                    std::minmax(it->second->objectName(), action->objectName());
                if (language == QLatin1String("en") && kEnglishClashes.count(pair))
                    continue;
                EXPECT_TRUE(fresh)
                    << language.toStdString() << ", " << menu.toStdString() << ": "
                    << it->second->text().toStdString() << " and " << action->text().toStdString();
            }
        }
        // Without this, a table whose captions had lost their marks would pass, having no letters
        // left to clash.
        EXPECT_GE(letters, 25) << language.toStdString();
        m_window.reset();
    }
    LoadStringTable(before);
}

TEST_F(MainWindowTest, SettingsRoundTripThroughOptionsSave)
{
    serve();
    MainWindow& w = open(line(QStringLiteral("A B")));
    w.displayOptions().setColors(0x123456, w.displayOptions().marks().lineColors);
    // Values unlike those of an empty store are set through different ways: the options, the
    // state, a menu action and the chart. A setting that is not saved then shows as a default
    // after reopening.
    w.state().sampleInterval = 250;
    ui().menus.gridAction->trigger(); // an empty store had the grid on
    ASSERT_FALSE(ui().menus.gridAction->isChecked());
    ui().chart->SetMinMax(2, -2.5F, 7.5F);
    w.info().showVariableInfo(2); // takes the chart's limits into the state
    ui().menus.saveAction->trigger();
    // Ends the first window, and with it the reference `w`. What the second window shows can then
    // have come from the file alone.
    m_window.reset();

    QSettings raw(settingsFile(), QSettings::IniFormat);
    // Numbers are written with a leading blank where a minus sign would stand, so 250 is stored as
    // " 250" while -2.5 fills that place itself.
    EXPECT_EQ(raw.value(QStringLiteral("Graph/Interval")).toString(), QStringLiteral(" 250"));
    EXPECT_EQ(raw.value(QStringLiteral("Scaling/Min2")).toString(), QStringLiteral("-2.5"));

    // The server still runs under the same name, so topic and items match those saved with the
    // scales; that match is what lets the stored limits apply.
    MainWindow& again = open(line(QStringLiteral("A B")));
    EXPECT_EQ(again.displayOptions().backColor(), 0x123456U);
    EXPECT_EQ(ui().chart->backColor(), 0x123456U);
    EXPECT_EQ(again.timer().interval(), 250);
    EXPECT_EQ(ui().chart->showGrid(), 0);
    EXPECT_FALSE(ui().menus.gridAction->isChecked());
    EXPECT_FLOAT_EQ(ui().chart->GetMin(2), -2.5F) << "same topic and item: saved scale";
    EXPECT_FLOAT_EQ(ui().chart->GetMax(2), 7.5F);
}

// A bad text costs its own key alone, start-up says which once, and the next save does
// not write start-up values over the user's other settings.
TEST_F(MainWindowTest, BadColourCostsOnlyItsKeyAndStartUpSaysSo)
{
    {
        // The inner block matters: `QSettings` writes its changes to disk at the latest in its
        // destructor, and that has to be done before the window loads the file.
        QSettings raw(settingsFile(), QSettings::IniFormat);
        raw.setValue(QStringLiteral("Colors/BColor"), QStringLiteral("grey"));
        raw.setValue(QStringLiteral("Graph/Points"), QStringLiteral("50"));
        raw.setValue(QStringLiteral("Graph/Grid"), QStringLiteral("TRUE"));
        raw.setValue(QStringLiteral("Graph/Tiled"), QStringLiteral("TRUE"));
    }
    MainWindow& w = open(QString());
    EXPECT_EQ(w.displayOptions().backColor(), 0xC0C0C0U) << "the value in effect before loading";
    EXPECT_EQ(w.displayOptions().pointCount(), 50);
    EXPECT_EQ(ui().chart->pointCount(), 50);
    EXPECT_TRUE(ui().menus.gridAction->isChecked());
    EXPECT_TRUE(ui().menus.tiledAction->isChecked());
    EXPECT_EQ(w.displayOptions().lineColor(1), 12582912U) << "GCol1 absent: its default";
    ASSERT_EQ(m_reporter.messages.size(), 1U);
    EXPECT_TRUE(m_reporter.messages[0].warning);
    EXPECT_EQ(m_reporter.messages[0].title, ResText(167));
    EXPECT_EQ(m_reporter.messages[0].text, ResText(214) + QStringLiteral("Colors/BColor"));

    ui().menus.saveAction->trigger();
    QSettings raw(settingsFile(), QSettings::IniFormat);
    EXPECT_EQ(raw.value(QStringLiteral("Graph/Points")).toString(), QStringLiteral(" 50"));
    EXPECT_EQ(raw.value(QStringLiteral("Graph/Tiled")).toString(), QStringLiteral("TRUE"));
    // 12632256 is 0xC0C0C0, the colour in effect, so the save replaces the unreadable text. The
    // numbers set without a blank above come back with one, as 50 does.
    EXPECT_EQ(raw.value(QStringLiteral("Colors/BColor")).toString(), QStringLiteral(" 12632256"));
}

// The widgets sit where the layout numbers put them, in whole pixels at 96 dpi.
void expectPlacedByLayout(MainWindow& w)
{
    // Works at any window size, so the tests call it after each resize. Lengths are in twips, 15
    // to a pixel at 96 dpi, and a position snapped to whole pixels can be off by 7.5 twips, hence
    // the tolerance of 8.
    const MainLayout& l = w.layoutTwips();
    MainWindowUi& ui = w.ui();
    const QSize client = ui.client->size();
    EXPECT_EQ(geometryTwips(ui.topPanel).width, pixelsToTwips(client.width(), 96));
    EXPECT_EQ(ui.chart->geometry().topLeft(), QPoint(104, 66)) << "the chart's corner never moves";
    EXPECT_EQ(geometryTwips(ui.chart).height, ui.chart->sizeTwips().height());
    // `QRect::bottom()` is the last row inside the rectangle, top + height - 1. The status bar's
    // bottom is therefore compared with the client height less one.
    const int chartBottom = ui.chart->geometry().bottom();
    EXPECT_NEAR(ui.exitPanel->geometry().bottom(), chartBottom, 1) << "Exit frame ends at the chart";
    EXPECT_LE(chartBottom, ui.statusBar->geometry().top()) << "chart clear of the status bar";
    EXPECT_EQ(ui.statusBar->geometry().bottom(), client.height() - 1);
    for (int i = 1; i <= kVariableCount; ++i) {
        const RectTwips frame = geometryTwips(ui.variableFrames.at(i));
        // The layout counts frames from 0 and the widget arrays from 1, hence the `i - 1`.
        EXPECT_NEAR(frame.left, l.frameLefts.at(static_cast<std::size_t>(i - 1)), 8) << i;
        EXPECT_NEAR(frame.width, l.frameWidth, 8) << i;
        EXPECT_NEAR(geometryTwips(ui.valueLabels.at(i)).width, l.valueLabelWidth, 8) << i;
        EXPECT_NEAR(geometryTwips(ui.showLineBoxes.at(i)).left, l.checkBoxLeft, 8) << i;
    }
    // Left edge and width are each rounded to pixels, so their sum may be off by twice as much as
    // one of them: 16 instead of 8.
    const RectTwips last = geometryTwips(ui.variableFrames.at(6));
    EXPECT_NEAR(last.left + last.width, pixelsToTwips(client.width(), 96) - 120, 16)
        << "the strip ends 120 before the right edge";
    EXPECT_EQ(geometryTwips(ui.optionsFrame).top, design::optionsFrame.top) << "the left column stays";
}

// The chart's height for a client height: the rest below the strip and above the status
// bar, less 100, snapped to whole multiples of 120 twips.
int chartHeightFor(int clientHeightTwips)
{
    // At the design height of 6825 this leaves 5378 after the strip (972), the status bar (375)
    // and the gap (100). 5378 / 120 is 44.8, rounded to 45, so the chart is 5400 high: it can grow
    // by the snap as well as shrink.
    return 120 * static_cast<int>(std::lround((clientHeightTwips - 972 - 375 - 100) / 120.0));
}

TEST_F(MainWindowTest, LayoutAtDesignAndMinimumSize)
{
    MainWindow& w = open(QString());
    const int menu = w.menuBar()->height();
    w.resize(658, 455 + menu); // the design client area, 9870 x 6825 twips
    QTest::qWait(50);
    ASSERT_EQ(ui().client->size(), QSize(658, 455));
    // A reference on purpose: after the second resize the same `l` is read again and must show the
    // new layout.
    const MainLayout& l = w.layoutTwips();
    EXPECT_EQ(l.chartWidth, 8235);
    EXPECT_EQ(ui().chart->sizeTwips(), QSize(8235, 5400)) << "5378 snapped to 5400";
    // The strip holds six frames and seven gaps of 120: (9870 - 840) / 6 = 1505. Each frame starts
    // 1505 + 120 = 1625 after the one before, and the last ends at 9750, which is 120 before the
    // edge.
    EXPECT_EQ(l.frameWidth, 1505);
    EXPECT_EQ(l.frameLefts, (std::array<int, 6>{120, 1745, 3370, 4995, 6620, 8245}));
    EXPECT_EQ(l.valueLabelWidth, 1265);
    EXPECT_EQ(l.checkBoxLeft, 1130);
    expectPlacedByLayout(w);

    // The minimum, 8000 x 6100 twips: 533 x 407 pixels with the menu bar.
    w.resize(100, 100);
    QTest::qWait(50);
    ASSERT_EQ(w.size(), QSize(533, 407));
    // 407 pixels is the height of the whole window, so the menu bar is taken off to get the client
    // height. It depends on the style and font, which is why the expected chart height is computed
    // and not written as a number.
    const int clientHeight = static_cast<int>(pixelsToTwips(407 - menu, 96));
    EXPECT_EQ(l.stripWidth, 7995);
    EXPECT_EQ(l.chartWidth, 6360);
    EXPECT_EQ(ui().chart->sizeTwips(), QSize(6360, chartHeightFor(clientHeight)));
    // (7995 - 840) / 6 is 1192.5, cut to 1192. The lost halves leave the last frame 3 twips short
    // of its edge, well inside the tolerance of the placement check.
    EXPECT_EQ(l.frameWidth, 1192);
    EXPECT_EQ(l.frameLefts, (std::array<int, 6>{120, 1432, 2744, 4056, 5368, 6680}));
    EXPECT_EQ(l.valueLabelWidth, 952);
    EXPECT_EQ(l.checkBoxLeft, 817);
    EXPECT_EQ(l.statusTop, clientHeight - 375);
    expectPlacedByLayout(w);
}

// Without a window manager nothing holds the window to its size hints: a size set from
// outside (here through the platform window, as an X client would) may be any.
TEST_F(MainWindowTest, ShrunkFromOutsideSpringsBackToItsMinimum)
{
    MainWindow& w = open(QString());
    const QSize minimum(533, 407);
    struct Case
    {
        QSize asked;
        QSize expect;
    };
    // Width and height are raised to the minimum independently: 300 x 600 becomes 533 x 600. The
    // last case is above both limits and must stay as asked.
    const Case cases[] = {
        {{300, 200}, minimum},
        {{300, 600}, {533, 600}},
        {{700, 120}, {700, 407}},
        {{700, 500}, {700, 500}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.asked.width() << "x" << c.asked.height());
        // Goes through the `QWindow`, because `QWidget::resize` would itself hold the size to the
        // minimum and the case would not arise.
        w.windowHandle()->resize(c.asked);
        ASSERT_TRUE(QTest::qWaitFor([&] { return w.size() == c.expect; }, 2000)) << w.width() << "x" << w.height();
        // Once the size is right, a little more time passes before it is checked again, so that a
        // window that goes on changing its size is noticed.
        QTest::qWait(20);
        EXPECT_EQ(w.size(), c.expect);
        EXPECT_EQ(ui().client->width(), c.expect.width());
        expectPlacedByLayout(w);
    }

    // A window manager that sends the same small size again wins without a tug of war;
    // the controls keep their places at the minimum.
    w.windowHandle()->resize(300, 200);
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.size() == minimum; }, 2000));
    // A copy this time, unlike the reference in the layout test: it has to keep the values at the
    // minimum while the window shrinks further.
    const MainLayout atMinimum = w.layoutTwips();
    const QSize chartAtMinimum = ui().chart->sizeTwips();
    // The same request a second time. The first was answered by springing back; this one is
    // accepted, otherwise window and window manager would go on resizing against each other.
    w.windowHandle()->resize(300, 200);
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.size() == QSize(300, 200); }, 2000));
    QTest::qWait(50);
    EXPECT_EQ(w.size(), QSize(300, 200));
    EXPECT_TRUE(w.layoutTwips() == atMinimum);
    EXPECT_EQ(ui().chart->sizeTwips(), chartAtMinimum);
}

// Start-up runs with the window hidden; it shows once captions, colours, position and
// links are set, so the user never sees the placeholders of the design.
TEST_F(MainWindowTest, WindowShowsOnlyWhenStartUpIsDone)
{
    serve();
    {
        QSettings raw(settingsFile(), QSettings::IniFormat);
        raw.setValue(QStringLiteral("Colors/BColor"), QStringLiteral(" 8421376")); // teal
    }
    struct AtShow
    {
        int shows = 0;
        QString title;
        OleColor background = 0;
        QString value;
        QString name;
        QString barName;
        int handshake = dde::LinkNone;
        QPoint centre;
    } seen;
    // Built by hand and not through `open()`, because the watcher has to be in place between
    // construction and `start()`.
    m_window = std::make_unique<MainWindow>(m_hub, *m_settings, m_reporter);
    EventWatcher watcher(*m_window, QEvent::Show, [&] {
        // Later shows are counted but do not overwrite the snapshot, so the values below are those
        // of the first moment on screen.
        if (seen.shows++ > 0)
            return;
        seen.title = m_window->windowTitle();
        seen.background = ui().chart->backColor();
        seen.value = ui().valueLabels[1]->text();
        seen.name = ui().variableFrames[1]->title();
        seen.barName = ui().infoNameLabel->text();
        seen.handshake = ui().handshakeLabel->linkMode();
        // The frame's centre and not the client area's, since the whole window is what gets
        // centred. The small allowance below covers the rounding of odd sizes.
        seen.centre = m_window->frameGeometry().center();
    });
    EXPECT_FALSE(m_window->isVisible());
    m_window->start(line(QStringLiteral("A")));
    ASSERT_TRUE(m_window->isVisible()) << "start-up shows the window";
    EXPECT_EQ(seen.shows, 1);
    EXPECT_EQ(seen.title, ResText(101) + QStringLiteral(" - (") + m_serverName + QStringLiteral("|PID1)"));
    EXPECT_EQ(seen.background, 8421376U);
    EXPECT_EQ(seen.value, QStringLiteral("10"));
    EXPECT_EQ(seen.name, QStringLiteral("A"));
    EXPECT_EQ(seen.barName, QStringLiteral("A"));
    EXPECT_EQ(seen.handshake, dde::LinkAutomatic);
    const QPoint screenCentre = m_window->screen()->availableGeometry().center();
    EXPECT_LE((seen.centre - screenCentre).manhattanLength(), 2) << "centred before it shows";
}

// A message of start-up stands over the finished window, not over a half-built one.
TEST_F(MainWindowTest, StartUpMessageStandsOverTheFinishedWindow)
{
    struct Seen
    {
        bool visible = false;
        QString windowTitle;
        QString value;
    };
    // Notes the state of the window at the moment the message is raised; by the time `start()`
    // returns, a late finish could no longer be told from a timely one.
    class WatchingReporter : public test::RecordingReporter
    {
    public:
        void information(const QString& title, const QString& text) override
        {
            RecordingReporter::information(title, text);
            seen.push_back({window->isVisible(), window->windowTitle(),
                            window->ui().valueLabels[1]->text()});
        }
        MainWindow* window = nullptr;
        std::vector<Seen> seen;
    } reporter;
    // A server name of 40 letters, long enough to raise string 168 at start-up under the name
    // itself. No server of that name is running, so the link fails as well.
    const QString longName = QStringLiteral("S").repeated(40);
    m_window = std::make_unique<MainWindow>(m_hub, *m_settings, reporter);
    // The reporter has to exist before the window that takes it, so its pointer to the window can
    // be filled in no earlier than here.
    reporter.window = m_window.get();
    m_window->start(longName + QStringLiteral(" PID1 A"));
    ASSERT_EQ(reporter.messages.size(), 1U);
    EXPECT_EQ(reporter.messages[0].title, longName);
    EXPECT_EQ(reporter.messages[0].text, ResText(168));
    ASSERT_EQ(reporter.seen.size(), 1U);
    EXPECT_TRUE(reporter.seen[0].visible);
    EXPECT_EQ(reporter.seen[0].windowTitle, noConnectionCaption());
    EXPECT_EQ(reporter.seen[0].value, ResText(171)) << "the link already tried and failed";
}

TEST_F(MainWindowTest, ServerQuitAndReturnLeaveRecordingOn)
{
    ServeProcess& srv = serve();
    MainWindow& w = open(line(QStringLiteral("A B")));
    const QString connected = w.windowTitle();
    tick(6);
    srv.kill();
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.windowTitle() == noConnectionCaption(); }, kWait));
    EXPECT_FALSE(ui().menus.ddeStartAction->isEnabled()) << "the menus stay as the user left them";
    EXPECT_TRUE(w.state().run.recording());
    const int last = ui().chart->pointCount();
    // Wipes the samples recorded before the server went. Whatever stands at the newest place after
    // the next ticks was put there without a connection.
    ui().chart->clearLines();
    tick(3);
    EXPECT_TRUE(ui().chart->sample(1, last).isMarker()) << "no stale values drawn as live";

    // The server comes back by itself in the test, without any command to the window: caption,
    // links and handshake have to return on their own.
    ASSERT_TRUE(srv.start());
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.windowTitle() == connected; }, kWait));
    EXPECT_TRUE(w.state().run.recording());
    EXPECT_EQ(ui().valueLabels[1]->linkMode(), dde::LinkAutomatic);
    EXPECT_EQ(ui().handshakeLabel->linkMode(), dde::LinkAutomatic);
    srv.set(QStringLiteral("A"), QStringLiteral("42"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return slot(1).value == Value::fromDouble(42); }, kWait));
    tick(1);
    EXPECT_EQ(ui().chart->sample(1, last), Value::fromDouble(42));
}

// Start-up failures are silent, but here the user asked for the links, so the failure is reported
// under the item's name. DDE, Start stays enabled for another try.
TEST_F(MainWindowTest, DdeStartWithServerGoneReportsReadError)
{
    ServeProcess& srv = serve();
    MainWindow& w = open(line(QStringLiteral("A")));
    w.acquisition().stopLinks();
    srv.kill();
    // Waits until the window has noticed the loss. Otherwise the start below could still meet the
    // old connection.
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.windowTitle() == noConnectionCaption(); }, kWait));
    w.acquisition().startLinks();
    ASSERT_EQ(m_reporter.messages.size(), 1U);
    EXPECT_TRUE(m_reporter.messages[0].warning);
    EXPECT_EQ(m_reporter.messages[0].title, QStringLiteral("A"));
    EXPECT_TRUE(m_reporter.messages[0].text.startsWith(ResText(169) + QStringLiteral("\r\n")));
    EXPECT_TRUE(ui().menus.ddeStartAction->isEnabled());
}

} // namespace
} // namespace orvant

namespace orvant {
namespace {

// The path runs through a plain file where a folder would have to be, so the store can be neither
// opened nor created. This fails for every user, while a read-only folder would not stop root.
TEST(MainWindowSave, UnwritableStoreIsReported)
{
    QTemporaryDir dir;
    QFile blocker(dir.filePath(QStringLiteral("not-a-folder")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    SettingsStore store(dir.filePath(QStringLiteral("not-a-folder/GraphicTool.ini")));
    dde::LinkHub hub;
    test::RecordingReporter reporter;
    MainWindow w(hub, store, reporter);
    w.start(QString());
    w.ui().menus.saveAction->trigger();
    // One message in total: the missing file raised none at start-up, and the save raises a single
    // warning.
    ASSERT_EQ(reporter.messages.size(), 1U);
    EXPECT_TRUE(reporter.messages[0].warning);
    EXPECT_EQ(reporter.messages[0].title, ResText(167));
}

} // namespace
} // namespace orvant

namespace orvant {
namespace {

TEST_F(MainWindowTest, ServerStartingAfterTheToolIsPickedUp)
{
    // The name is set by hand, since `serve()` would also start the process. The window thus opens
    // on a server that does not exist yet.
    m_serverName = test::uniqueServerName("LATE");
    MainWindow& w = open(line(QStringLiteral("A B")));
    ASSERT_EQ(slot(1).enabled, EnabledState::LinkFailed);
    ASSERT_EQ(w.windowTitle(), noConnectionCaption());
    ASSERT_EQ(ui().valueLabels[1]->text(), ResText(171));

    m_server = std::make_unique<ServeProcess>(m_serverName, QStringLiteral("PID1"),
                                              QStringList{QStringLiteral("A=3"), QStringLiteral("Handshake=")});
    ASSERT_TRUE(m_server->start());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w.state().noConnection; }, kWait));
    EXPECT_EQ(slot(1).enabled, EnabledState::On);
    EXPECT_EQ(ui().valueLabels[1]->text(), QStringLiteral("3"));
    EXPECT_EQ(slot(2).enabled, EnabledState::LinkFailed) << "B is no item of this server";
    EXPECT_TRUE(w.state().run.recording());
    EXPECT_EQ(w.state().warmUpTicks, 0) << "a new connection warms up again";
    EXPECT_TRUE(ui().lineSamples[1]->isVisibleTo(ui().client));
    EXPECT_EQ(ui().handshakeLabel->linkMode(), dde::LinkAutomatic);
    EXPECT_EQ(w.windowTitle(), ResText(101) + QStringLiteral(" - (") + m_serverName + QStringLiteral("|PID1)"));
}

// Keeps its first message open the way a modal box does: runs the event loop in
// `whileOpen` before it returns, and notes how deep messages nest.
class HoldingReporter : public test::RecordingReporter
{
public:
    void information(const QString& title, const QString& text) override
    {
        hold([&] { RecordingReporter::information(title, text); });
    }
    void warning(const QString& title, const QString& text) override
    {
        hold([&] { RecordingReporter::warning(title, text); });
    }

    std::function<void()> whileOpen;
    int deepest = 0;

private:
    template <typename Record> void hold(Record record)
    {
        // Recorded before the callback runs, so `whileOpen` can already see the message that is
        // open.
        record();
        ++m_depth;
        deepest = std::max(deepest, m_depth);
        // Taken out before it is called, so a message raised while this one is open does not run
        // it again and nest without end.
        if (auto open = std::exchange(whileOpen, nullptr))
            open();
        --m_depth;
    }
    int m_depth = 0;
};

TEST_F(MainWindowTest, OversizedValuesRaiseOneReportAndCountTheRest)
{
    test::ChildProcess server;
    m_serverName = test::uniqueServerName("BIG");
    ASSERT_TRUE(test::startTestServer(server, m_serverName, QStringLiteral("PID1")));
    HoldingReporter reporter;
    open(line(QStringLiteral("Value Other")), &reporter);
    constexpr int kFollowing = 40;
    // Runs while the first report is open. The 40 oversized values are written before the two that
    // fit, so when 42 and 7 have arrived the oversized ones should have been met too, and the
    // count in the second report is settled.
    reporter.whileOpen = [&] {
        for (int i = 0; i < kFollowing; ++i)
            server.write(QStringLiteral("big Value 70000"));
        server.write(QStringLiteral("set Value 42"));
        server.write(QStringLiteral("set Other 7"));
        // Values that fit go on arriving while the report is open.
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return slot(1).value == Value::fromDouble(42) && slot(2).value == Value::fromDouble(7); },
            kWait));
    };
    server.write(QStringLiteral("big Value 70000"));
    // At least two, not exactly two: a flood of reports would otherwise run past the condition and
    // end as a timeout. The pause and the exact check after it give a clearer failure.
    ASSERT_TRUE(QTest::qWaitFor([&] { return reporter.messages.size() >= 2; }, kWait));
    QTest::qWait(300);
    EXPECT_EQ(reporter.deepest, 1) << "a report opened inside another";
    ASSERT_EQ(reporter.messages.size(), 2U);
    EXPECT_EQ(reporter.messages[0].title, QStringLiteral("Value"));
    EXPECT_TRUE(reporter.messages[0].text.contains(QStringLiteral("290")));
    EXPECT_EQ(reporter.messages[1].title, QStringLiteral("Value"));
    EXPECT_TRUE(reporter.messages[1].text.contains(QStringLiteral("%1 more").arg(kFollowing)))
        << reporter.messages[1].text.toStdString();
    EXPECT_EQ(ui().valueLabels[1]->text(), QStringLiteral("42"));

    // The earlier series was closed by its summary, so the counting must have started afresh.
    server.write(QStringLiteral("big Value 70000"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return reporter.messages.size() == 3; }, kWait));
    EXPECT_FALSE(reporter.messages[2].text.contains(QStringLiteral("more")))
        << "a later error is a report of its own, with nothing counted";
}

// A value that starts with a right-to-left override must not show "12" as "21".
TEST_F(MainWindowTest, BidiAndControlCharactersFromTheServerShowAsTheyAre)
{
    ServeProcess& srv = serve();
    open(line(QStringLiteral("A")));
    // The override character comes first, then the digits, then the bell character: one that
    // reorders text and one control code, on both sides of a plain number.
    const QString hostile = QChar(0x202E) + QStringLiteral("12") + QChar(7);
    srv.set(QStringLiteral("A"), hostile);
    dde::LinkedLabel* label = ui().valueLabels[1];
    const auto shownText = [&] { return label->shownText(); };
    ASSERT_TRUE(QTest::qWaitFor([&] { return label->text() == hostile; }, kWait));
    // `text()` keeps what the server sent, while `shownText()` is what the user sees and can
    // follow a little later. The second wait ends when the starting 10 is gone.
    ASSERT_TRUE(QTest::qWaitFor([&] { return shownText() != QLatin1String("10"); }, kWait));
    const QString shown = shownText();
    EXPECT_FALSE(shown.contains(QChar(0x202E))) << shown.toStdString();
    EXPECT_FALSE(shown.contains(QChar(7))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("U+202E"))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("12"))) << shown.toStdString();
    EXPECT_TRUE(slot(1).value.isMarker()) << "no number at its start: a gap, not 0";
}


// A file that cannot be read (random bytes) or is too large to be read is said at start,
// once, and the save keeps it aside before writing a clean one.
TEST_F(MainWindowTest, UnreadableOrOversizedFileIsSaidAtStartAndKeptAsideOnSave)
{
    // The two sizes lie on either side of the limit. Exactly 1 MiB is still read and fails in the
    // parser; one byte more is refused for its size, and its content is harmless comments so that
    // nothing else can be the cause.
    const std::pair<QByteArray, int> cases[] = {
        {QByteArray(1 << 20, 'x'), 215},       // one line the INI reader cannot parse
        {QByteArray((1 << 20) + 1, ';'), 216}, // comments only, but over 1 MiB
    };
    for (const auto& [content, id] : cases) {
        SCOPED_TRACE(id);
        m_reporter.messages.clear();
        // The pass before left its own copy aside. Removed here, it cannot be taken for the one
        // this pass has to make.
        QFile::remove(settingsFile() + QStringLiteral(".bad"));
        QFile file(settingsFile());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
        file.close();
        open(QString());
        ASSERT_EQ(m_reporter.messages.size(), 1U);
        EXPECT_TRUE(m_reporter.messages[0].warning);
        EXPECT_TRUE(m_reporter.messages[0].text.startsWith(ResText(id) + settingsFile()))
            << m_reporter.messages[0].text.toStdString();
        // The start-up value is in effect, so an unreadable file does not keep the window from
        // opening normally.
        EXPECT_EQ(m_window->state().sampleInterval, 1000);

        ui().menus.saveAction->trigger();
        ASSERT_EQ(m_reporter.messages.size(), 2U);
        // The save succeeds, so this is a notice and not a warning; it tells the user that the
        // file was replaced.
        EXPECT_FALSE(m_reporter.messages[1].warning);
        EXPECT_TRUE(m_reporter.messages[1].text.contains(settingsFile()));
        EXPECT_TRUE(m_reporter.messages[1].text.contains(QStringLiteral("replaced")));
        // The sizes differ by one byte between the cases, so the match also shows that the copy is
        // this pass's file, complete.
        EXPECT_EQ(QFileInfo(settingsFile() + QStringLiteral(".bad")).size(), content.size());
        EXPECT_EQ(QSettings(settingsFile(), QSettings::IniFormat).status(), QSettings::NoError);
        // Ends the window before the next pass writes its own damaged file to the same path.
        m_window.reset();
    }
}

} // namespace
} // namespace orvant
