#include "app/main_window.h"
#include "app/widgets/color_sample.h"
#include "app/widgets/status_panels.h"
#include "app/widgets/twips_geometry.h"
#include "controls/bargraph/bar_graph.h"
#include "controls/chart/lumo_chart.h"
#include "dde/objects/link_hub.h"
#include "dde/widgets/linked_label.h"
#include "res/string_table.h"
#include "tests/app/serve_process.h"
#include "tests/support/recording_reporter.h"

#include <QMenuBar>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace orvant {
namespace {

using test::ServeProcess;

constexpr int kWait = 10000;

class MainWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_settings = std::make_unique<SettingsStore>(settingsFile());
    }

    void TearDown() override { m_window.reset(); }

    QString settingsFile() const { return m_dir.filePath(QStringLiteral("GraphicTool.ini")); }

    MainWindow& open(const QString& commandLine)
    {
        m_window = std::make_unique<MainWindow>(m_hub, *m_settings, m_reporter);
        m_window->show();
        m_window->Form_Load(commandLine);
        return *m_window;
    }

    // A server with items A, B and C and a handshake item, named for this test alone.
    ServeProcess& serve(QStringList items = {QStringLiteral("A=10"), QStringLiteral("B=20"),
                                             QStringLiteral("C=30"), QStringLiteral("Handshake=")})
    {
        m_serverName = test::uniqueServerName("T");
        m_server = std::make_unique<ServeProcess>(m_serverName, QStringLiteral("PID1"), items);
        EXPECT_TRUE(m_server->start());
        return *m_server;
    }

    QString line(const QString& items) const
    {
        return m_serverName + QStringLiteral(" PID1 ") + items;
    }

    void tick(int n = 1)
    {
        for (int i = 0; i < n; ++i)
            m_window->acquisition().Timer1_Timer();
    }

    VariableSlot& slot(int i) { return m_window->state().slot(i); }
    MainWindowUi& ui() { return m_window->ui(); }
    QString noConnectionCaption() const
    {
        return ResText(101) + QStringLiteral(" - (") + ResText(166) + QLatin1Char(')');
    }

    QTemporaryDir m_dir;
    dde::LinkHub m_hub;
    std::unique_ptr<SettingsStore> m_settings;
    test::RecordingReporter m_reporter;
    std::unique_ptr<ServeProcess> m_server;
    QString m_serverName;
    std::unique_ptr<MainWindow> m_window;
};

TEST_F(MainWindowTest, NoCommandLineStartsWithoutConnection)
{
    MainWindow& w = open(QString());
    EXPECT_EQ(w.windowTitle(), noConnectionCaption());
    EXPECT_TRUE(ui().menus.mnuGraphStart->isEnabled());
    EXPECT_TRUE(ui().menus.mnuDDEStart->isEnabled());
    EXPECT_FALSE(w.state().recording);
    EXPECT_TRUE(w.timer().isOn());
    const Value before = ui().Graph->sample(1, ui().Graph->pointCount());
    w.acquisition().mnuGraphStart_Click();
    tick(3);
    EXPECT_EQ(w.state().warmUpTicks, 0) << "no connection: ticks do nothing";
    EXPECT_EQ(ui().Graph->sample(1, ui().Graph->pointCount()), before);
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
    EXPECT_EQ(ui().lblReg1[1]->text(), QStringLiteral("10"));
    EXPECT_EQ(ui().lblReg1[2]->text(), QStringLiteral("20"));
    EXPECT_EQ(ui().lblVarName[1]->title(), QStringLiteral("A"));
    EXPECT_TRUE(w.state().recording);
    EXPECT_FALSE(ui().menus.mnuDDEStart->isEnabled());
    EXPECT_TRUE(ui().menus.mnuDDEStop->isEnabled());
    EXPECT_EQ(ui().Graph->itemCount(), 2);
    EXPECT_EQ(w.state().selectedVariable, 1);
    EXPECT_EQ(ui().Stb->panelText(2), QStringLiteral("A"));
    EXPECT_EQ(ui().txtHandshake->linkMode(), dde::LinkAutomatic);
}

