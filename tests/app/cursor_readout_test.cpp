// What the chart's cursors read on the real window linked to a real server: the value
// labels at the cursor's time, from memory or from a real archive file, "no value" in a
// gap or an outage, the live values again on Esc, and the difference in the info panel.
#include "app/main_window.h"
#include "controls/chart/lumo_chart.h"
#include "core/string_ids.h"
#include "core/string_table.h"
#include "dde/widgets/linked_label.h"
#include "recording/archive.h"
#include "tests/app/window_fixture.h"

#include <QApplication>
#include <QDateTime>
#include <QTest>
#include <cmath>
#include <gtest/gtest.h>

namespace orvant {
namespace {

using recording::Sample;
using recording::SampleKind;
using recording::SeriesKey;

constexpr int kWait = 10000;

class CursorReadoutTest : public test::WindowFixture
{
protected:
    void SetUp() override
    {
        WindowFixture::SetUp();
        // A minute is also how far from a tick a cursor still reads it.
        tickOnlyByHand();
        serve("Cur", {QStringLiteral("PID1.PV=10"), QStringLiteral("PID1.SP=5")});
        open(m_serverName + QStringLiteral(" PID1 PID1.PV PID1.SP"));
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return pv()->shownText() == QStringLiteral("10"); }, kWait));
    }

    dde::LinkedLabel* pv() { return ui().valueLabels.at(1); }
    dde::LinkedLabel* sp() { return ui().valueLabels.at(2); }
    LumoChart& chart() { return *ui().chart; }
    static QString noValue() { return ResText(text::kNoValueAtCursor); }

    // Sets PV on the server, waits for the window to have it and ticks; the tick's time.
    qint64 tickWithPv(const QString& value)
    {
        m_server->set(QStringLiteral("PID1.PV"), value);
        EXPECT_TRUE(QTest::qWaitFor([&] { return pv()->text() == value; }, kWait));
        QTest::qWait(5); // ticks a few milliseconds apart, so that each has its own time
        tick();
        return m_window->recording().history(1).newest().timeMs;
    }

    SeriesKey key(const char* item) const
    {
        return {m_serverName, QStringLiteral("PID1"), QLatin1String(item)};
    }
};

TEST_F(CursorReadoutTest, LabelsShowTheValuesAtTheCursorAndTheLiveValuesAgainOnEsc)
{
    struct Case
    {
        const char* pvSent;
        QString pvAtCursor;
    };
    const Case cases[] = {
        {"12.5", QStringLiteral("12.5")},
        {"-0.003", QStringLiteral("-0.003")},
        {"N/A", noValue()}, // a text without a number: a gap
        {"1e6", QStringLiteral("1000000")},
    };
    std::vector<qint64> times;
    for (const Case& c : cases)
        times.push_back(tickWithPv(QLatin1String(c.pvSent)));
    // The link goes on delivering while the cursor is set.
    m_server->set(QStringLiteral("PID1.PV"), QStringLiteral("7.25"));

    for (std::size_t i = 0; i < std::size(cases); ++i) {
        chart().setCursor(0, times[i] + 1); // the tick nearest to it
        EXPECT_EQ(pv()->shownText(), cases[i].pvAtCursor) << cases[i].pvSent;
        EXPECT_EQ(sp()->shownText(), QStringLiteral("5")) << cases[i].pvSent;
        EXPECT_EQ(ui().valueLabels.at(3)->shownText(), QString()) << "a slot without an item";
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return pv()->text() == QStringLiteral("7.25"); }, kWait));
    EXPECT_EQ(pv()->shownText(), QStringLiteral("1000000")) << "the cursor's value stays shown";
    EXPECT_EQ(m_window->state().slot(1).value, Value::fromDouble(7.25))
        << "the value underneath is the link's";

    QTest::keyClick(&chart(), Qt::Key_Escape);
    EXPECT_FALSE(chart().cursor(0));
    EXPECT_EQ(pv()->shownText(), QStringLiteral("7.25"));
    EXPECT_EQ(sp()->shownText(), QStringLiteral("5"));
    m_server->set(QStringLiteral("PID1.PV"), QStringLiteral("8"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return pv()->shownText() == QStringLiteral("8"); }, kWait));
}

