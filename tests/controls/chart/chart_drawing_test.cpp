/*
 * Checks the pixels a LumoChart draws, both in the image it keeps of its curves (curveImage()) and
 * in a full render() into a QImage. The tests feed a chart known samples, work out with pixelX and
 * pixelY where a position and a value must land, and compare exact colours there with the line,
 * axis or background colour. Others compare whole images: a much redrawn chart against a fresh
 * one, a whole paint against a partial one. The last two tests cover the colours of axes, labels
 * and ink on light and dark backgrounds.
 */
#include "chart_test_support.h"
#include "core/twips.h"

#include <QPainter>
#include <cmath>
#include <gtest/gtest.h>

namespace orvant::test {
namespace {

// 6600 x 4320 twips at 96 dpi: limits -100..100 put value v at y = 240 + (100 - v) * 19.2
// twips, and position p at x = 600 + p * 29.025 twips.
int pixelX(int position)
{
    // The sum is rounded to whole twips before the conversion to pixels, at 15 twips a pixel.
    // Position 200 gives 6405 twips, pixel 427; position 100 gives 3502.5, a tie that goes to the
    // even 3502. Neighbouring positions lie 1.935 pixels apart, so there is hardly more than one
    // free column between them.
    return twipsToPixels(roundHalfEven(600 + position * 29.025), 96);
}
int pixelY(double v)
{
    // Value 0 gives 2160 twips, row 144; the limits 100 and -100 give rows 16 and 272. Larger
    // values lie higher up, at smaller y.
    return twipsToPixels(roundHalfEven(240 + (100 - v) * 19.2), 96);
}

// Takes no palette, which is enough for the line colours; the default background 0x8000000F is a
// system colour and is looked up with the chart's palette instead.
QColor colourOf(OleColor c)
{
    return toQColor(c);
}

// Feeds the same six values `calls` times. Samples enter at position 200 and scroll left, so 200
// calls fill the chart with level lines, while 3 calls fill only positions 198 to 200 and leave
// the rest empty.
void fillWith(LumoChart& chart, const std::array<double, 6>& values, int calls = 200)
{
    for (int k = 0; k < calls; ++k)
        chart.SetNewValues(num(values[0]), num(values[1]), num(values[2]), num(values[3]),
                           num(values[4]), num(values[5]));
}

// Looks for an exact colour match, so a blended pixel would not count.
bool columnHas(const QImage& image, int x, const QColor& colour)
{
    for (int y = 0; y < image.height(); ++y)
        if (image.pixelColor(x, y) == colour)
            return true;
    return false;
}

TEST(LumoChartDrawing, EachCurveLiesWhereTheGeometryPutsIt)
{
    const std::array<double, 6> values{90, 50, 10, -30, -60, -95};
    auto chart = makeChart();
    fillWith(*chart, values);
    const QImage& image = chart->curveImage();
    // 6600 x 4320 twips at 15 twips a pixel.
    ASSERT_EQ(image.size(), QSize(440, 288));
    for (int i = 1; i <= 6; ++i) {
        // Both ends of the curve and a point between them, so that an error in the scale shows as
        // well as one in the offset.
        for (int position : {1, 77, 200}) {
            const QPoint at(pixelX(position), pixelY(values[i - 1]));
            EXPECT_EQ(image.pixelColor(at), colourOf(chart->lineColor(i)))
                << "item " << i << " position " << position;
        }
    }
    const QColor background = toQColor(0x8000000F, chart->palette());
    // Three pixels left of the first sample and three pixels below the top curve there must be no
    // ink: the curve starts at position 1 and is thin. The next curve, at 50, is some 50 rows
    // further down.
    EXPECT_EQ(image.pixelColor(pixelX(1) - 3, pixelY(values[0])), background);
    EXPECT_EQ(image.pixelColor(pixelX(100), pixelY(values[0]) + 3), background);
}

TEST(LumoChartDrawing, LaterItemsAreDrawnOverEarlierOnes)
{
    auto chart = makeChart();
    fillWith(*chart, {20, 20, 20, 20, 20, 20});
    // All six curves share one row, so the pixel shows the last one drawn, the green of item 6.
    EXPECT_EQ(chart->curveImage().pixelColor(pixelX(100), pixelY(20)), colourOf(0x00FF00));
}

TEST(LumoChartDrawing, MarkersAndUnreachableValuesLeaveGaps)
{
    struct Case
    {
        const char* name;
        // Given to item 1 at one position only; its other samples are 0.
        Value odd;
    };
    const Case cases[] = {
        {"no-value marker", Value::marker()},
        {"1E+30", num(1e30)},
        {"-1E+30", num(-1e30)},
        {"NaN", num(std::nan(""))},
    };
    // Position 150 falls in column 330, its neighbours 149 and 151 in columns 328 and 332. Columns
    // 329 and 331 hold only the segments to and from the odd sample, so they tell whether either
    // segment was drawn.
    const int gapAt = 150;
    for (const Case& c : cases) {
        auto chart = makeChart();
        for (int p = 1; p <= 200; ++p) {
            // 200 calls fill the 200 positions exactly, so the sample of call p ends up at
            // position p.
            const Value v = p == gapAt ? c.odd : num(0);
            chart->SetNewValues(v, num(-50), num(-50), num(-50), num(-50), num(-50));
        }
        const QImage& image = chart->curveImage();
        const QColor blue = colourOf(chart->lineColor(1));
        // The whole column is searched, since an odd value drawn anywhere, even clamped to an
        // edge, would be wrong.
        EXPECT_FALSE(columnHas(image, pixelX(gapAt), blue)) << c.name;
        EXPECT_NE(image.pixelColor(pixelX(gapAt) - 1, pixelY(0)), blue) << c.name;
        EXPECT_NE(image.pixelColor(pixelX(gapAt) + 1, pixelY(0)), blue) << c.name;
        EXPECT_EQ(image.pixelColor(pixelX(gapAt - 1), pixelY(0)), blue) << c.name;
        EXPECT_EQ(image.pixelColor(pixelX(gapAt + 1), pixelY(0)), blue) << c.name;
        EXPECT_EQ(image.pixelColor(pixelX(199), pixelY(0)), blue)
            << c.name << ": drawing goes on after the gap";
        // Items 2 to 6 all run at -50, so the colour seen there is that of item 6, the last drawn.
        EXPECT_EQ(image.pixelColor(pixelX(gapAt), pixelY(-50)), colourOf(chart->lineColor(6)))
            << c.name << ": other items are not affected";
    }
}

TEST(LumoChartDrawing, SteepSegmentsWithinRangeAreDrawnAndClipped)
{
    auto chart = makeChart();
    for (int p = 1; p <= 200; ++p) {
        // 1e7 lies about 12.8 million pixels above the image, yet unlike 1E+30 in the test above
        // it counts as a value to draw, so its segments must be clipped and not dropped.
        const Value v = p == 100 ? num(1e7) : num(0);
        chart->SetNewValues(v, v, v, v, v, v);
    }
    const QImage& image = chart->curveImage();
    const QColor green = colourOf(chart->lineColor(6));
    // The spike rises almost vertically from positions 99 and 101 to far above the image.
    int topInk = 0;
    // One column of margin on each side of the spike's feet, so that both flanks fall inside the
    // count.
    for (int x = pixelX(99) - 1; x <= pixelX(101) + 1; ++x)
        topInk += image.pixelColor(x, 0) == green;
    EXPECT_EQ(topInk, 2) << "both flanks of the spike cross the top row";
    EXPECT_EQ(image.pixelColor(pixelX(101), pixelY(0)), green);
}

TEST(LumoChartDrawing, RepeatedRedrawsLeaveNoTraceOfEarlierCurves)
{
    auto drawn = makeChart();
    // 300 samples into 200 positions: the first 100 have scrolled out, and position 1 now holds
    // the sample of k = 100.
    for (int k = 0; k < 300; ++k)
        feedAll(*drawn, num(100 * std::sin(k * 0.3)));
    auto fresh = makeChart();
    // The fresh chart gets just the samples the other one still holds, oldest first, so any
    // difference between the images is left over from earlier drawing. Reading item 1 is enough
    // because all items were fed alike.
    for (int p = 1; p <= 200; ++p)
        feedAll(*fresh, drawn->sample(1, p));
    EXPECT_EQ(drawn->curveImage(), fresh->curveImage());

    // A new size, fewer items and new limits for item 1 must each leave no remains either; 6000 x
    // 3600 twips make 400 x 240 pixels.
    drawn->setSizeTwips(6000, 3600);
    fresh->setSizeTwips(6000, 3600);
    for (auto* chart : {drawn.get(), fresh.get()}) {
        chart->setItemCount(2);
        chart->SetMinMax(1, -200, 200);
        feedAll(*chart, num(7));
    }
    EXPECT_EQ(drawn->curveImage().size(), QSize(400, 240));
    EXPECT_EQ(drawn->curveImage(), fresh->curveImage());
}

TEST(LumoChartDrawing, DesignModeDrawsNothing)
{
    auto chart = makeChart();
    feedAll(*chart, num(0));
    feedAll(*chart, num(0));
    // A copy with pixels of its own, as curveImage() refers to the image the chart keeps and draws
    // into.
    const QImage before = chart->curveImage().copy();
    chart->setDesignMode(true);
    EXPECT_TRUE(chart->designMode());
    // Had these two samples been drawn, the curves would show a step from row 144 up to row 80.
    feedAll(*chart, num(50));
    feedAll(*chart, num(50));
    EXPECT_EQ(chart->curveImage(), before);
    EXPECT_EQ(chart->sample(1, 200), num(50)) << "the samples still scroll";
}

TEST(LumoChartDrawing, RenderComposesFurnitureOverTheCurves)
{
    auto chart = makeChart();
    fillWith(*chart, {0, 0, 0, 0, 0, 0});
    QImage frame(chart->size(), QImage::Format_RGB32);
    // Red is not used by the chart here, so any red left shows a spot that was not painted.
    frame.fill(Qt::red);
    chart->render(&frame);
    const QColor axis = chart->palette().color(QPalette::Text);
    for (int y : {16, 100, 272})
        EXPECT_EQ(frame.pixelColor(40, y), axis) << "value axis at x = 600 twips, y " << y;
    // The curves at 0 run along this same row 144, and x = 200 lies between positions 82 and 83.
    // Finding the axis colour there proves that the axes are painted after the curves.
    EXPECT_EQ(frame.pixelColor(200, 144), axis) << "time axis through the middle";
    EXPECT_EQ(frame.pixelColor(200, 60), toQColor(0x8000000F, chart->palette()));
    EXPECT_FALSE(frame.pixelColor(430, 5) == QColor(Qt::red)) << "the whole area is painted";
    bool labelInk = false; // shared upper label "100" right-aligned left of the axis
    for (int x = 0; x < 36; ++x)
        for (int y = 8; y < 19; ++y)
            labelInk = labelInk || frame.pixelColor(x, y) != toQColor(0x8000000F, chart->palette());
    EXPECT_TRUE(labelInk);
}

// Painted whole into a 32-bit image, the chart writes its curves straight into it; painted
// in part, it composes them through its own image. Both give the same pixels, wherever the
// chart lies in the target and whatever the target's 32-bit format.
TEST(LumoChartDrawing, WholePaintGivesThePixelsOfAPaintInParts)
{
    auto chart = makeChart();
    for (int k = 0; k < 200; ++k) {
        std::array<Value, 6> v;
        // Sums of two waves reach at most 115 in size, so curves may pass the limits of 100 and
        // the image's edge, where clipping must agree in both ways of painting.
        for (int i = 0; i < 6; ++i)
            v[std::size_t(i)] = num(90.0 * std::sin(k * 0.21 + i) + 25.0 * std::sin(k * 2.7 + i));
        chart->SetNewValues(v[0], v[1], v[2], v[3], v[4], v[5]);
    }
    const QRect whole = chart->rect();
    // Without its last pixel column the paint is not whole.
    const QRegion most = QRegion(whole) - QRegion(whole.right(), 0, 1, whole.height());
    // A style may give the button face (the default background) some transparency; the
    // chart's own image has none.
    QPalette seeThrough = chart->palette();
    seeThrough.setColor(QPalette::Button, QColor(10, 20, 30, 128));
    for (const QPalette& palette : {chart->palette(), seeThrough}) {
        chart->setPalette(palette);
        for (const auto format : {QImage::Format_RGB32, QImage::Format_ARGB32_Premultiplied}) {
            for (const QPoint at : {QPoint(0, 0), QPoint(7, 5)}) {
                SCOPED_TRACE(testing::Message()
                             << "format " << format << " at " << at.x() << " button alpha "
                             << palette.button().color().alpha());
                // Ten pixels larger each way: at offset (7, 5) the 440 x 288 chart still leaves 3
                // columns on the right and 5 rows below.
                QImage direct(whole.size() + QSize(10, 10), format);
                direct.fill(Qt::magenta);
                chart->render(&direct, at);
                // Shares its pixels with `direct` only until the fill on the next line, which
                // detaches it; `direct` keeps what was rendered.
                QImage inParts = direct;
                inParts.fill(Qt::magenta);
                chart->render(&inParts, at, most);
                ASSERT_EQ(inParts.pixelColor(at.x() + whole.right(), at.y() + 10),
                          QColor(Qt::magenta))
                    << "the part left out is not painted";
                for (const QRect& r : most.translated(at))
                    for (int y = r.top(); y <= r.bottom(); ++y)
                        for (int x = r.left(); x <= r.right(); ++x)
                            ASSERT_EQ(direct.pixel(x, y), inParts.pixel(x, y)) << x << ", " << y;
                // The whole paint covers the column left out above, opaque like the rest.
                const QRgb edge = direct.pixel(at.x() + whole.right(), at.y() + 10);
                EXPECT_NE(edge, QColor(Qt::magenta).rgb());
                EXPECT_EQ(qAlpha(edge), 255);
                // The first row below the chart, one column left of it at offset 7 and in column 0
                // at offset 0, where there is nothing further left to look at.
                EXPECT_EQ(direct.pixelColor(at.x() - 1 + (at.x() == 0), at.y() + whole.height()),
                          QColor(Qt::magenta))
                    << "nothing written outside the chart";
            }
        }
    }
}

// A new background reaches the kept curve image at once, under the curves already drawn:
// with no further samples (no connection, recording stopped) the chart must not go on
// showing the old colour.
TEST(LumoChartDrawing, NewBackColorIsPaintedAtOnce)
{
    const std::array<double, 6> values{90, 50, 10, -30, -60, -95};
    auto chart = makeChart();
    fillWith(*chart, values, 3);
    // The reference is kept across the change of colour below, so the checks see the same image
    // object and do not ask the chart for it again.
    const QImage& image = chart->curveImage();
    ASSERT_EQ(image.pixelColor(200, 20), chart->palette().color(QPalette::Button));

    // The low byte of an OleColor is red, so 0x0000FF is pure red.
    chart->setBackColor(0x0000FF);
    EXPECT_EQ(image.pixelColor(200, 20), QColor(255, 0, 0));
    // Three samples reach only positions 198 to 200; at position 1 there is no curve yet and the
    // new background must show.
    EXPECT_EQ(image.pixelColor(pixelX(1), pixelY(values[0])), QColor(255, 0, 0));
    for (int i = 1; i <= 6; ++i)
        EXPECT_EQ(image.pixelColor(pixelX(200), pixelY(values[i - 1])),
                  colourOf(chart->lineColor(i)))
            << "the curves stay, item " << i;
    QImage frame(chart->size(), QImage::Format_RGB32);
    frame.fill(Qt::green);
    chart->render(&frame);
    EXPECT_EQ(frame.pixelColor(200, 60), QColor(255, 0, 0));
    EXPECT_EQ(frame.pixelColor(pixelX(200), pixelY(values[0])), colourOf(chart->lineColor(1)));
}

// The default background is a system colour: a new palette (another theme) reaches the
// kept image at once too, not only with the next samples.
TEST(LumoChartDrawing, NewPaletteIsPaintedAtOnce)
{
    auto chart = makeChart();
    fillWith(*chart, {90, 50, 10, -30, -60, -95}, 3);
    const QImage& image = chart->curveImage();
    ASSERT_EQ(image.pixelColor(200, 20), chart->palette().color(QPalette::Button));
    QPalette dark = chart->palette();
    dark.setColor(QPalette::Button, QColor(30, 30, 40));
    chart->setPalette(dark);
    // No sample was fed since setPalette(), so only the palette change itself can have repainted
    // the image.
    EXPECT_EQ(chart->curveImage().pixelColor(200, 20), QColor(30, 30, 40));
    EXPECT_EQ(chart->curveImage().pixelColor(pixelX(200), pixelY(90)),
              colourOf(chart->lineColor(1)));
}

} // namespace
} // namespace orvant::test

