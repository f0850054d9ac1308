/*
 * Drives the scaling dialog with simulated keys and clicks, then compares its boxes with the
 * chart, the slots and the info panel. A test opens a window with openAC, sets observed values if
 * it needs them, and passes scaling() a function that acts on the open dialog. Bounds stay in the
 * boxes until OK accepts them all, so most tests check the chart again afterwards; the dynamic
 * check boxes are the exception and change their slot at once. Text is normalised, and under
 * bipolar scales mirrored, when a box is left or Enter is pressed in it.
 */
#include "app/dialogs/dialog_conventions.h"
#include "controls/bargraph/bar_graph.h"
#include "tests/app/config_dialog_fixture.h"

#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>

namespace orvant {
namespace {

// Adds the two-variable window and short names for the bound boxes to the fixture for
// configuration dialogs. Indices are slot numbers counted from 1, as in the chart.
class ScaleDialogTest : public test::ConfigDialogTest
{
protected:
    // Slots 1 and 3 in use, slot 2 empty; scales plain (not bipolar) unless asked.
    void openAC(bool bipolar = false)
    {
        // The two blanks are deliberate: the gap between the names leaves slot 2 empty.
        open(QStringLiteral("A  C"));
        ui().bipolarBox->setChecked(bipolar);
        ASSERT_EQ(ui().menus.bipolarAction->isChecked(), bipolar);
        // Under bipolar scales the chart takes symmetric bounds only.
        chart().SetMinMax(1, bipolar ? -80 : -20, 80);
        // Without bipolar the slots get -20..80 and 0..50, with it -80..80 and -50..50; the tests
        // below rely on these numbers.
        chart().SetMinMax(3, bipolar ? -50 : 0, 50);
        ASSERT_EQ(chart().biPolar(), bipolar);
    }

    // Runs the Scale command and hands the dialog to `driver`. Checks inside the function see the
    // dialog open, those after the call see what it left behind. Some drivers return without
    // closing the dialog.
    bool scaling(const std::function<void(QDialog*)>& driver)
    {
        return runCommand(ui().menus.scaleAction, driver);
    }