TEST_F(CursorReadoutTest, ALiveClickSetsTheCursorAndEscFromTheKeyboardRemovesIt)
{
    // Three ticks of the same value: wherever the click lands among them, it reads 2.
    tickWithPv(QStringLiteral("2"));
    const qint64 t = tickWithPv(QStringLiteral("2"));
    tickWithPv(QStringLiteral("2"));
    m_server->set(QStringLiteral("PID1.PV"), QStringLiteral("3"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return pv()->shownText() == QStringLiteral("3"); }, kWait));
    const std::optional<double> x = chart().pixelAtTime(t);
    ASSERT_TRUE(x);
    QTest::mouseClick(&chart(), Qt::LeftButton, {},
                      QPoint(int(std::lround(*x)), chart().height() / 2));
    ASSERT_TRUE(chart().cursor(0));
    EXPECT_EQ(pv()->shownText(), QStringLiteral("2"));

    // Esc goes where the keyboard focus is: the click must have put it on the chart.
    ASSERT_EQ(m_window->focusWidget(), &chart());
    QTest::keyClick(m_window->focusWidget(), Qt::Key_Escape);
    EXPECT_FALSE(chart().cursor(0));
    EXPECT_EQ(pv()->shownText(), QStringLiteral("3"));
}

TEST_F(CursorReadoutTest, PausedOrNotOnlyCursorZeroTakesTheLabels)
{
    const qint64 t = tickWithPv(QStringLiteral("3"));
    m_server->set(QStringLiteral("PID1.PV"), QStringLiteral("4"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return pv()->shownText() == QStringLiteral("4"); }, kWait));
    m_window->history().pause();
    EXPECT_EQ(pv()->shownText(), QStringLiteral("4")) << "paused without a cursor: live";
    chart().setCursor(1, t);
    EXPECT_EQ(pv()->shownText(), QStringLiteral("4"));
    chart().setCursor(0, t);
    EXPECT_EQ(pv()->shownText(), QStringLiteral("3"));
    // Live (End) removes the cursors: the labels show the link's values again.
    m_window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(m_window.get()));
    QTest::keyClick(m_window.get(), Qt::Key_End);
    EXPECT_FALSE(m_window->history().isPaused());
    EXPECT_FALSE(chart().cursor(0) || chart().cursor(1));
    EXPECT_EQ(pv()->shownText(), QStringLiteral("4"));
}

// Esc removes the cursors wherever the focus is in the window.
TEST_F(CursorReadoutTest, EscRemovesTheCursorsFromAnywhereInTheWindow)
{
    const qint64 t = tickWithPv(QStringLiteral("6"));
    m_server->set(QStringLiteral("PID1.PV"), QStringLiteral("9"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return pv()->shownText() == QStringLiteral("9"); }, kWait));
    m_window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(m_window.get()));

    // After a click on > the focus is on the button, not on the chart.
    for (QWidget* focus : {static_cast<QWidget*>(ui().selectNextButton),
                           static_cast<QWidget*>(ui().tiledBox)}) {
        SCOPED_TRACE(focus->objectName().toStdString());
        m_window->history().pause();
        chart().setCursor(0, t);
        ASSERT_EQ(pv()->shownText(), QStringLiteral("6"));
        focus->setFocus();
        ASSERT_EQ(QApplication::focusWidget(), focus);
        QTest::keyClick(focus, Qt::Key_Escape);
        EXPECT_FALSE(chart().cursor(0));
        EXPECT_EQ(pv()->shownText(), QStringLiteral("9"));
        EXPECT_TRUE(m_window->history().isPaused()) << "Esc only removes the cursors";
    }

}

