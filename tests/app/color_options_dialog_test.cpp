/*
 * Drives the colour options dialog through the real main window and checks what it shows, previews
 * and stores. Each test opens the window on some items, then passes `colors` a driver that runs
 * inside the dialog's modal loop, where it can click swatches, answer the nested colour selection
 * and press keys. Checks in the driver see the state before the dialog closes; checks after
 * `colors` see what OK or cancelling left in the display options and the chart. Index 0 means the
 * background, 1 and up the variables' lines.
 */
#include "app/dialogs/dialog_conventions.h"
#include "app/widgets/color_example.h"
#include "app/widgets/color_sample.h"
#include "app/widgets/color_swatch.h"
#include "controls/bargraph/bar_graph.h"
#include "controls/common/ole_color.h"
#include "tests/app/config_dialog_fixture.h"

#include <QColorDialog>
#include <QGroupBox>
#include <QLabel>

namespace orvant {
namespace {

constexpr OleColor kTeal = oleRgb(0x00, 0x80, 0x80);
// The three channels differ, so a red and blue swap anywhere between dialog, state and chart would
// change the value and fail a comparison.
constexpr OleColor kNavy = oleRgb(0x10, 0x20, 0x70);

class ColorOptionsDialogTest : public test::ConfigDialogTest
{
protected:
    // False means that no modal dialog opened and the driver never ran, so callers assert the
    // result; otherwise a test could pass without having checked anything.
    bool colors(const std::function<void(QDialog*)>& driver)
    {
        return runCommand(ui().menus.colorsAction, driver);
    }

    static ColorSwatch* swatch(QDialog* d, int i)
    {
        return child<ColorSwatch>(d, i ? QStringLiteral("colorLabels%1").arg(i)
                                       : QStringLiteral("backColorLabel"));
    }
    static ColorExample* example(QDialog* d)
    {
        return child<ColorExample>(d, QStringLiteral("colExample"));
    }