    // The widget is found by its object name, which carries the slot number.
    static QLineEdit* maxBox(QDialog* d, int i) { return edit(d, "maxValEdits", i); }
    static QLineEdit* minBox(QDialog* d, int i) { return edit(d, "minValEdits", i); }
};

TEST_F(ScaleDialogTest, OpensOnTheChartsBoundsWithUnusedSlotsDisabled)
{
    openAC();
    ASSERT_TRUE(scaling([&](QDialog* d) {
        EXPECT_EQ(d->windowTitle(), QStringLiteral("Scaling for Graphic"));
        EXPECT_EQ(maxBox(d, 1)->text(), QStringLiteral("80"));
        EXPECT_EQ(minBox(d, 1)->text(), QStringLiteral("-20"));
        EXPECT_TRUE(minBox(d, 1)->isEnabled()) << "not bipolar";
        EXPECT_EQ(child<QLabel>(d, QStringLiteral("varNameLabels3"))->text(), QStringLiteral("C"));
        EXPECT_TRUE(maxBox(d, 2)->text().isEmpty());
        EXPECT_FALSE(maxBox(d, 2)->isEnabled());
        EXPECT_FALSE(minBox(d, 2)->isEnabled());
        EXPECT_FALSE(child<QCheckBox>(d, QStringLiteral("dynMinMaxBoxes2"))->isEnabled());
        EXPECT_TRUE(child<QCheckBox>(d, QStringLiteral("dynMinMaxBoxes3"))->isEnabled());
        // The bound is both focused and selected, so typing at once replaces it.
        EXPECT_EQ(QApplication::focusWidget(), maxBox(d, 1)) << "the first upper bound";
        EXPECT_EQ(maxBox(d, 1)->selectedText(), QStringLiteral("80"));
        QTest::keyClick(d, Qt::Key_Escape);
        EXPECT_FALSE(d->isVisible());
    }));
    // Escape leaves -1 here, where OK leaves 1.
    EXPECT_EQ(m_window->state().dialogResult, -1);
    EXPECT_FLOAT_EQ(chart().GetMax(1), 80.0F);

    // A second opening reads the chart afresh.
    chart().SetMinMax(1, -1, 1);
    ASSERT_TRUE(scaling([&](QDialog* d) { EXPECT_EQ(maxBox(d, 1)->text(), QStringLiteral("1")); }));
}

TEST_F(ScaleDialogTest, OkHandsTheTypedBoundsToChartAndInfoPanel)
{
    openAC();
    ASSERT_TRUE(scaling([&](QDialog* d) {
        typeInto(minBox(d, 1), QStringLiteral("0"));
        typeInto(maxBox(d, 1), QStringLiteral("100"));
        // '#' starts a hexadecimal number: 1F is 1 * 16 + 15 = 31. Enter is pressed in the same
        // box, so the text is still raw when OK runs.
        typeInto(maxBox(d, 3), QStringLiteral("#1F"));
        QTest::keyClick(maxBox(d, 3), Qt::Key_Return);
        EXPECT_FALSE(d->isVisible());
    }));
    EXPECT_TRUE(m_reporter.messages.empty());
    EXPECT_EQ(m_window->state().dialogResult, 1);
    EXPECT_FLOAT_EQ(chart().GetMin(1), 0.0F);
    EXPECT_FLOAT_EQ(chart().GetMax(1), 100.0F);
    EXPECT_FLOAT_EQ(chart().GetMax(3), 31.0F) << "Enter read #1F without leaving the box";
    // The bound has to arrive in the slot and the info panel as well as in the chart, or they
    // would show different scales.
    EXPECT_FLOAT_EQ(slot(1).scaleMax, 100.0F);
    EXPECT_EQ(ui().infoMaxLabel->text(), QStringLiteral("100"));
    EXPECT_FLOAT_EQ(ui().infoBar->max(), 100.0F);
}

TEST_F(ScaleDialogTest, TypedTextIsNormalisedWhenTheBoxIsLeft)
{
    openAC();
    // The text as typed, as it stands while the box has the focus, and as it stands once Tab has
    // left it.
    struct Case
    {
        const char* typed;
        const char* whileTyping;
        const char* afterLeaving;
    };
    // A comma becomes a point while typing, but the rest waits until the box is left: #1F turns
    // into 31, 12abc keeps its leading number, abc has none and gives 0, and an emptied box shows
    // "-". A lone # stays as it is, for OK to refuse.
    const Case cases[] = {{"2,5", "2.5", "2.5"}, {"#1F", "#1F", "31"}, {"12abc", "12abc", "12"},
                          {"abc", "abc", "0"},   {"", "", "-"},        {"#", "#", "#"}};
    ASSERT_TRUE(scaling([&](QDialog* d) {
        for (const Case& c : cases) {
            typeInto(maxBox(d, 1), QString::fromLatin1(c.typed));
            // With no characters to type, Delete is what empties the box.
            if (!*c.typed)
                QTest::keyClick(maxBox(d, 1), Qt::Key_Delete);
            EXPECT_EQ(maxBox(d, 1)->text(), QString::fromLatin1(c.whileTyping)) << c.typed;
            QTest::keyClick(maxBox(d, 1), Qt::Key_Tab);
            EXPECT_EQ(maxBox(d, 1)->text(), QString::fromLatin1(c.afterLeaving)) << c.typed;
            EXPECT_EQ(minBox(d, 1)->text(), QStringLiteral("-20")) << "no mirror without bipolar";
        }
    }));
    EXPECT_TRUE(m_reporter.messages.empty());
}

TEST_F(ScaleDialogTest, BipolarDisablesLowerBoundsAndMirrorsTheUpperOne)
{
    openAC(true);
    ASSERT_TRUE(scaling([&](QDialog* d) {
        EXPECT_FALSE(minBox(d, 1)->isEnabled());
        EXPECT_FALSE(minBox(d, 3)->isEnabled());
        // The lower box is disabled but still shows the mirrored bound.
        EXPECT_EQ(minBox(d, 1)->text(), QStringLiteral("-80"));
        typeInto(maxBox(d, 1), QStringLiteral("50"));
        QTest::keyClick(maxBox(d, 1), Qt::Key_Tab);
        // Tab leaves the upper box, and only then does the lower one follow.
        EXPECT_EQ(minBox(d, 1)->text(), QStringLiteral("-50"));
        typeInto(maxBox(d, 1), QStringLiteral("2,5"));
        // The comma is read before mirroring, so 2,5 gives -2.5 below.
        QTest::keyClick(maxBox(d, 1), Qt::Key_Tab);
        EXPECT_EQ(minBox(d, 1)->text(), QStringLiteral("-2.5"));
        QTest::keyClick(d, Qt::Key_Return);
    }));
    EXPECT_FLOAT_EQ(chart().GetMin(1), -2.5F);
    EXPECT_FLOAT_EQ(chart().GetMax(1), 2.5F);
}

// Enter presses OK while the upper bound still has the focus: the mirror rule must run
// as if the box had been left, or the chart gets a lopsided scale and drops bipolar.
TEST_F(ScaleDialogTest, EnterUnderBipolarMirrorsTheBoxStillBeingEdited)
{
    // Each case has its own window and one upper bound; the lower one expected is its negative.
    struct Case
    {
        const char* typed;
        float bound;
    };
    const Case cases[] = {{"50", 50.0F}, {"2,5", 2.5F}, {"#1F", 31.0F}};
    for (const Case& c : cases) {
        openAC(true);
        ASSERT_TRUE(scaling([&](QDialog* d) {
            typeInto(maxBox(d, 1), QString::fromLatin1(c.typed));
            // Had the focus moved already, leaving the box would have mirrored it and Enter would
            // prove nothing.
            ASSERT_EQ(QApplication::focusWidget(), maxBox(d, 1));
            QTest::keyClick(maxBox(d, 1), Qt::Key_Return);
            EXPECT_FALSE(d->isVisible()) << c.typed;
        }));
        EXPECT_TRUE(m_reporter.messages.empty()) << c.typed;
        EXPECT_FLOAT_EQ(chart().GetMax(1), c.bound) << c.typed;
        EXPECT_FLOAT_EQ(chart().GetMin(1), -c.bound) << c.typed;
        EXPECT_FLOAT_EQ(slot(1).scaleMin, -c.bound) << c.typed;
        EXPECT_TRUE(chart().biPolar()) << c.typed;
        EXPECT_TRUE(ui().menus.bipolarAction->isChecked()) << c.typed;
        EXPECT_FLOAT_EQ(chart().GetMin(3), -50.0F) << "the other slot as it was";
    }
}

// A click into a box selects its whole text, so typing replaces it; a second click into
// the box that has the focus places the cursor as usual.
TEST_F(ScaleDialogTest, ClickIntoABoxSelectsItsWholeText)
{
    openAC();
    ASSERT_TRUE(scaling([&](QDialog* d) {
        // The upper box of slot 1 has the focus when the dialog opens, so it comes last; that way
        // each click really brings a new focus.
        for (QLineEdit* box : {maxBox(d, 3), minBox(d, 1), minBox(d, 3), maxBox(d, 1)}) {
            ASSERT_FALSE(box->hasFocus());
            QTest::mouseClick(box, Qt::LeftButton);
            EXPECT_EQ(box->selectedText(), box->text()) << box->objectName().toStdString();
            QTest::keyClicks(box, QStringLiteral("42"));
            EXPECT_EQ(box->text(), QStringLiteral("42")) << box->objectName().toStdString();
        }
        QTest::mouseClick(maxBox(d, 1), Qt::LeftButton);
        QTest::keyClicks(maxBox(d, 1), QStringLiteral("7"));
        // The box holds 42 from the loop. Wherever the cursor lands, the 7 is added to it and
        // makes three characters; a new selection would leave only the 7.
        EXPECT_EQ(maxBox(d, 1)->text().size(), 3) << "no new selection without a new focus";
        // Dragging over part of the text on entering keeps that part selected.
        QLineEdit* box = maxBox(d, 3);
        box->setText(QStringLiteral("12345"));
        // Finds a pixel for a character position by walking right until the cursor would land
        // there, so the drag does not depend on the font. The box width bounds the search.
        const auto xOf = [box](int position) {
            int x = 0;
            while (x < box->width() && box->cursorPositionAt(QPoint(x, 0)) < position)
                ++x;
            return QPoint(x, box->height() / 2);
        };
        const QPoint from = xOf(0);
        const QPoint to = xOf(2);
        // The press also brings the focus, so selecting everything on entry must not override the
        // drag from position 0 to 2.
        QTest::mousePress(box, Qt::LeftButton, {}, from);
        QTest::mouseMove(box, to);
        QTest::mouseRelease(box, Qt::LeftButton, {}, to);
        EXPECT_EQ(box->selectedText(), QStringLiteral("12"));
    }));
}

TEST_F(ScaleDialogTest, MKeyFillsTheObservedMaximumAndTheLowerBound)
{
    openAC();
    // Slot 1 has a real range of -3..42.5, while slot 3 is constant with both ends at 4.
    slot(1).observedMax = Value::fromDouble(42.5);
    slot(1).observedMin = Value::fromDouble(-3);
    slot(3).observedMax = Value::fromDouble(4);
    slot(3).observedMin = Value::fromDouble(4);
    ASSERT_TRUE(scaling([&](QDialog* d) {
        typeInto(maxBox(d, 1), QStringLiteral("m"));
        EXPECT_EQ(maxBox(d, 1)->text(), QStringLiteral("42.5"));
        // The capital letter works too, and the 7 typed before it is replaced. The box gets the
        // chart's -20, not the observed -3.
        typeInto(minBox(d, 1), QStringLiteral("7M"));
        EXPECT_EQ(minBox(d, 1)->text(), QStringLiteral("-20")) << "the current lower bound";
        // With both observed ends equal the box gets -8 instead of the chart's 0.
        typeInto(minBox(d, 3), QStringLiteral("m"));
        EXPECT_EQ(minBox(d, 3)->text(), QStringLiteral("-8")) << "a constant signal";
    }));
    EXPECT_FLOAT_EQ(chart().GetMax(1), 80.0F) << "cancelled";
}

TEST_F(ScaleDialogTest, SetFillsFromTheObservedRangesInBothModes)
{
    for (const bool bipolar : {true, false}) {
        openAC(bipolar);
        slot(1).observedMax = Value::fromDouble(3);
        slot(1).observedMin = Value::fromDouble(-7);
        slot(3).observedMax = Value::fromDouble(5);
        slot(3).observedMin = Value::fromDouble(5);
        ASSERT_TRUE(scaling([&](QDialog* d) {
            child<QPushButton>(d, QStringLiteral("setMinMaxButton"))->click();
            // Under bipolar the larger magnitude of -7 and 3 sets both bounds, giving -7..7;
            // otherwise the range is taken as observed, -7..3.
            EXPECT_EQ(maxBox(d, 1)->text(), bipolar ? QStringLiteral("7") : QStringLiteral("3"));
            EXPECT_EQ(minBox(d, 1)->text(), QStringLiteral("-7"));
            // The constant 5 would give equal bounds, which OK refuses, so it is widened by 0.01
            // on each side to 4.99..5.01. Bipolar needs no widening, as -5..5 is already a range.
            EXPECT_EQ(maxBox(d, 3)->text(), bipolar ? QStringLiteral("5") : QStringLiteral("5.01"));
            EXPECT_EQ(minBox(d, 3)->text(),
                      bipolar ? QStringLiteral("-5") : QStringLiteral("4.99"));
            EXPECT_TRUE(maxBox(d, 2)->text().isEmpty()) << "an empty slot is skipped";
        }));
        EXPECT_FLOAT_EQ(chart().GetMax(1), 80.0F) << "Set changes only the boxes";
    }
}

// The servers' display ranges fill the boxes of the variables that have one, symmetric
// under Bipolar; without any range the button is grayed.
TEST_F(ScaleDialogTest, ServerRangesFillTheBoxesOfTheVariablesThatHaveOne)
{
    for (const bool bipolar : {true, false}) {
        SCOPED_TRACE(bipolar ? "bipolar" : "not bipolar");
        // The window of the round before has to go before its server is replaced.
        m_window.reset();
        // Only A gets a range, -20..60; C has none, so its boxes must stay as they are.
        serve("RNG",
              {QStringLiteral("A=10"), QStringLiteral("C=30"), QStringLiteral("--info"),
               QStringLiteral("A:low=-20"), QStringLiteral("--info"), QStringLiteral("A:high=60")});
        // Calls the base class's open by name, because the text here carries the server and PID1
        // as well as the variables.
        WindowFixture::open(m_serverName + QStringLiteral(" PID1 A  C"));
        ui().bipolarBox->setChecked(bipolar);
        // The range comes from the server some time after the window opens, and the button is
        // enabled only if one is known, so the dialog has to wait for it.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return m_window->recording().itemInfo(1).high.has_value(); }, 10000));
        chart().SetMinMax(1, bipolar ? -80 : -20, 80);
        chart().SetMinMax(3, bipolar ? -50 : 0, 50);
        ASSERT_TRUE(scaling([&](QDialog* d) {
            auto* button = child<QPushButton>(d, QStringLiteral("serverRangesButton"));
            EXPECT_EQ(button->text(), QStringLiteral("Set to the servers' ranges"));
            EXPECT_EQ(helpContextId(button), 10090);
            ASSERT_TRUE(button->isEnabled());
            button->click();
            EXPECT_EQ(maxBox(d, 1)->text(), QStringLiteral("60"));
            // Of -20 and 60 the larger magnitude is 60, so bipolar gives -60..60.
            EXPECT_EQ(minBox(d, 1)->text(),
                      bipolar ? QStringLiteral("-60") : QStringLiteral("-20"));
            EXPECT_EQ(maxBox(d, 3)->text(), QStringLiteral("50")) << "no range: kept";
            QTest::keyClick(d, Qt::Key_Return);
        }));
        EXPECT_FLOAT_EQ(chart().GetMax(1), 60.0F);
        EXPECT_FLOAT_EQ(chart().GetMin(1), bipolar ? -60.0F : -20.0F);
    }
    // The same dialog in a new window without server ranges.
    m_window.reset();
    openAC();
    ASSERT_TRUE(scaling([&](QDialog* d) {
        EXPECT_FALSE(child<QPushButton>(d, QStringLiteral("serverRangesButton"))->isEnabled());
    }));
}

TEST_F(ScaleDialogTest, SlotWithoutObservedValuesKeepsItsBoxes)
{
    openAC(true);
    // The marker stands for a missing value, here at both ends of the range.
    slot(1).observedMax = Value::marker();
    slot(1).observedMin = Value::marker();
    ASSERT_TRUE(scaling([&](QDialog* d) {
        child<QPushButton>(d, QStringLiteral("setMinMaxButton"))->click();
        EXPECT_EQ(maxBox(d, 1)->text(), QStringLiteral("80"));
        typeInto(maxBox(d, 1), QStringLiteral("m"));
        // Set skips a slot without values, but the M key writes the missing value out as "-",
        // which OK then refuses.
        EXPECT_EQ(maxBox(d, 1)->text(), QStringLiteral("-"));
        QTest::keyClick(d, Qt::Key_Return);
        EXPECT_TRUE(d->isVisible()) << "no bound from a missing value";
    }));
    expectOneWarning(QStringLiteral("\"-\" is not a numeric value!"));
    EXPECT_FLOAT_EQ(chart().GetMax(1), 80.0F);
}

TEST_F(ScaleDialogTest, OkRefusesBadRangesAndKeepsTheDialogOpen)
{
    openAC();
    ASSERT_TRUE(scaling([&](QDialog* d) {
        // Equal bounds are refused as well as reversed ones. The 5 typed for slot 1 is valid and
        // serves to show later that a refused OK stores nothing, not even the good slots.
        typeInto(minBox(d, 3), QStringLiteral("10"));
        typeInto(maxBox(d, 3), QStringLiteral("10"));
        typeInto(maxBox(d, 1), QStringLiteral("5"));
        QTest::keyClick(maxBox(d, 1), Qt::Key_Return);
        EXPECT_TRUE(d->isVisible());
        expectOneWarning(QStringLiteral("Min has to be less then Max!\r10 >= 10"), d);
        // Enter was pressed in slot 1, so the focus has moved to the slot at fault.
        EXPECT_EQ(QApplication::focusWidget(), maxBox(d, 3)) << "the offending upper bound";

        typeInto(maxBox(d, 3), QStringLiteral("5"));
        QTest::keyClick(maxBox(d, 3), Qt::Key_Return);
        expectOneWarning(QStringLiteral("Min has to be less then Max!\r10 >= 5"), d);

        // Leaving the box does not change a lone #, so it is OK, clicked this time, that reports
        // it.
        typeInto(maxBox(d, 3), QStringLiteral("#"));
        QTest::keyClick(maxBox(d, 3), Qt::Key_Tab);
        child<QPushButton>(d, QStringLiteral("okButton"))->click();
        expectOneWarning(QStringLiteral("\"#\" is not a numeric value!"), d);
        EXPECT_EQ(QApplication::focusWidget(), maxBox(d, 3));

        // The emptied lower box turns into "-" when typing moves on to the upper one. The 60 is
        // valid, so both the warning and the focus concern the lower box.
        typeInto(minBox(d, 3), QString());
        QTest::keyClick(minBox(d, 3), Qt::Key_Delete);
        typeInto(maxBox(d, 3), QStringLiteral("60"));
        QTest::keyClick(maxBox(d, 3), Qt::Key_Return);
        expectOneWarning(QStringLiteral("\"-\" is not a numeric value!"), d);
        EXPECT_EQ(QApplication::focusWidget(), minBox(d, 3));
        EXPECT_TRUE(d->isVisible());
    }));
    EXPECT_NE(m_window->state().dialogResult, 1);
    // Slot 1 still has 80 although its box held a valid 5.
    EXPECT_FLOAT_EQ(chart().GetMax(1), 80.0F) << "nothing stored from a refused OK";
    EXPECT_FLOAT_EQ(chart().GetMax(3), 50.0F);
    EXPECT_FLOAT_EQ(slot(1).scaleMax, 80.0F);
}

TEST_F(ScaleDialogTest, DynamicBoxActsAtOnceAndSurvivesCancel)
{
    openAC();
    ASSERT_FALSE(slot(3).dynamicScale);
    ASSERT_TRUE(scaling([&](QDialog* d) {
        QCheckBox* dynamic = child<QCheckBox>(d, QStringLiteral("dynMinMaxBoxes3"));
        dynamic->click();
        EXPECT_TRUE(slot(3).dynamicScale) << "before OK";
        // A bound typed in the same dialog, to show that Escape drops it while the check box keeps
        // its effect.
        typeInto(maxBox(d, 1), QStringLiteral("1000"));
        QTest::keyClick(d, Qt::Key_Escape);
    }));
    EXPECT_TRUE(slot(3).dynamicScale);
    EXPECT_FLOAT_EQ(chart().GetMax(1), 80.0F);

    // A new dialog shows the slot's setting, and clicking again takes it back without OK.
    ASSERT_TRUE(scaling([&](QDialog* d) {
        EXPECT_TRUE(child<QCheckBox>(d, QStringLiteral("dynMinMaxBoxes3"))->isChecked());
        child<QCheckBox>(d, QStringLiteral("dynMinMaxBoxes3"))->click();
    }));
    EXPECT_FALSE(slot(3).dynamicScale);
}

TEST_F(ScaleDialogTest, OpensOverTheChartAreaAndCarriesHelpContexts)
{
    openAC();
    QWidget* client = ui().client;
    const QRect outer = m_window->frameGeometry();
    // The right and bottom edges of the window less the size of the client give the client's top
    // left corner; adding the info panel's width and the top panel's height gives the corner where
    // the chart begins. left() + width() is used because QRect::right() is one pixel less.
    const QPoint corner(outer.left() + outer.width() - client->width() + ui().infoPanel->width(),
                        outer.top() + outer.height() - client->height() + ui().topPanel->height());
    // Kept outside the driver so that it can be checked after the dialog is done; it stays 0 if no
    // F1 arrives.
    int f1Target = 0;
    ASSERT_TRUE(scaling([&](QDialog* d) {
        EXPECT_EQ(d->frameGeometry().topLeft(), corner);
        EXPECT_EQ(helpContextId(d), 10200);
        EXPECT_EQ(helpContextId(child<QPushButton>(d, QStringLiteral("setMinMaxButton"))), 10201);
        auto* help = child<QPushButton>(d, QStringLiteral("helpButton"));
        EXPECT_EQ(help->text(), QStringLiteral("&Help"));
        EXPECT_EQ(child<QPushButton>(d, QStringLiteral("cancelButton"))->text(),
                  QStringLiteral("Cancel"));
        EXPECT_TRUE(isTaggedCancel(child<QPushButton>(d, QStringLiteral("cancelButton"))));
        EXPECT_TRUE(child<QPushButton>(d, QStringLiteral("okButton"))->isDefault());
        help->setFocus();
        // The spy has to exist before the click, or it would miss the key.
        test::KeySpy spy(Qt::Key_F1);
        help->click();
        // Lets a key event that the click has only posted be delivered while the spy is still
        // listening.
        QCoreApplication::processEvents();
        // The context is read here, while the receiving widget still exists.
        if (spy.receiver)
            f1Target = helpContextId(spy.receiver);
        EXPECT_TRUE(d->isVisible()) << "Help leaves the dialog open";
    }));
    EXPECT_EQ(f1Target, 10200) << "F1 arrives where the help topic is the dialog's";
}

} // namespace
} // namespace orvant