TEST_F(MainWindowTest, EmptySecondWordLeavesSlotTwoOff)
{
    serve();
    open(line(QStringLiteral("A  C")));
    EXPECT_EQ(slot(1).enabled, EnabledState::On);
    EXPECT_EQ(slot(2).enabled, EnabledState::Off);
    EXPECT_EQ(slot(3).enabled, EnabledState::On);
    EXPECT_TRUE(ui().lblVarName[2]->title().isEmpty());
    EXPECT_FALSE(ui().chkShowItem[2]->isVisible());
    EXPECT_EQ(ui().Graph->itemCount(), 3);
}

TEST_F(MainWindowTest, FailingItemShowsDdeErrorAndKeepsItsCaption)
{
    serve();
    MainWindow& w = open(line(QStringLiteral("NOPE")));
    EXPECT_EQ(slot(1).enabled, EnabledState::LinkFailed);
    EXPECT_TRUE(slot(1).linkFailed);
    EXPECT_EQ(ui().lblReg1[1]->text(), ResText(171));
    EXPECT_EQ(ui().lblVarName[1]->title(), QStringLiteral("NOPE"));
    EXPECT_EQ(w.windowTitle(), noConnectionCaption());
    EXPECT_TRUE(ui().menus.mnuDDEStart->isEnabled());
    EXPECT_TRUE(ui().menus.mnuGraphStart->isEnabled());
    EXPECT_FALSE(ui().xLineColor[1]->isVisible());
    EXPECT_TRUE(m_reporter.messages.empty()) << "start-up failures are silent";
}

TEST_F(MainWindowTest, ServerWithoutHandshakeItem)
{
    serve({QStringLiteral("A=1")});
    open(line(QStringLiteral("A")));
    EXPECT_EQ(ui().txtHandshake->text(), QStringLiteral("Not available"));
    EXPECT_EQ(ui().txtHandshake->linkMode(), dde::LinkNone);
    EXPECT_TRUE(m_reporter.messages.empty());
}

TEST_F(MainWindowTest, WarmUpDerivesScalesOnTheFourthTick)
{
    ServeProcess& srv = serve();
    MainWindow& w = open(line(QStringLiteral("A B")));
    ASSERT_TRUE(ui().Graph->biPolar()) << "an empty store leaves bipolar on";
    srv.set(QStringLiteral("A"), QStringLiteral("8"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return ui().lblReg1[1]->text() == QLatin1String("8"); }, kWait));
    tick(1);
    srv.set(QStringLiteral("A"), QStringLiteral("12"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return ui().lblReg1[1]->text() == QLatin1String("12"); }, kWait));
    tick(2);
    EXPECT_EQ(ui().Graph->GetMax(1), 100.0F) << "scales move on the fourth tick only";
    tick(1);
    EXPECT_EQ(w.state().warmUpTicks, 4);
    EXPECT_FLOAT_EQ(ui().Graph->GetMax(1), 60.0F);
    EXPECT_FLOAT_EQ(ui().Graph->GetMin(1), -60.0F);
    EXPECT_EQ(ui().lblInfoMax->text(), QStringLiteral("60"));
    tick(2);
    EXPECT_EQ(w.state().warmUpTicks, 5);
    EXPECT_EQ(ui().Graph->sample(1, ui().Graph->pointCount()), Value::fromDouble(12));
    EXPECT_EQ(ui().Graph->sample(1, ui().Graph->pointCount() - 5), Value::fromDouble(8));
}

TEST_F(MainWindowTest, NotificationsFeedValuesAndDynamicScale)
{
    ServeProcess& srv = serve();
    MainWindow& w = open(line(QStringLiteral("A")));
    ui().chkBipolar->setChecked(false);
    slot(1).dynamicScale = true;
    w.acquisition().ApplyScales();
    srv.set(QStringLiteral("A"), QStringLiteral("250"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return slot(1).value == Value::fromDouble(250); }, kWait));
    EXPECT_FLOAT_EQ(ui().Graph->GetMax(1), 250.0F) << "the upper bound follows the data too";
    EXPECT_EQ(ui().lblInfoMax->text(), QStringLiteral("250"));
    EXPECT_FLOAT_EQ(ui().ggInfoColor->value(), 250.0F);
    srv.set(QStringLiteral("A"), QStringLiteral("-40"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return slot(1).value == Value::fromDouble(-40); }, kWait));
    EXPECT_FLOAT_EQ(ui().Graph->GetMin(1), -40.0F);
    EXPECT_EQ(ui().lblInfoMin->text(), QStringLiteral("-40"));
}