TEST_F(CursorReadoutTest, InfoPanelShowsTheSelectedVariablesDifferenceBetweenTwoCursors)
{
    const qint64 first = tickWithPv(QStringLiteral("10"));
    const qint64 second = tickWithPv(QStringLiteral("12.7"));
    const qint64 gap = tickWithPv(QStringLiteral("N/A"));
    QLabel* difference = ui().infoDifferenceLabel;
    ASSERT_EQ(m_window->state().selectedVariable, 1);
    EXPECT_TRUE(difference->isHidden());

    chart().setCursor(0, first);
    EXPECT_TRUE(difference->isHidden()) << "one cursor has no difference";
    chart().setCursor(1, second);
    EXPECT_FALSE(difference->isHidden());
    EXPECT_EQ(difference->text(), ResText(text::kCursorDifference).arg(QStringLiteral("2.7")));

    chart().setCursor(0, second);
    chart().setCursor(1, first);
    EXPECT_EQ(difference->text(), ResText(text::kCursorDifference).arg(QStringLiteral("-2.7")))
        << "cursor 1 minus cursor 0";

    ui().selectNextButton->click();
    ASSERT_EQ(m_window->state().selectedVariable, 2);
    EXPECT_EQ(difference->text(), ResText(text::kCursorDifference).arg(QStringLiteral("0")));
    ui().selectPreviousButton->click();

    chart().setCursor(1, gap);
    EXPECT_EQ(difference->text(), ResText(text::kCursorDifference).arg(noValue()));

    QTest::keyClick(&chart(), Qt::Key_Escape);
    EXPECT_TRUE(difference->isHidden());
}

TEST_F(CursorReadoutTest, CursorOlderThanMemoryIsReadFromTheArchive)
{
    // An earlier run two hours ago: PV at 100 ms ticks with a gap and an outage.
    const qint64 t0 = QDateTime::currentMSecsSinceEpoch() / 1000 * 1000 - 2 * 3600 * 1000;
    const QString file = m_dir.filePath(QStringLiteral("recordings.sqlite"));
    {
        recording::Archive archive;
        ASSERT_TRUE(archive.open(file));
        for (int i = 0; i < 10; ++i) {
            const qint64 t = t0 + i * 100;
            const SampleKind kind = i == 4   ? SampleKind::NoValue
                                    : i == 6 ? SampleKind::Outage
                                             : SampleKind::Value;
            archive.append(t, {{key("PID1.PV"), Sample{t, kind, 100.0 + i}},
                               {key("PID1.SP"), Sample{t, SampleKind::Value, 0.5 * i}}});
        }
        archive.flush();
    }
    m_window->archiveTo(file);
    ASSERT_NE(m_window->archiveRecorder(), nullptr);

    struct Case
    {
        const char* what;
        qint64 cursorMs;
        QString pv;
        QString sp;
    };
    const Case cases[] = {
        {"on a tick", t0 + 200, QStringLiteral("102"), QStringLiteral("1")},
        {"nearer the later tick", t0 + 260, QStringLiteral("103"), QStringLiteral("1.5")},
        {"in a gap", t0 + 400, noValue(), QStringLiteral("2")},
        {"in an outage", t0 + 610, noValue(), QStringLiteral("3")},
        {"a tick after the outage", t0 + 700, QStringLiteral("107"), QStringLiteral("3.5")},
        {"long before anything was recorded", t0 - 600000, noValue(), noValue()},
    };
    for (const Case& c : cases) {
        chart().setCursor(0, c.cursorMs);
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return pv()->shownText() == c.pv && sp()->shownText() == c.sp; }, kWait))
            << c.what << ": " << pv()->shownText().toStdString() << " "
            << sp()->shownText().toStdString();
    }

    chart().setCursor(0, t0 + 100);
    chart().setCursor(1, t0 + 900);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return ui().infoDifferenceLabel->text() ==
                   ResText(text::kCursorDifference).arg(QStringLiteral("8"));
        },
        kWait))
        << ui().infoDifferenceLabel->text().toStdString();
    chart().clearCursors();
    EXPECT_EQ(pv()->shownText(), QStringLiteral("10"));
}

} // namespace
} // namespace orvant
