/*
 * Drives the BarGraph widget through its setters, restore, save and resizing, then checks the
 * stored properties, the propertyChanged keys, the geometry in twips and the painted pixels. Call
 * order matters throughout: each limit setter is checked against the other limit, and one drawing
 * with a non-zero value hides the zero line for good. Tests therefore build a new widget for each
 * case where earlier calls would affect the outcome. The last two tests use ShownBar, which places
 * a bar in a real window to see what partial repainting leaves on screen.
 */
#include "core/twips.h"
#include "controls/bargraph/bar_graph.h"

#include <QCoreApplication>
#include <QEvent>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace orvant {
namespace {

// The low byte is red and the high one blue, the reverse of the usual RGB order; the painting
// tests compare these with Qt::blue and Qt::red.
constexpr OleColor kBlue = 0xFF0000;
constexpr OleColor kRed = 0x0000FF;

class BarGraphTest : public testing::Test
{
protected:
    BarGraphTest()
    {
        // Connected after the bar is constructed, so the list holds only the effects of calls made
        // by a test.
        QObject::connect(&bar, &BarGraph::propertyChanged,
                         [this](const QString& key) { notified << key; });
    }

    // A shown widget without border, so its client area is the given pixel size.
    void showBorderless(int w, int h)
    {
        bar.setBorderStyle(BarGraph::kBorderNone);
        bar.resize(w, h);
        bar.show();
        // Drops the key sent by the border change above, so that a test sees its own notifications
        // only.
        notified.clear();
    }