TEST_F(MainWindowTest, DdeAndGraphStartStopClear)
{
    ServeProcess& srv = serve();
    MainWindow& w = open(line(QStringLiteral("A")));
    const int last = ui().Graph->pointCount();
    w.acquisition().mnuDDEStop_Click();
    EXPECT_FALSE(w.state().recording);
    EXPECT_EQ(ui().lblReg1[1]->linkMode(), dde::LinkNone);
    srv.set(QStringLiteral("A"), QStringLiteral("77"));
    QTest::qWait(300);
    EXPECT_EQ(ui().lblReg1[1]->text(), QStringLiteral("10")) << "stopped links keep the text";

    // Graph Start after DDE Stop records the last, unchanging value.
    w.acquisition().mnuGraphStart_Click();
    tick(6);
    EXPECT_EQ(ui().Graph->sample(1, last), Value::fromDouble(10));

    w.acquisition().mnuGraphStop_Click();
    w.acquisition().mnuGraphClear_Click();
    tick(1);
    EXPECT_TRUE(ui().Graph->sample(1, last).isMarker());

    w.acquisition().mnuDDEStart_Click();
    EXPECT_TRUE(w.state().recording);
    EXPECT_EQ(ui().lblReg1[1]->text(), QStringLiteral("77"));
    EXPECT_FALSE(ui().menus.mnuDDEStart->isEnabled());
}

TEST_F(MainWindowTest, ServerExitClosesWithoutPokingBack)
{
    ServeProcess& srv = serve();
    MainWindow& w = open(line(QStringLiteral("A")));
    srv.set(QStringLiteral("Handshake"), QStringLiteral("exit"));
    QTest::qWait(300);
    EXPECT_TRUE(w.isVisible()) << "only EXIT in capitals closes";
    srv.set(QStringLiteral("Handshake"), QStringLiteral("EXIT"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w.isVisible(); }, kWait));
    EXPECT_TRUE(w.unloaded());
    QTest::qWait(300);
    EXPECT_FALSE(srv.pokes().contains(QStringLiteral("Handshake\tEXIT")));
}

TEST_F(MainWindowTest, ClosingPokesExitOnce)
{
    ServeProcess& srv = serve();
    MainWindow& w = open(line(QStringLiteral("A B")));
    w.close();
    w.close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return srv.pokes().contains(QStringLiteral("Handshake\tEXIT")); }, kWait));
    QTest::qWait(300);
    EXPECT_EQ(srv.pokes().count(QStringLiteral("Handshake\tEXIT")), 1);
    EXPECT_EQ(ui().lblReg1[1]->linkMode(), dde::LinkNone);
    EXPECT_EQ(ui().txtHandshake->linkMode(), dde::LinkNone);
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
    const Step steps[] = {{true, 3}, {true, 1}, {false, 3}, {false, 1}};
    for (const Step& s : steps) {
        s.right ? info.cmdRight_Click() : info.cmdLeft_Click();
        EXPECT_EQ(w.state().selectedVariable, s.expect);
        EXPECT_EQ(ui().lblInfoVarName->text(), s.expect == 1 ? QStringLiteral("A") : QStringLiteral("C"));
        EXPECT_EQ(ui().Stb->panelText(2), ui().lblReg1[s.expect]->linkItem());
    }
    ui().Graph->SetMinMax(3, -0.000123F, 123456.8F);
    info.ShowVariableInfo(3);
    EXPECT_EQ(ui().lblInfoMax->text(), QStringLiteral("1.23E05"));
    EXPECT_EQ(ui().lblInfoMin->text(), QStringLiteral("-1.23E-04"));
    EXPECT_FLOAT_EQ(ui().ggInfoColor->max(), 123456.8F);

    info.ShowVariableInfo(0);
    EXPECT_FALSE(ui().pnlLeft2->isVisible());
    EXPECT_TRUE(ui().Stb->panelText(2).isEmpty());
    EXPECT_TRUE(ui().lblInfoVarName->text().isEmpty());
}