namespace orvant::test {
namespace {

// On a dark background the axes, ticks and black labels turn light; on the Parts' own
// backgrounds they keep their colours. The curves and the etched separators keep theirs.
TEST(LumoChartContrast, AxesAndLabelsStandOutOnAnyBackground)
{
    struct Case
    {
        const char* name;
        OleColor background;
        // The colour expected of both axes, and the one the label's ink is measured against.
        QColor axis;
    };
    // The bytes run blue, green, red from the top, so 0x400000 is a dark blue. The first entry is
    // a system colour and depends on the palette.
    const Case cases[] = {
        {"the Parts' button face", 0x8000000F, QColor(Qt::black)},
        {"the control's own grey", 0xC0C0C0, QColor(Qt::black)},
        {"white", 0xFFFFFF, QColor(Qt::black)},
        {"black", 0x000000, QColor(Qt::white)},
        {"dark blue", 0x400000, QColor(Qt::white)},
        {"dark grey", 0x303030, QColor(Qt::white)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto chart = makeChart();
        chart->setBackColor(c.background);
        // The curves run at 90, well away from row 144 and from the points checked on the axes and
        // the background.
        fillWith(*chart, {90, 90, 90, 90, 90, 90});
        QImage frame(chart->size(), QImage::Format_RGB32);
        chart->render(&frame);
        const QColor background = toQColor(c.background, chart->palette());
        EXPECT_EQ(frame.pixelColor(40, 100), c.axis) << "value axis";
        EXPECT_EQ(frame.pixelColor(200, 144), c.axis) << "time axis";
        // Counts pixels within 60 of the axis colour's lightness, as smoothed glyph edges are not
        // pure ink. The background itself does not count: even the grey 0xC0C0C0 is 192 away from
        // black.
        int labelInk = 0; // the shared upper label "100", left of the axis; anti-aliased
        for (int x = 0; x < 36; ++x)
            for (int y = 8; y < 19; ++y)
                labelInk += std::abs(frame.pixelColor(x, y).lightness() - c.axis.lightness()) < 60;
        EXPECT_GT(labelInk, 3);
        EXPECT_EQ(frame.pixelColor(pixelX(150), pixelY(90)), colourOf(chart->lineColor(6)));
        EXPECT_EQ(frame.pixelColor(200, 60), background);
    }
}

TEST(LumoChartContrast, InkKeepsItsColourWhereItStandsOut)
{
    struct Case
    {
        QColor ink;
        QColor background;
        // What contrastingInk() must return: the ink itself where it can be told from the
        // background, otherwise black or white.
        QColor drawn;
    };
    // Dark ink on dark turns white and white on near white turns black, while mid grey on white
    // and yellow on dark blue stay as they are, so a coloured ink is not replaced without need.
    const Case cases[] = {
        {Qt::black, QColor(240, 240, 240), Qt::black},
        {QColor(128, 128, 128), QColor(255, 255, 255), QColor(128, 128, 128)},
        {Qt::black, QColor(32, 32, 32), Qt::white},
        {Qt::white, QColor(250, 250, 250), Qt::black},
        {QColor(0, 0, 128), QColor(0, 0, 0), Qt::white},
        {QColor(255, 255, 0), QColor(0, 0, 128), QColor(255, 255, 0)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(contrastingInk(c.ink, c.background), c.drawn)
            << c.ink.name().toStdString() << " on " << c.background.name().toStdString();
}

} // namespace
} // namespace orvant::test