    // Clicks a swatch and answers the colour selection with `chosen`, or cancels it.
    // Returns the colour the selection opened on.
    static QColor pick(QDialog* d, int i, std::optional<QColor> chosen)
    {
        // Stays an invalid colour when no colour selection turns up, so a caller comparing it with
        // the expected start colour fails.
        QColor initial;
        // Has to be queued before the click below, because the click stays inside the selection's
        // own loop until the selection closes. That also keeps the captured locals alive while the
        // driver runs.
        whenModal([&](QDialog* selection) {
            EXPECT_TRUE(qobject_cast<QColorDialog*>(selection));
            if (auto* colors = qobject_cast<QColorDialog*>(selection)) {
                initial = colors->currentColor();
                // Without a colour the selection is left open here, and `whenModal` rejects it
                // afterwards, which is the cancel case.
                if (chosen) {
                    colors->setCurrentColor(*chosen);
                    colors->accept();
                }
            }
        });
        QTest::mouseClick(swatch(d, i), Qt::LeftButton);
        return initial;
    }
};

TEST_F(ColorOptionsDialogTest, OpensOnTheCurrentColoursAndNames)
{
    MainWindow& w = open(QStringLiteral("A  C"));
    // The label for this slot must still read C: the dialog leaves out the part up to the dot.
    // Slot 2 has no name because of the double space in the item words.
    w.state().slot(3).itemName = QStringLiteral("PID1.C");
    ASSERT_TRUE(colors([&](QDialog* d) {
        EXPECT_EQ(d->windowTitle(), QStringLiteral("Options - Colors"));
        EXPECT_EQ(child<QLabel>(d, QStringLiteral("varNameLabels1"))->text(), QStringLiteral("A"));
        EXPECT_TRUE(child<QLabel>(d, QStringLiteral("varNameLabels2"))->text().isEmpty());
        EXPECT_EQ(child<QLabel>(d, QStringLiteral("varNameLabels3"))->text(), QStringLiteral("C"));
        for (int i = 1; i <= kVariableCount; ++i) {
            EXPECT_EQ(swatch(d, i)->color(), w.displayOptions().lineColor(i)) << i;
            EXPECT_EQ(example(d)->lineColor(i), w.displayOptions().lineColor(i)) << i;
        }
        EXPECT_EQ(swatch(d, 0)->color(), w.displayOptions().backColor());
        EXPECT_EQ(example(d)->backColor(), w.displayOptions().backColor());
        QStringList frames;
        for (const QGroupBox* f : d->findChildren<QGroupBox*>())
            frames << f->title();
        for (const char* caption : {"Variable", "Color", "Background Color:", "Example"})
            EXPECT_TRUE(frames.contains(QLatin1String(caption))) << caption;
        EXPECT_EQ(helpContextId(d), 10400);
        EXPECT_EQ(helpContextId(child<QPushButton>(d, QStringLiteral("helpButton"))), 10400);
    }));
}

TEST_F(ColorOptionsDialogTest, ChosenColoursPreviewAndReachTheChartOnOk)
{
    MainWindow& w = open(QStringLiteral("A B"));
    const OleColor before = w.displayOptions().lineColor(1);
    ASSERT_TRUE(colors([&](QDialog* d) {
        EXPECT_EQ(pick(d, 1, toQColor(kTeal)), toQColor(before)) << "opens on the swatch's colour";
        EXPECT_EQ(pick(d, 0, toQColor(kNavy)), toQColor(w.displayOptions().backColor()));
        EXPECT_EQ(swatch(d, 1)->color(), kTeal);
        EXPECT_EQ(example(d)->lineColor(1), kTeal) << "previewed before OK";
        EXPECT_EQ(example(d)->backColor(), kNavy);
        EXPECT_EQ(chart().lineColor(1), before) << "nothing applied yet";
        // A swatch of a slot without a variable changes and is stored like the others.
        pick(d, 5, QColor(0x11, 0x22, 0x33));
        // Enter must come inside the driver: a dialog still open when the driver returns is
        // rejected, and the result would not be 1.
        QTest::keyClick(d, Qt::Key_Return);
        EXPECT_FALSE(d->isVisible());
    }));
    EXPECT_EQ(w.state().dialogResult, 1);
    EXPECT_EQ(w.displayOptions().lineColor(1), kTeal);
    // The picked colour has red 0x11, green 0x22 and blue 0x33; with red lowest that is 0x11 +
    // 0x2200 + 0x330000 = 0x332211.
    EXPECT_EQ(w.displayOptions().lineColor(5), 0x332211U) << "red in the low byte";
    EXPECT_EQ(w.displayOptions().backColor(), kNavy);
    EXPECT_EQ(chart().lineColor(1), kTeal);
    EXPECT_EQ(chart().backColor(), kNavy);
    EXPECT_EQ(ui().lineSamples[1]->color(), toQColor(kTeal));
    EXPECT_EQ(ui().infoBar->fillColor(), kTeal) << "variable 1 is the selected one";
}

TEST_F(ColorOptionsDialogTest, CancellingKeepsSwatchesAndChart)
{
    MainWindow& w = open(QStringLiteral("A"));
    const OleColor line = w.displayOptions().lineColor(1);
    const OleColor back = w.displayOptions().backColor();
    ASSERT_TRUE(colors([&](QDialog* d) {
        pick(d, 1, std::nullopt); // the colour selection cancelled
        EXPECT_EQ(swatch(d, 1)->color(), line);
        EXPECT_EQ(example(d)->lineColor(1), line);
        // This colour is accepted in the selection, so only the Escape on the options dialog can
        // keep it from the state and the chart.
        pick(d, 0, toQColor(kNavy));
        QTest::keyClick(d, Qt::Key_Escape);
    }));
    EXPECT_EQ(w.state().dialogResult, -1);
    EXPECT_EQ(w.displayOptions().backColor(), back);
    EXPECT_EQ(chart().backColor(), back);
    EXPECT_EQ(chart().lineColor(1), line);
}

// The swatch with the focus is the one the user is choosing for: it must show the focus,
// and show the chosen colour as it is, on light and dark colours alike.
TEST_F(ColorOptionsDialogTest, FocusedSwatchShowsItsFocusWithoutTintingTheColour)
{
    open(QStringLiteral("A"));
    const QColor chosen[] = {toQColor(kTeal), toQColor(kNavy), QColor(0xF0, 0xF0, 0xF0),
                             QColor(0xFF, 0xFF, 0x00), QColor(0, 0, 0)};
    ASSERT_TRUE(colors([&](QDialog* d) {
        ColorSwatch* s = swatch(d, 2);
        for (const QColor& colour : chosen) {
            pick(d, 2, colour);
            ASSERT_EQ(toQColor(s->color()), colour);
            QApplication::setActiveWindow(d); // back from the colour selection
            s->setFocus(Qt::TabFocusReason);
            ASSERT_TRUE(s->hasFocus());
            const QImage focused = s->grab().toImage();
            s->clearFocus();
            const QImage plain = s->grab().toImage();
            const QPoint centre = focused.rect().center();
            EXPECT_EQ(focused.pixelColor(centre), colour) << colour.name().toStdString();
            EXPECT_EQ(plain.pixelColor(centre), colour) << colour.name().toStdString();
            // The focus shows, only near the edge: everything inside stays the colour.
            int changed = 0;
            // Four pixels are left free on each side. In a 40 by 20 image the inner area runs from
            // (4, 4) to (35, 15), so a change at x = 3 passes and one at (4, 10) fails.
            const QRect inner = focused.rect().adjusted(4, 4, -4, -4);
            for (int y = 0; y < focused.height(); ++y)
                for (int x = 0; x < focused.width(); ++x) {
                    if (focused.pixel(x, y) == plain.pixel(x, y))
                        continue;
                    ++changed;
                    EXPECT_FALSE(inner.contains(x, y)) << x << "," << y;
                }
            EXPECT_GT(changed, 10) << "the focus is visible on " << colour.name().toStdString();
        }
    }));
}

TEST_F(ColorOptionsDialogTest, OkWithoutChangesRefreshesTheChartAllTheSame)
{
    MainWindow& w = open(QStringLiteral("A"));
    // Only the chart is changed, so it can match the state again only if OK pushes the colours
    // even when none was picked.
    chart().setBackColor(kTeal); // out of step with the state
    ASSERT_TRUE(colors([&](QDialog* d) { QTest::keyClick(d, Qt::Key_Return); }));
    EXPECT_EQ(chart().backColor(), w.displayOptions().backColor());
}

} // namespace
} // namespace orvant