    BarGraph bar;
    // Keys in the order they were sent, with repeats kept.
    QStringList notified;
};

TEST_F(BarGraphTest, CreatedWithBlueBarAndDefaults)
{
    EXPECT_EQ(bar.fillColor(), kBlue);
    EXPECT_EQ(bar.min(), 0.0f);
    EXPECT_EQ(bar.max(), 100.0f);
    EXPECT_EQ(bar.value(), 100.0f);
    EXPECT_EQ(bar.alignment(), 1);
    EXPECT_EQ(bar.borderStyle(), BarGraph::kBorderSingle);
    // The default value 100 would hide the line if it were drawn, so a visible line shows that
    // construction has not drawn yet.
    EXPECT_TRUE(bar.geometryTwips().zeroLine.visible);
}

// Limits are checked against the other limit's current value, so the order of the calls
// decides whether a move to a disjoint range succeeds.
TEST_F(BarGraphTest, LimitSettersKeepMinNotAboveMax)
{
    struct Call
    {
        bool isMin;
        float v;
    };
    struct Case
    {
        std::string name;
        std::vector<Call> calls;
        float min;
        float max;
        QStringList keys;
    };
    // In the case that loses Min, 200 is refused because Max is still 100, then Max becomes 300,
    // leaving 0..300. Refused calls send no key. Setting Max to the 100 it already holds does send
    // one, so an unchanged value still notifies.
    const std::vector<Case> cases = {
        {"Min above Max is ignored", {{true, 120}}, 0, 100, {}},
        {"Max below Min is ignored", {{true, 50}, {false, 40}}, 50, 100, {"Min"}},
        {"Max equal to Min is accepted", {{true, 100}, {false, 100}}, 100, 100, {"Min", "Max"}},
        {"range above: Max first", {{false, 300}, {true, 200}}, 200, 300, {"Max", "Min"}},
        {"range above: Min first loses Min", {{true, 200}, {false, 300}}, 0, 300, {"Max"}},
        {"range below: Min first", {{true, -300}, {false, -200}}, -300, -200, {"Min", "Max"}},
        {"range below: Max first loses Max", {{false, -200}, {true, -300}}, -300, 100, {"Min"}},
    };
    for (const Case& c : cases) {
        BarGraph b;
        QStringList keys;
        QObject::connect(&b, &BarGraph::propertyChanged, [&](const QString& k) { keys << k; });
        for (const Call& call : c.calls)
            call.isMin ? b.setMin(call.v) : b.setMax(call.v);
        EXPECT_EQ(b.min(), c.min) << c.name;
        EXPECT_EQ(b.max(), c.max) << c.name;
        EXPECT_EQ(keys, c.keys) << c.name;
    }
}

TEST_F(BarGraphTest, SetLimitsMovesToAnyRangeInOneStep)
{
    // The pair is checked as a whole, so 200..300 is accepted even though 200 lies above the
    // current Max of 100.
    struct Case
    {
        const char* name;
        float min, max;
        float expectMin, expectMax;
    };
    const Case cases[] = {
        {"wholly above", 200, 300, 200, 300},
        {"wholly below", -300, -200, -300, -200},
        {"equal limits", 7, 7, 7, 7},
        {"reversed pair is ignored", 50, 10, 0, 100},
    };
    for (const Case& c : cases) {
        BarGraph b;
        b.resize(20, 100);
        b.setLimits(c.min, c.max);
        EXPECT_EQ(b.min(), c.expectMin) << c.name;
        EXPECT_EQ(b.max(), c.expectMax) << c.name;
        if (c.min <= c.max) {
            // A geometry left over from a state with only one limit moved would have another span,
            // for example 300 for 0..300 instead of 100 for 200..300.
            EXPECT_EQ(b.geometryTwips().span, BarSpan(c.min, c.max)) << c.name << ": drawn once";
        }
    }
}

TEST_F(BarGraphTest, EqualLimitsFromSettersGiveUnitSpan)
{
    // Allowed because a Min equal to the current Max, 100 by default, is not above it.
    bar.setMin(100);
    bar.setMax(100);
    EXPECT_EQ(bar.geometryTwips().span, 1.0f);
}

TEST_F(BarGraphTest, SettersNotifyTheirKey)
{
    struct Case
    {
        std::function<void(BarGraph&)> set;
        QStringList keys;
    };
    // The cases run on one widget, and the checks after the loop read the state they leave
    // together. Border style 3 is refused without a key, so the style stays 0. The value -1e6 is
    // stored as given although it lies below Min, since clamping happens only in the geometry.
    const std::vector<Case> cases = {
        {[](BarGraph& b) { b.setFillColor(kRed); }, {"FillColor"}},
        {[](BarGraph& b) { b.setValue(-1e6f); }, {"Value"}},
        {[](BarGraph& b) { b.setAlignment(0); }, {"Alignment"}},
        {[](BarGraph& b) { b.setBorderStyle(0); }, {"BorderStyle"}},
        {[](BarGraph& b) { b.setBorderStyle(3); }, {}},
    };
    for (const Case& c : cases) {
        notified.clear();
        c.set(bar);
        EXPECT_EQ(notified, c.keys);
    }
    EXPECT_EQ(bar.fillColor(), kRed);
    EXPECT_EQ(bar.value(), -1e6f);
    EXPECT_EQ(bar.alignment(), 0);
    EXPECT_EQ(bar.borderStyle(), 0);
}

TEST_F(BarGraphTest, ResizeRedrawsInTwips)
{
    showBorderless(40, 200);
    bar.setMin(-100);
    bar.setValue(50);
    const double dpi = bar.logicalDpiY();
    // With -100..100 a value of 50 covers 50 / 200 of the height, a quarter. At 96 dpi a pixel is
    // 15 twips, so 200 pixels are 3000 twips and the bar is 750 high.
    EXPECT_DOUBLE_EQ(bar.geometryTwips().bar.height, pixelsToTwips(200, dpi) / 4);
    bar.resize(40, 400);
    EXPECT_DOUBLE_EQ(bar.geometryTwips().bar.height, pixelsToTwips(400, dpi) / 4);
    EXPECT_DOUBLE_EQ(bar.geometryTwips().bar.width, pixelsToTwips(40, bar.logicalDpiX()));
}

TEST_F(BarGraphTest, SingleBorderNarrowsTheClientArea)
{
    bar.resize(42, 202);
    bar.show();
    // The border takes one pixel on each side, which leaves 40 of the 42. A vertical bar is as
    // wide as the client area, so its width shows the change.
    EXPECT_DOUBLE_EQ(bar.geometryTwips().bar.width, pixelsToTwips(40, bar.logicalDpiX()));
    bar.setBorderStyle(BarGraph::kBorderNone);
    EXPECT_DOUBLE_EQ(bar.geometryTwips().bar.width, pixelsToTwips(42, bar.logicalDpiX()));
}

TEST_F(BarGraphTest, ZeroLineNeverReturnsOnceHidden)
{
    // Must come before setMin, which redraws: with the default value 100 still in place that
    // drawing would hide the line.
    bar.setValue(0);
    bar.setMin(-100);
    EXPECT_TRUE(bar.geometryTwips().zeroLine.visible);
    bar.setValue(5);
    EXPECT_FALSE(bar.geometryTwips().zeroLine.visible);
    bar.setValue(0);
    // Forces another drawing with value 0, to show that neither the value nor a new alignment
    // brings the line back.
    bar.setAlignment(0);
    EXPECT_FALSE(bar.geometryTwips().zeroLine.visible);

    BarGraph fresh;
    fresh.setMin(-100); // draws the default value 100
    fresh.setValue(0);
    EXPECT_FALSE(fresh.geometryTwips().zeroLine.visible);
}

TEST_F(BarGraphTest, RestoreFromEmptyStoreGivesDefaults)
{
    bar.setMin(-5);
    bar.setAlignment(0);
    bar.setBorderStyle(0);
    bar.restore(PropertyBag());
    // A missing colour is restored as 0, not as the blue a new widget starts with.
    EXPECT_EQ(bar.fillColor(), 0u);
    EXPECT_EQ(bar.min(), 0.0f);
    EXPECT_EQ(bar.max(), 100.0f);
    EXPECT_EQ(bar.value(), 100.0f);
    EXPECT_EQ(bar.alignment(), 1);
    EXPECT_EQ(bar.borderStyle(), 1);
    PropertyBag saved;
    bar.save(saved);
    // A property equal to what an empty bag restores is not written, so saving straight after such
    // a restore must add nothing.
    EXPECT_TRUE(saved.isEmpty()) << saved.keys().join(',').toStdString();
}

TEST_F(BarGraphTest, RestoreStoresLimitsWithoutSetterChecks)
{
    PropertyBag bag;
    // The spelling differs in case from the saved keys Min, Max and FillColor, and the values must
    // be found all the same. A Min of 50 above a Max of 10 is kept, although the setters would
    // refuse it.
    bag.setValue("min", 50.0f);
    bag.setValue("MAX", 10.0f);
    bag.setValue("fillcolor", qint32(kSysWindowBackground)); // written signed
    notified.clear();
    bar.restore(bag);
    EXPECT_EQ(bar.min(), 50.0f);
    EXPECT_EQ(bar.max(), 10.0f);
    EXPECT_EQ(bar.fillColor(), kSysWindowBackground);
    // Restoring the limits sends no key; the colour is the only property here that does.
    EXPECT_EQ(notified, QStringList{"FillColor"});
    // NaN is not equal to itself, so this comparison fails if the width is NaN.
    EXPECT_EQ(bar.geometryTwips().bar.width, bar.geometryTwips().bar.width) << "not NaN";
}

TEST_F(BarGraphTest, SaveWritesChangedKeysInOrderAndRestores)
{
    bar.setMax(20);
    bar.setMin(10);
    bar.setValue(15);
    bar.setAlignment(0);
    bar.setBorderStyle(0);
    PropertyBag bag;
    bar.save(bag);
    // The order is fixed and does not follow the setter calls above. FillColor appears although no
    // call touched it, because blue differs from the 0 that a missing key restores.
    EXPECT_EQ(bag.keys(),
              (QStringList{"FillColor", "Min", "Max", "Value", "Alignment", "BorderStyle"}));

    BarGraph copy;
    copy.resize(bar.size());
    copy.restore(bag);
    EXPECT_EQ(copy.fillColor(), kBlue);
    EXPECT_EQ(copy.min(), 10.0f);
    EXPECT_EQ(copy.max(), 20.0f);
    EXPECT_EQ(copy.value(), 15.0f);
    EXPECT_EQ(copy.alignment(), 0);
    EXPECT_EQ(copy.borderStyle(), 0);
    // Value 15 lies halfway between 10 and 20, so the horizontal bar takes half of the client
    // width.
    EXPECT_DOUBLE_EQ(copy.geometryTwips().bar.width,
                     pixelsToTwips(copy.contentsRect().width(), copy.logicalDpiX()) / 2);
}

TEST_F(BarGraphTest, InitialiseResetsScaleWithoutDrawing)
{
    bar.setValue(0);
    bar.setMin(-50);
    bar.setAlignment(0);
    // With -50..100 and value 0 the horizontal bar starts at the zero line, a third of the way
    // across. Drawing the reset scale would move it to 0 and hide the zero line, so the two
    // geometry checks at the end fail if initialise draws.
    const BarGeometry before = bar.geometryTwips();
    bar.initialise();
    EXPECT_EQ(bar.min(), 0.0f);
    EXPECT_EQ(bar.max(), 100.0f);
    EXPECT_EQ(bar.value(), 100.0f);
    EXPECT_EQ(bar.alignment(), 1);
    EXPECT_TRUE(bar.geometryTwips().zeroLine.visible);
    EXPECT_EQ(bar.geometryTwips().bar.left, before.bar.left);
}

// Converts both edges and subtracts, because converting the width or height by itself could round
// to one pixel more or less than the edges do.
QRect pixelRect(const BarRect& r, double dpiX, double dpiY)
{
    const int left = twipsToPixels(r.left, dpiX);
    const int top = twipsToPixels(r.top, dpiY);
    return QRect(left, top, twipsToPixels(r.left + r.width, dpiX) - left,
                 twipsToPixels(r.top + r.height, dpiY) - top);
}

// The bar is painted in its fill colour where the geometry puts it, and nowhere else.
TEST_F(BarGraphTest, PaintsBarWhereGeometryPutsIt)
{
    struct Case
    {
        std::string name;
        float min;
        float max;
        float value;
        int alignment;
        QSize size;
    };
    const std::vector<Case> cases = {
        {"vertical positive", -100, 100, 50, 1, {40, 200}},
        {"vertical negative", -100, 100, -50, 1, {40, 200}},
        {"horizontal negative", -100, 100, -50, 0, {200, 40}},
        {"horizontal positive limits", 10, 20, 15, 0, {200, 40}},
        {"vertical positive limits", 10, 20, 17.5f, 1, {40, 200}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BarGraph b;
        b.setBorderStyle(BarGraph::kBorderNone);
        b.resize(c.size);
        b.show();
        b.setMax(c.max);
        b.setMin(c.min);
        // No case has a shown value of 0, so the zero line is hidden and the bar alone carries the
        // fill colour.
        b.setValue(c.value);
        b.setAlignment(c.alignment);
        b.setFillColor(kRed);
        QImage image(c.size, QImage::Format_RGB32);
        b.render(&image);

        const QRect inside = pixelRect(b.geometryTwips().bar, b.logicalDpiX(), b.logicalDpiY());
        // With an empty rectangle the loop below would expect background everywhere and pass for a
        // bar that is not painted at all.
        ASSERT_FALSE(inside.isEmpty());
        const QColor background = b.palette().color(QPalette::Base);
        for (int y = 0; y < c.size.height(); ++y)
            for (int x = 0; x < c.size.width(); ++x) {
                const QPoint p(x, y);
                const QColor want = inside.contains(p) ? QColor(Qt::red) : background;
                // Stops at the first wrong pixel instead of reporting up to 8000 of them.
                ASSERT_EQ(image.pixelColor(p), want) << x << "," << y;
            }
    }
}

// A highlight frames the whole widget, over the bar, in a band of its own width; without
// one the edges are the bar's and the background's again.
TEST_F(BarGraphTest, HighlightFramesTheWidgetEdgeToEdge)
{
    const QSize size(40, 120);
    showBorderless(size.width(), size.height());
    bar.setMin(0);
    bar.setMax(100);
    // Fills the whole client area with red, so the frame has to cover bar pixels on all four
    // sides.
    bar.setValue(100);
    bar.setFillColor(kRed);
    const QColor orange(0xFF, 0x80, 0x00);
    const int w = BarGraph::kHighlightWidth;
    const auto paint = [&] {
        QImage image(size, QImage::Format_RGB32);
        bar.render(&image);
        return image;
    };
    const QImage plain = paint();
    bar.setHighlight(orange);
    const QImage framed = paint();
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x) {
            const bool edge = x < w || y < w || x >= size.width() - w || y >= size.height() - w;
            // Inside the band each pixel must equal the plain picture, so the highlight may
            // neither shrink nor shift the bar.
            ASSERT_EQ(framed.pixelColor(x, y), edge ? orange : plain.pixelColor(x, y))
                << x << "," << y;
        }
    bar.setHighlight(std::nullopt);
    EXPECT_EQ(paint(), plain);
}

TEST_F(BarGraphTest, PaintsZeroLineInFillColourUntilHidden)
{
    bar.setValue(0); // before the first resize, which would draw the default 100
    bar.setMin(-100);
    showBorderless(40, 200);
    QImage image(bar.size(), QImage::Format_RGB32);
    bar.render(&image);
    const int y0 = twipsToPixels(bar.geometryTwips().zeroLine.y1, bar.logicalDpiY());
    // Zero is the middle of -100..100, hence pixel row 100 of 200. The bar itself has no height at
    // value 0, so colour in this row can come only from the zero line.
    EXPECT_EQ(y0, 100);
    EXPECT_EQ(image.pixelColor(20, y0), QColor(Qt::blue));
    EXPECT_EQ(image.pixelColor(20, y0 - 10), bar.palette().color(QPalette::Base));

    // One drawing with a non-zero value is enough to hide the line, and going back to 0 does not
    // restore it.
    bar.setValue(1);
    bar.setValue(0);
    bar.render(&image);
    EXPECT_EQ(image.pixelColor(20, y0), bar.palette().color(QPalette::Base));
}

// A bar in a shown window repaints only the strip a new value changes. What the window's
// backing store then holds must be what painting the whole bar gives, through every kind
// of change: growing, shrinking, crossing zero, the zero line going, either alignment.
class ShownBar : public QObject
{
public:
    ShownBar()
    {
        window.resize(200, 260);
        // The window is the parent and deletes the bar, so the plain pointer must not be deleted
        // here.
        bar = new BarGraph(&window);
        bar->move(17, 9);
        bar->resize(41, 203);
        bar->installEventFilter(this);
        window.show();
        settle();
    }
    // Showing and updating only queue work, and handling one event can post another, so the queue
    // is run several times before anything is compared or counted.
    void settle()
    {
        for (int pass = 0; pass < 3; ++pass)
            QCoreApplication::processEvents();
    }
    // Reads the bar's area from the screen without asking the bar to paint, so pixels that a
    // partial repaint failed to refresh stay visible. Both pictures are converted to one format,
    // because images of different formats do not compare equal.
    QImage shown() const
    {
        return window.screen()
            ->grabWindow(window.winId(), bar->x(), bar->y(), bar->width(), bar->height())
            .toImage()
            .convertToFormat(QImage::Format_RGB32);
    }
    // Makes the bar paint itself completely into a new picture. This sends a paint event of its
    // own, which the filter below counts too, so it must not be mixed with checks of paints.
    QImage painted() const { return bar->grab().toImage().convertToFormat(QImage::Format_RGB32); }
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        // False passes the event on; true would swallow the paint and leave the bar undrawn.
        return false;
    }