TEST_F(MainWindowTest, BarFollowsRangeWhollyBelowTheOldOne)
{
    serve();
    open(line(QStringLiteral("A")));
    ui().Graph->SetMinMax(1, -50, -10);
    m_window->info().ShowVariableInfo(1);
    EXPECT_FLOAT_EQ(ui().ggInfoColor->min(), -50.0F);
    EXPECT_FLOAT_EQ(ui().ggInfoColor->max(), -10.0F);
}

TEST_F(MainWindowTest, MenuCheckBoxesAndChartAgree)
{
    MainWindow& w = open(QString());
    MainMenus& m = ui().menus;
    LumoChart* g = ui().Graph;

    const bool gridBefore = m.mnuGraphGrid->isChecked();
    m.mnuGraphGrid->trigger();
    EXPECT_NE(m.mnuGraphGrid->isChecked(), gridBefore);
    EXPECT_EQ(g->showGrid(), gridBefore ? 0 : 1);
    m.mnuGraphGrid->trigger();
    EXPECT_EQ(m.mnuGraphGrid->isChecked(), gridBefore);
    EXPECT_EQ(g->showGrid(), gridBefore ? 1 : 0);

    for (int round = 0; round < 2; ++round) {
        m.mnuGraphBipolar->trigger();
        EXPECT_EQ(ui().chkBipolar->isChecked(), m.mnuGraphBipolar->isChecked());
        EXPECT_EQ(g->biPolar(), m.mnuGraphBipolar->isChecked());
        ui().chkBipolar->click();
        EXPECT_EQ(ui().chkBipolar->isChecked(), m.mnuGraphBipolar->isChecked());
        EXPECT_EQ(g->biPolar(), m.mnuGraphBipolar->isChecked());
    }
    for (int round = 0; round < 2; ++round) {
        m.mnuGraphTile->trigger();
        EXPECT_EQ(ui().chkTiled->isChecked(), m.mnuGraphTile->isChecked());
        EXPECT_EQ(g->tileChart(), m.mnuGraphTile->isChecked());
        ui().chkTiled->click();
        EXPECT_EQ(g->tileChart(), ui().chkTiled->isChecked());
        EXPECT_EQ(m.mnuGraphTile->isChecked(), ui().chkTiled->isChecked());
    }

    struct MinMax
    {
        QAction* item;
        int mode;
    };
    const MinMax modes[] = {{m.mnuGraphScrollMinMax, 2}, {m.mnuGraphScrollMinMax, 2},
                            {m.mnuGraphNoMinMax, 0},     {m.mnuGraphMinMaxAbs, 1}};
    for (const MinMax& c : modes) {
        c.item->trigger();
        EXPECT_EQ(g->showMinMax(), c.mode);
        int checked = 0;
        for (QAction* a : {m.mnuGraphNoMinMax, m.mnuGraphMinMaxAbs, m.mnuGraphScrollMinMax})
            checked += a->isChecked() ? 1 : 0;
        EXPECT_EQ(checked, 1);
        EXPECT_TRUE(c.item->isChecked());
    }
    (void)w;
}

TEST_F(MainWindowTest, ShowLineCheckBoxHidesTheCurve)
{
    serve();
    open(line(QStringLiteral("A")));
    ui().chkShowItem[1]->setChecked(false);
    EXPECT_FALSE(ui().Graph->isShown(1));
    ui().chkShowItem[1]->setChecked(true);
    EXPECT_TRUE(ui().Graph->isShown(1));
}

