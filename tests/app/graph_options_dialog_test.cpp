/*
 * Drives the graph options dialog with real key and mouse events and compares what the boxes show
 * with what reaches the timer, the stored state, the display options and the chart. Tests open a
 * main window first, then pass a driver that acts while the dialog is up; checks after that call
 * see what remains once it has closed. The interval is applied before the point count is examined,
 * so a refused point count can still leave a new interval behind. Refusals arrive as warnings in
 * the fixture's reporter. The closing test sends shortcuts to the main window and compares the
 * names of the dialogs that open.
 */
#include "core/acquisition_timer.h"
#include "tests/app/config_dialog_fixture.h"

#include <QLabel>
#include <QPushButton>

namespace orvant {
namespace {

class GraphOptionsDialogTest : public test::ConfigDialogTest
{
protected:
    // Callers assert the result, because expectations written inside the driver prove nothing
    // unless the command really ran it.
    bool graphOptions(const std::function<void(QDialog*)>& driver)
    {
        return runCommand(ui().menus.graphOptionsAction, driver);
    }

    static QLineEdit* intervalBox(QDialog* d) { return edit(d, "ddeIntervalEdit"); }
    static QLineEdit* pointsBox(QDialog* d) { return edit(d, "pointsEdit"); }

    // Types both values and presses Enter in the points box.
    static void enter(QDialog* d, const QString& interval, const QString& points)
    {
        typeInto(intervalBox(d), interval);
        typeInto(pointsBox(d), points);
        // Return goes to the points box without leaving it first, so its text is checked by OK and
        // not by a focus change.
        QTest::keyClick(pointsBox(d), Qt::Key_Return);
    }
};

TEST_F(GraphOptionsDialogTest, OkAppliesIntervalAndPointsAtOnce)
{
    MainWindow& w = open(QStringLiteral("A B"));
    // These starting values differ from the 200 and 50 typed below, so the later checks can only
    // pass if OK changed them.
    ASSERT_EQ(w.timer().interval(), 1000);
    ASSERT_EQ(w.displayOptions().pointCount(), 100) << "an empty store's point count";
    ASSERT_TRUE(graphOptions([&](QDialog* d) {
        EXPECT_EQ(d->windowTitle(), QStringLiteral("Options - Graphic"));
        EXPECT_EQ(intervalBox(d)->text(), QStringLiteral("1000")) << "no leading blank";
        EXPECT_EQ(pointsBox(d)->text(), QStringLiteral("100"));
        const auto labels = d->findChildren<QLabel*>();
        QStringList captions;
        for (const QLabel* l : labels)
            captions << l->text();
        EXPECT_TRUE(captions.contains(QStringLiteral("&Time-Interval between every X-Point:")));
        EXPECT_TRUE(captions.contains(QStringLiteral("&Number of X-Points per Variable:")));
        EXPECT_TRUE(captions.contains(QStringLiteral("ms")));
        enter(d, QStringLiteral("200"), QStringLiteral("50"));
        // Checked inside the driver: the accepting Enter must hide the dialog before keyClick
        // returns.
        EXPECT_FALSE(d->isVisible());
    }));
    EXPECT_TRUE(m_reporter.messages.empty());
    EXPECT_EQ(w.timer().interval(), 200);
    EXPECT_TRUE(w.timer().isOn());
    EXPECT_EQ(w.state().sampleInterval, 200);
    EXPECT_EQ(w.displayOptions().pointCount(), 50);
    // The chart is asked separately, since storing the new count in the display options does not
    // by itself show that the chart received it.
    EXPECT_EQ(chart().pointCount(), 50);
    EXPECT_EQ(w.state().dialogResult, 1);
}

TEST_F(GraphOptionsDialogTest, ClickIntoABoxSelectsItsWholeText)
{
    MainWindow& w = open(QStringLiteral("A"));
    ASSERT_TRUE(graphOptions([&](QDialog* d) {
        // Neither box may have focus before its click, otherwise an earlier focus could have made
        // the selection. Clicking the points box first also takes focus from wherever the dialog
        // put it, which leaves the interval box unfocused for its turn.
        for (QLineEdit* box : {pointsBox(d), intervalBox(d)}) {
            ASSERT_FALSE(box->hasFocus());
            QTest::mouseClick(box, Qt::LeftButton);
            // Without the selection these keys would be inserted into the old text, giving
            // something like 1000250 and not 250.
            QTest::keyClicks(box, QStringLiteral("250"));
            EXPECT_EQ(box->text(), QStringLiteral("250")) << box->objectName().toStdString();
        }
        QTest::keyClick(intervalBox(d), Qt::Key_Return);
    }));
    EXPECT_TRUE(m_reporter.messages.empty());
    EXPECT_EQ(w.state().sampleInterval, 250);
    EXPECT_EQ(w.displayOptions().pointCount(), 250);
}

TEST_F(GraphOptionsDialogTest, LimitsAreInclusiveAndRefusalsKeepTheDialogOpen)
{
    MainWindow& w = open(QStringLiteral("A"));
    struct Case
    {
        const char* interval;
        const char* points;
        int appliedInterval; // timer after OK, accepted or not
        const char* message; // empty: accepted
        bool focusOnPoints;
    };
    // The two limits behave differently when broken. 99 fails the interval check, so the timer
    // stays at 1000; 300 with 9 points passes it, so the timer already runs at 300 when the points
    // are refused. The last two rows sit exactly on the lower and upper bounds.
    const Case cases[] = {
        {"99", "50", 1000, "Timer Interval should be at least  100 ms", false},
        {"10001", "50", 1000, "Timer Interval should be at most  10000 ms", false},
        {"300", "9", 300, "No of points has to be between 10 and  400", true},
        {"400", "401", 400, "No of points has to be between 10 and  400", true},
        {"100", "10", 100, "", false},
        {"10000", "400", 10000, "", false},
    };
    for (const Case& c : cases) {
        // Every row starts from the same values, so nothing applied by the row before can leak in.
        // 200 points differs from the default 100, which shows that a refused box is refilled from
        // the current setting.
        w.timer().setInterval(1000);
        w.state().sampleInterval = 1000;
        w.displayOptions().setPointCount(200);
        ASSERT_TRUE(graphOptions([&](QDialog* d) {
            enter(d, QString::fromLatin1(c.interval), QString::fromLatin1(c.points));
            EXPECT_EQ(w.timer().interval(), c.appliedInterval) << c.interval << " " << c.points;
            if (!*c.message) {
                EXPECT_FALSE(d->isVisible());
                // Leaves only the driver; the checks after the dialog still run for this row.
                return;
            }
            EXPECT_TRUE(d->isVisible());
            expectOneWarning(QString::fromLatin1(c.message), d);
            QLineEdit* offending = c.focusOnPoints ? pointsBox(d) : intervalBox(d);
            EXPECT_EQ(QApplication::focusWidget(), offending) << c.interval << " " << c.points;
            EXPECT_EQ(offending->text(),
                      c.focusOnPoints ? QStringLiteral("200") : QStringLiteral("1000"))
                << "the last applied value comes back";
            // A refused dialog is still open here, and Escape ends it so that the next row can
            // open its own.
            QTest::keyClick(d, Qt::Key_Escape);
        }));
        EXPECT_EQ(w.timer().interval(), c.appliedInterval) << "Cancel undoes no applied interval";
    }
    // Depends on the row order: the last row is accepted with 400 points, after the reset to 200.
    EXPECT_EQ(chart().pointCount(), 400);
}

TEST_F(GraphOptionsDialogTest, LettersAreRefusedOnLeavingExceptTowardsCancel)
{
    MainWindow& w = open(QStringLiteral("A"));
    ASSERT_TRUE(graphOptions([&](QDialog* d) {
        typeInto(intervalBox(d), QStringLiteral("fast"));
        // Tab moves focus out of the box, which triggers the check; the refusal restores the old
        // text and brings focus back.
        QTest::keyClick(intervalBox(d), Qt::Key_Tab);
        expectOneWarning(QStringLiteral("\"fast\" is not a numeric value!"), d);
        EXPECT_EQ(intervalBox(d)->text(), QStringLiteral("1000"));
        EXPECT_EQ(QApplication::focusWidget(), intervalBox(d));

        typeInto(pointsBox(d), QStringLiteral("12abc"));
        // Leaving backwards is checked too, and leading digits do not help: 12abc is refused
        // whole, not read as 12.
        QTest::keyClick(pointsBox(d), Qt::Key_Backtab);
        expectOneWarning(QStringLiteral("\"12abc\" is not a numeric value!"), d);
        EXPECT_EQ(pointsBox(d)->text(), QStringLiteral("100"));
        EXPECT_EQ(QApplication::focusWidget(), pointsBox(d));

        typeInto(pointsBox(d), QStringLiteral("many"));
        // The click takes focus from a box holding invalid text, yet the dialog has to close
        // without a warning.
        QTest::mouseClick(child<QPushButton>(d, QStringLiteral("ddeCancelButton")), Qt::LeftButton);
        EXPECT_FALSE(d->isVisible());
    }));
    EXPECT_TRUE(m_reporter.messages.empty()) << "leaving towards Cancel checks nothing";
    EXPECT_EQ(w.displayOptions().pointCount(), 100);
    // A cancelled dialog leaves -1 here, where an accepted one leaves 1.
    EXPECT_EQ(w.state().dialogResult, -1);
}

TEST_F(GraphOptionsDialogTest, TextNumericOnlyAtItsStartIsRefusedAtOk)
{
    MainWindow& w = open(QStringLiteral("A"));
    ASSERT_TRUE(graphOptions([&](QDialog* d) {
        // 250 alone would be within the limits, so a conversion that stopped at the first letter
        // would wrongly accept this text.
        typeInto(intervalBox(d), QStringLiteral("250ms"));
        QTest::keyClick(intervalBox(d), Qt::Key_Return); // Enter: no focus change checks it
        EXPECT_TRUE(d->isVisible());
        expectOneWarning(QStringLiteral("\"250ms\" is not a numeric value!"), d);
        EXPECT_EQ(intervalBox(d)->text(), QStringLiteral("1000"));
        EXPECT_EQ(w.timer().interval(), 1000);

        // The interval is now valid and the points are not: OK sets the timer to 250, then stops
        // at the points, whose count stays 100.
        typeInto(intervalBox(d), QStringLiteral("250"));
        typeInto(pointsBox(d), QStringLiteral("50 points"));
        QTest::keyClick(pointsBox(d), Qt::Key_Return);
        EXPECT_TRUE(d->isVisible());
        expectOneWarning(QStringLiteral("\"50 points\" is not a numeric value!"), d);
        EXPECT_EQ(w.timer().interval(), 250) << "the interval was already applied";
    }));
    EXPECT_EQ(w.displayOptions().pointCount(), 100);
}

TEST_F(GraphOptionsDialogTest, FractionalPointCountsRoundHalvesToEven)
{
    MainWindow& w = open(QStringLiteral("A"));
    struct Case
    {
        const char* typed;
        int points;
    };
    // Ties go to the even neighbour: 15.5 and 16.5 both give 16, while 20.5 gives 20 and 21.5
    // gives 22. Rounding halves up would give 17 and 21 for the middle two.
    for (const Case& c : {Case{"15.5", 16}, Case{"16.5", 16}, Case{"20.5", 20}, Case{"21.5", 22}}) {
        ASSERT_TRUE(graphOptions(
            [&](QDialog* d) { enter(d, QStringLiteral("1000"), QString::fromLatin1(c.typed)); }));
        EXPECT_EQ(w.displayOptions().pointCount(), c.points) << c.typed;
        EXPECT_EQ(chart().pointCount(), c.points) << "the chart takes 10 to 400";
    }
    // The last row typed 21.5, so the box must show the rounded count and not the text as typed.
    ASSERT_TRUE(graphOptions([&](QDialog* d) {
        EXPECT_EQ(pointsBox(d)->text(), QStringLiteral("22"))
            << "a second opening shows the new value";
    }));
}

} // namespace
} // namespace orvant

namespace orvant {
namespace {

using ConfigDialogShortcuts = test::ConfigDialogTest;

TEST_F(ConfigDialogShortcuts, CtrlLCtrlCAndCtrlGOpenTheirDialogs)
{
    MainWindow& w = open(QStringLiteral("A"));
    struct Case
    {
        Qt::Key key;
        const char* dialog;
    };
    for (const Case& c : {Case{Qt::Key_L, "scaleDialog"}, Case{Qt::Key_C, "colorOptionsDialog"},
                          Case{Qt::Key_G, "graphOptionsDialog"}}) {
        QApplication::setActiveWindow(&w);
        // Empty at the start of each round, so a shortcut that opens nothing fails the comparison
        // and cannot pass on the previous name.
        QString opened;
        // Registered before the key press, because the dialog may hold up keyClick until it is
        // closed.
        whenModal([&](QDialog* d) { opened = d->objectName(); });
        QTest::keyClick(&w, c.key, Qt::ControlModifier);
        QCoreApplication::processEvents();
        EXPECT_EQ(opened, QLatin1String(c.dialog));
    }
}

} // namespace
} // namespace orvant