    QWidget window;
    BarGraph* bar = nullptr;
    int paints = 0;
};

TEST(BarGraphShown, RepaintingAStripLeavesWhatAWholePaintGives)
{
    struct Step
    {
        int alignment;
        float min;
        float max;
        float value;
    };
    // Each step starts from the pixels the previous one left, so the order matters: 20 to 35
    // grows, 35 to 5 shrinks, 5 to -30 crosses zero. The values 120 and -4 lie outside 0..100 and
    // are drawn at the limits.
    const Step steps[] = {
        {1, -50, 50, 0},  {1, -50, 50, 20}, {1, -50, 50, 35}, {1, -50, 50, 5},
        {1, -50, 50, -30}, {1, -50, 50, 49}, {1, 0, 100, 120}, {1, 0, 100, -4},
        {0, -50, 50, 10}, {0, -50, 50, -45}, {0, -50, 50, 30}, {1, 0, 100, 60},
    };
    ShownBar shown;
    for (const Step& step : steps) {
        SCOPED_TRACE(testing::Message() << step.alignment << ' ' << step.value);
        shown.bar->setAlignment(step.alignment);
        shown.bar->setLimits(step.min, step.max);
        shown.bar->setValue(step.value);
        // The three setters above run before any event is handled, so their areas to repaint are
        // still pending together at this point.
        shown.settle();
        EXPECT_TRUE(shown.shown() == shown.painted());
    }
}

TEST(BarGraphShown, AValueThatKeepsTheBarsPixelsPaintsNothing)
{
    ShownBar shown;
    shown.bar->setLimits(0, 100);
    shown.bar->setValue(40);
    shown.settle();
    // Discards the paints caused by showing the window and by the set-up calls.
    shown.paints = 0;
    // On about 200 pixels for 0..100 this step is worth some 0.0002 of a pixel, so the bar's edge
    // stays in the same row.
    shown.bar->setValue(40.0001f);
    shown.settle();
    EXPECT_EQ(shown.paints, 0);
    shown.bar->setValue(70);
    shown.settle();
    // The second change shows that the counter works, so the zero above is not merely a filter
    // that sees nothing.
    EXPECT_EQ(shown.paints, 1);
}

} // namespace
} // namespace orvant