TEST_F(MainWindowTest, MenusCarryStringTableCaptionsAndShortcuts)
{
    open(QString());
    const MainMenus& m = ui().menus;
    struct Case
    {
        QAction* item;
        int id;
        QKeySequence key;
    };
    const Case cases[] = {
        {m.mnuExit, 105, QKeySequence(Qt::CTRL | Qt::Key_X)},
        {m.mnuGraphScale, 107, QKeySequence(Qt::CTRL | Qt::Key_L)},
        {m.mnuGraphGrid, 108, QKeySequence(Qt::CTRL | Qt::Key_D)},
        {m.mnuGraphBipolar, 109, QKeySequence(Qt::CTRL | Qt::Key_B)},
        {m.mnuGraphNoMinMax, 113, {}},
        {m.mnuGraphMinMaxAbs, 112, {}},
        {m.mnuDDEConnection, 117, QKeySequence(Qt::CTRL | Qt::Key_O)},
        {m.mnuOptionSave, 124, QKeySequence(Qt::CTRL | Qt::Key_S)},
        {m.mnuHelpContents, 126, QKeySequence(Qt::CTRL | Qt::Key_F1)},
        {m.mnuAbout, 127, QKeySequence(Qt::CTRL | Qt::Key_A)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.item->text(), ResText(c.id)) << c.id;
        EXPECT_EQ(c.item->shortcut(), c.key) << c.id;
    }
    EXPECT_EQ(m.mnuGraphTile->text(), QStringLiteral("&Tiled"));
    EXPECT_EQ(m.MnuDDE->title(), QStringLiteral("&DDE"));
    EXPECT_EQ(ui().cmdClose->text(), ResText(128));
    EXPECT_TRUE(m.mnuGraphMinMaxAbs->isChecked());
    EXPECT_FALSE(m.mnuDDEConnection->isEnabled()) << "its dialog is not built yet";
}

TEST_F(MainWindowTest, SettingsRoundTripThroughOptionsSave)
{
    serve();
    MainWindow& w = open(line(QStringLiteral("A B")));
    w.state().backgroundColor = 0x123456;
    w.state().sampleInterval = 250;
    ui().menus.mnuGraphGrid->trigger(); // an empty store had the grid on
    ASSERT_FALSE(ui().menus.mnuGraphGrid->isChecked());
    ui().Graph->SetMinMax(2, -2.5F, 7.5F);
    w.info().ShowVariableInfo(2); // takes the chart's limits into the state
    ui().menus.mnuOptionSave->trigger();
    m_window.reset();

    QSettings raw(settingsFile(), QSettings::IniFormat);
    EXPECT_EQ(raw.value(QStringLiteral("Graph/Interval")).toString(), QStringLiteral(" 250"));
    EXPECT_EQ(raw.value(QStringLiteral("Scaling/Min2")).toString(), QStringLiteral("-2.5"));

    MainWindow& again = open(line(QStringLiteral("A B")));
    EXPECT_EQ(again.state().backgroundColor, 0x123456U);
    EXPECT_EQ(again.timer().interval(), 250);
    EXPECT_EQ(ui().Graph->showGrid(), 0);
    EXPECT_FALSE(ui().menus.mnuGraphGrid->isChecked());
    EXPECT_FLOAT_EQ(ui().Graph->GetMin(2), -2.5F) << "same topic and item: saved scale";
    EXPECT_FLOAT_EQ(ui().Graph->GetMax(2), 7.5F);
}

TEST_F(MainWindowTest, BadColourStopsLoadingAndKeepsDefaults)
{
    {
        QSettings raw(settingsFile(), QSettings::IniFormat);
        raw.setValue(QStringLiteral("Colors/BColor"), QStringLiteral("grey"));
        raw.setValue(QStringLiteral("Graph/Points"), QStringLiteral("50"));
        raw.setValue(QStringLiteral("Graph/Grid"), QStringLiteral("TRUE"));
    }
    MainWindow& w = open(QString());
    EXPECT_EQ(w.state().backgroundColor, 0xC0C0C0U);
    EXPECT_EQ(w.state().pointsPerVariable, 200);
    EXPECT_FALSE(ui().menus.mnuGraphGrid->isChecked());
    EXPECT_TRUE(ui().menus.mnuGraphBipolar->isChecked());
    EXPECT_EQ(w.state().slot(1).color, 0xFF0000U);
}

TEST_F(MainWindowTest, LayoutAtDesignAndMinimumSize)
{
    MainWindow& w = open(QString());
    const double dpi = w.logicalDpiX();
    const int menu = w.menuBar()->height();
    w.resize(twipsToPixels(design::kClientWidth, dpi), twipsToPixels(design::kClientHeight, dpi) + menu);
    QTest::qWait(50);
    EXPECT_EQ(w.layoutTwips().frameWidth, 1505);
    EXPECT_EQ(w.layoutTwips().frameLefts[5], 8245);
    EXPECT_EQ(ui().Graph->sizeTwips().height() % 120, 0);
    EXPECT_NEAR(ui().Graph->sizeTwips().width(), 8235, 15);
    const RectTwips close = geometryTwips(ui().pnlClose);
    EXPECT_NEAR(close.top + close.height, ui().Graph->sizeTwips().height() + design::pnlTop.height, 16);

    w.resize(100, 100);
    QTest::qWait(50);
    EXPECT_GE(w.width(), twipsToPixels(design::kMinOuterWidth, dpi));
    EXPECT_GE(w.height(), twipsToPixels(design::kMinOuterHeight, dpi));
    EXPECT_EQ(geometryTwips(ui().frmOptions).top, design::frmOptions.top) << "the left column stays";
}

TEST_F(MainWindowTest, ServerQuitStopsRecordingAndReturnResumesIt)
{
    ServeProcess& srv = serve();
    MainWindow& w = open(line(QStringLiteral("A B")));
    const QString connected = w.windowTitle();
    tick(6);
    srv.kill();
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.windowTitle() == noConnectionCaption(); }, kWait));
    EXPECT_TRUE(ui().menus.mnuDDEStart->isEnabled());
    EXPECT_FALSE(w.state().recording);
    const int last = ui().Graph->pointCount();
    ui().Graph->clearLines();
    tick(3);
    EXPECT_TRUE(ui().Graph->sample(1, last).isMarker()) << "no stale values drawn as live";

    ASSERT_TRUE(srv.start());
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.windowTitle() == connected; }, kWait));
    EXPECT_TRUE(w.state().recording);
    EXPECT_EQ(ui().lblReg1[1]->linkMode(), dde::LinkAutomatic);
    EXPECT_EQ(ui().txtHandshake->linkMode(), dde::LinkAutomatic);
    srv.set(QStringLiteral("A"), QStringLiteral("42"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return slot(1).value == Value::fromDouble(42); }, kWait));
    tick(1);
    EXPECT_EQ(ui().Graph->sample(1, last), Value::fromDouble(42));
}

TEST_F(MainWindowTest, DdeStartWithServerGoneReportsReadError)
{
    ServeProcess& srv = serve();
    MainWindow& w = open(line(QStringLiteral("A")));
    srv.kill();
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.windowTitle() == noConnectionCaption(); }, kWait));
    w.acquisition().mnuDDEStart_Click();
    ASSERT_EQ(m_reporter.messages.size(), 1U);
    EXPECT_TRUE(m_reporter.messages[0].warning);
    EXPECT_EQ(m_reporter.messages[0].title, QStringLiteral("A"));
    EXPECT_TRUE(m_reporter.messages[0].text.startsWith(ResText(169) + QStringLiteral("\r\n")));
    EXPECT_TRUE(ui().menus.mnuDDEStart->isEnabled());
}

} // namespace
} // namespace orvant

namespace orvant {
namespace {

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
    w.Form_Load(QString());
    w.ui().menus.mnuOptionSave->trigger();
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
    m_serverName = test::uniqueServerName("LATE");
    MainWindow& w = open(line(QStringLiteral("A B")));
    ASSERT_EQ(slot(1).enabled, EnabledState::LinkFailed);
    ASSERT_EQ(w.windowTitle(), noConnectionCaption());
    ASSERT_EQ(ui().lblReg1[1]->text(), ResText(171));

    m_server = std::make_unique<ServeProcess>(m_serverName, QStringLiteral("PID1"),
                                              QStringList{QStringLiteral("A=3"), QStringLiteral("Handshake=")});
    ASSERT_TRUE(m_server->start());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w.state().noConnection; }, kWait));
    EXPECT_EQ(slot(1).enabled, EnabledState::On);
    EXPECT_EQ(ui().lblReg1[1]->text(), QStringLiteral("3"));
    EXPECT_EQ(slot(2).enabled, EnabledState::LinkFailed) << "B is no item of this server";
    EXPECT_TRUE(w.state().recording);
    EXPECT_EQ(w.state().warmUpTicks, 0) << "a new connection warms up again";
    EXPECT_TRUE(ui().xLineColor[1]->isVisibleTo(ui().client));
    EXPECT_EQ(ui().txtHandshake->linkMode(), dde::LinkAutomatic);
    EXPECT_EQ(w.windowTitle(), ResText(101) + QStringLiteral(" - (") + m_serverName + QStringLiteral("|PID1)"));
}

} // namespace
} // namespace orvant
