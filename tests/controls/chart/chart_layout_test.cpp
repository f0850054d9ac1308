/*
 * Checks the positions, visibility, colours and captions that the chart computes in its
 * ChartLayout, in twips and mostly without drawing anything. Tests change settings through the
 * chart's setters and read the result from chartLayout(), often through one reference kept across
 * several changes. At the usual size of 6600 x 4320 the plot runs from 600 to 6360 across and from
 * 240 to 4080 down, and the expected numbers follow from that. Arrays by item use 1 to 6, while
 * index 0 of the max, min and zero labels is the one shared by all items.
 */
#include "chart_test_support.h"
#include "core/twips.h"

#include <functional>
#include <gtest/gtest.h>

namespace orvant::test {
namespace {

// Positions come from single-precision arithmetic, as in the design.
#define EXPECT_TWIPS(actual, expected) EXPECT_NEAR(actual, expected, 0.01)

// The step is the axis length divided by the 200 points: (6360 - 555) / 200 = 29.025. Positions
// count from the value axis at 600, so position 1 is at 629.025 and position 200 at 6405, 45 twips
// past the end of the axis.
TEST(ChartLayoutGeometry, TimeAxisStepAndSamplePositionsAtWidth6600)
{
    auto chart = makeChart(6600, 4320);
    const ChartLayout& l = chart->chartLayout();
    EXPECT_FLOAT_EQ(l.xStep, 29.025f);
    EXPECT_TWIPS(l.xAxis.x1, 555);
    EXPECT_TWIPS(l.xAxis.x2, 6360);
    EXPECT_TWIPS(l.yAxis.x1, 600);
    EXPECT_TWIPS(l.yAxis.y1, 240);
    EXPECT_TWIPS(l.yAxis.y2, 4080);

    // At 1440 dpi a pixel is a twip.
    ChartState state;
    // Only positions 1, 2, 199 and 200 hold a value, so exactly two segments arise, one at each
    // end. A third would mean that the empty stretch between them had been bridged.
    SampleStore samples;
    samples[1][1] = samples[1][2] = samples[1][199] = samples[1][200] = num(0);
    CurveSet curves;
    buildCurves(state, samples, l, kTwipsPerInch, kTwipsPerInch, curves);
    ASSERT_EQ(curves.segments.size(), 2U);
    EXPECT_EQ(curves.segments.front().x1(), 629);
    EXPECT_EQ(curves.segments.back().x2(), 6405);
}

// The height is divided by 120, rounded and multiplied back: 4305 is 35.875 bands and becomes 36,
// while 4395 is 36.625 and becomes 37, or 4440. An exact half goes to the even neighbour, so 4260
// rises and 4380 falls to the same 4320. The width is left alone.
TEST(ChartLayoutGeometry, ResizeSnapsHeightToMultiplesOf120)
{
    struct Case
    {
        int height;
        int snapped;
    };
    const Case cases[] = {
        {4305, 4320}, {4320, 4320}, {4260, 4320}, // 35.5 bands: halves go to even 36
        {4380, 4320},                             // 36.5 -> 36
        {4395, 4440}, {120, 120},
    };
    for (const Case& c : cases) {
        auto chart = makeChart(6600, c.height);
        EXPECT_EQ(chart->sizeTwips(), QSize(6600, c.snapped)) << c.height;
        // Holds even for a height of 120, where the axis end is expected at -120: the layout does
        // not clamp a plot that has no room.
        EXPECT_TWIPS(chart->chartLayout().yAxis.y2, c.snapped - 240) << c.height;
    }
}

// Goes through Qt's own resize instead of setSizeTwips. 287 pixels are 4305 twips, which snap to
// 4320, so the widget has to correct itself to 288 pixels. The host is shown first because Qt
// holds back resize events for a widget that is not visible.
TEST(ChartLayoutGeometry, HostResizeInPixelsIsSnappedAndLaidOut)
{
    QWidget host;
    host.resize(600, 400);
    auto* chart = new LumoChart(&host);
    host.show();
    chart->resize(440, 287); // 4305 twips
    EXPECT_EQ(chart->sizeTwips(), QSize(6600, 4320));
    EXPECT_EQ(chart->height(), 288);
    EXPECT_TWIPS(chart->chartLayout().yAxis.y2, 4080);
}

TEST(ChartLayoutGeometry, TicksAndGridFollowShowGrid)
{
    struct Case
    {
        int grid;
        bool valueGrid;
        bool timeGrid;
    };
    // The values act like two bits: 1 for lines across at the value ticks, 2 for lines down at the
    // time ticks. 3 has both, and so does -1, in which every bit is set.
    const Case cases[] = {
        {0, false, false}, {1, true, false}, {2, false, true}, {3, true, true}, {-1, true, true}};
    for (const Case& c : cases) {
        auto chart = makeChart();
        chart->setShowGrid(c.grid);
        const ChartLayout& l = chart->chartLayout();
        EXPECT_TWIPS(l.itemLines[0].x1, 555) << c.grid;
        // Without a grid a tick reaches 45 twips to either side of its axis, 555 to 645 around
        // 600. With it the same line object is stretched over the plot, so no separate grid lines
        // exist to check.
        EXPECT_TWIPS(l.itemLines[0].x2, c.valueGrid ? 6360 : 645) << c.grid;
        const double axisY = l.xAxis.y1;
        EXPECT_TWIPS(l.pointLines[3].y1, c.timeGrid ? 240 : axisY - 45) << c.grid;
        EXPECT_TWIPS(l.pointLines[3].y2, c.timeGrid ? 4080 : axisY + 45) << c.grid;
        EXPECT_TWIPS(l.halfPoint.y1, l.pointLines[0].y1) << c.grid;
    }
}

TEST(ChartLayoutGeometry, ValueTicksAtEveryTenthAndTimeTicksAtEveryTenth)
{
    auto chart = makeChart();
    const ChartLayout& l = chart->chartLayout();
    // Ticks count upwards from the bottom of the plot: 3840 / 10 = 384 twips apart, tick 0 at 4080
    // and tick 10 at 240.
    for (int k = 0; k <= 10; ++k)
        EXPECT_NEAR(l.itemLines[k].y1, 4080 - 384.0 * k, 1e-3) << k;
    // Time ticks start one step in, not on the axis: 5805 / 10 = 580.5 twips, or 20 samples, each.
    // Index 4 is thus position 100 and index 9 position 200, where the half and maximum captions
    // belong.
    for (int k = 0; k < 10; ++k)
        EXPECT_NEAR(l.pointLines[k].x1, 600 + 580.5 * (k + 1), 1e-2) << k;
    EXPECT_TWIPS(l.halfPoint.x1, l.pointLines[4].x1);
    EXPECT_NEAR(l.maxPoints.left, l.pointLines[9].x1 - 150, 1e-9);
    EXPECT_TWIPS(l.maxPoints.top, l.xAxis.y1 + 50);
    EXPECT_EQ(l.maxPoints.caption, "200");
    EXPECT_EQ(l.halfPoints.caption, "100");
    EXPECT_FALSE(l.maxPoints.alignRight);
    EXPECT_TRUE(l.maxLabels[0].alignRight);
}

// Three bands share the plot's 3840 twips, 1280 each, starting at 240, 1520 and 2800. Item 2 is
// hidden but keeps its band, so the others do not move; only its labels go.
TEST(ChartLayoutGeometry, TiledThreeItemsBandsSeparatorsAndLabelTops)
{
    auto chart = makeChart();
    chart->setItemCount(3);
    chart->setTileChart(true);
    chart->ShowLine(2, false);
    const ChartLayout& l = chart->chartLayout();
    EXPECT_FLOAT_EQ(l.bandHeight, 1280);

    // A separator lies at the lower edge of its band: a grey line with a white one 15 twips below
    // it, which is one pixel at 96 dpi. The last band needs none, so three items have two. Entry 0
    // is a filler that keeps the index equal to the item.
    const double separatorY[] = {0, 1520, 2800};
    for (int i = 1; i <= 2; ++i) {
        EXPECT_TRUE(l.gLines[i].visible && l.wLines[i].visible) << i;
        EXPECT_TWIPS(l.gLines[i].y1, separatorY[i]) << i;
        EXPECT_TWIPS(l.wLines[i].y1, separatorY[i] + 15) << i;
        EXPECT_TWIPS(l.gLines[i].x1, 615) << i;
        EXPECT_TWIPS(l.gLines[i].x2, 6360) << i;
        EXPECT_EQ(l.gLines[i].color, 0x808080u);
        EXPECT_EQ(l.wLines[i].color, 0xFFFFFFu);
    }
    for (int i = 3; i <= 6; ++i)
        EXPECT_FALSE(l.gLines[i].visible || l.wLines[i].visible) << i;

    const double maxTop[] = {0, 240, 1520, 2800};
    // A lower limit's label starts 160 twips above the bottom of its band, for example 1520 - 160
    // = 1360. The zero lines below are at mid-band, 240 + 640 = 880 for the first, since each
    // scale is symmetric about 0.
    const double minTop[] = {0, 1360, 2640, 3920};
    const double zeroY[] = {0, 880, 2160, 3440};
    for (int i = 1; i <= 3; ++i) {
        EXPECT_TWIPS(l.maxLabels[i].top, maxTop[i]) << i;
        EXPECT_TWIPS(l.minLabels[i].top, minTop[i]) << i;
        EXPECT_TWIPS(l.zLines[i].y1, zeroY[i]) << i;
        EXPECT_TWIPS(l.zeroLabels[i].top, zeroY[i] - 120) << i;
        EXPECT_TRUE(l.zLines[i].visible) << "a hidden item keeps its zero line";
        const bool shown = i != 2;
        EXPECT_EQ(l.maxLabels[i].visible, shown) << i;
        EXPECT_EQ(l.minLabels[i].visible, shown) << i;
        EXPECT_EQ(l.zeroLabels[i].visible, shown) << i;
    }
    EXPECT_TWIPS(l.xAxis.y1, 4080) << "the time axis lies at the bottom when tiled";
    for (const LayoutLine& tick : l.itemLines)
        EXPECT_FALSE(tick.visible);
}

// Alarm limits: a dashed line in the item's colour at each limit within its scale and band,
// the side beyond tinted up to the band's edge; none for a limit outside the scale or for a
// hidden item.
TEST(ChartLayoutGeometry, AlarmLimitsWithinTheirScaleAndBand)
{
    auto chart = makeChart();
    chart->setItemCount(3);
    chart->setTileChart(true); // bands of 1280 twips: 240, 1520, 2800 to 4080
    for (int i = 1; i <= 3; ++i)
        chart->SetMinMax(i, 0.0F, 100.0F);
    chart->ShowLine(3, false);
    chart->setAlarmLimits(1, 10.0, 150.0); // the high one lies above the scale
    chart->setAlarmLimits(2, std::nullopt, 75.0);
    chart->setAlarmLimits(3, 20.0, 80.0);
    const ChartLayout& l = chart->chartLayout();
    ASSERT_EQ(l.limitLines.size(), 2U);
    // On a scale of 0 to 100, the limit 10 lies nine tenths of the way down its band: 240 + 0.9 x
    // 1280 = 1392. Lines and tints are listed by item, and skipped limits leave no empty entry, so
    // index 1 is item 2's high limit.
    EXPECT_TWIPS(l.limitLines[0].y1, 240 + 0.9 * 1280);
    EXPECT_EQ(l.limitLines[0].style, ChartLineStyle::Dashed);
    EXPECT_EQ(l.limitLines[0].color, chart->lineColor(1));
    EXPECT_TWIPS(l.limitLines[0].x1, 600);
    EXPECT_TWIPS(l.limitLines[0].x2, 6360);
    EXPECT_TWIPS(l.limitLines[1].y1, 1520 + 0.25 * 1280);
    ASSERT_EQ(l.limitTints.size(), 2U);
    EXPECT_TWIPS(l.limitTints[0].top, 240 + 0.9 * 1280) << "beyond a low limit: below it";
    EXPECT_TWIPS(l.limitTints[0].bottom, 1520);
    EXPECT_TWIPS(l.limitTints[1].top, 1520) << "beyond a high limit: above it";
    EXPECT_TWIPS(l.limitTints[1].bottom, 1520 + 0.25 * 1280);

    // The reference l is not fetched again after this or the later calls. The checks depend on
    // chartLayout() handing out the chart's own object, updated in place by each setter.
    chart->setTileChart(false); // every scale over the whole plot, 240 to 4080
    ASSERT_EQ(l.limitLines.size(), 2U);
    EXPECT_TWIPS(l.limitLines[1].y1, 240 + 0.25 * 3840);
    EXPECT_TWIPS(l.limitTints[0].bottom, 4080);

    chart->setAlarmLimits(1, std::nullopt, std::nullopt);
    chart->setAlarmLimits(2, std::nullopt, std::nullopt);
    EXPECT_TRUE(l.limitLines.empty() && l.limitTints.empty());
}

// A single item mixes the two modes: the shared zero label at index 0 stays visible, as it does
// untiled, while the value ticks are off, as they are when tiled.
TEST(ChartLayoutGeometry, TiledWithOneItemIsLaidOutUntiledButWithoutValueTicks)
{
    auto chart = makeChart();
    setAllLimits(*chart, 0, 100);
    chart->setItemCount(1);
    chart->setTileChart(true);
    const ChartLayout& l = chart->chartLayout();
    EXPECT_EQ(l.bandCount, 1);
    EXPECT_TWIPS(l.xAxis.y1, 4080);
    EXPECT_FALSE(l.itemLines[5].visible);
    EXPECT_TRUE(l.zeroLabels[0].visible);
}

// Item 1 keeps -100 to 100 and has its zero at mid-plot, 2160; item 2 starts at 0 and has it at
// the bottom, 4080. With no common zero the shared label disappears, and each item gets its own
// line and label in its own colour.
TEST(ChartLayoutGeometry, ZeroLinesAndLabelsOfItemsWithDifferentScales)
{
    auto chart = makeChart();
    chart->setItemCount(2);
    chart->SetMinMax(2, 0, 50);
    const ChartLayout& l = chart->chartLayout();
    EXPECT_FALSE(l.zeroLabels[0].visible);
    EXPECT_TWIPS(l.zLines[1].y1, 2160);
    EXPECT_TWIPS(l.zLines[2].y1, 4080);
    EXPECT_TWIPS(l.zLines[1].x1, 555);
    EXPECT_TWIPS(l.zeroLabels[2].top, 3960);
    for (int i = 1; i <= 2; ++i) {
        EXPECT_TRUE(l.zLines[i].visible && l.zeroLabels[i].visible) << i;
        EXPECT_EQ(l.zeroLabels[i].color, chart->lineColor(i)) << i;
        EXPECT_EQ(l.zeroLabels[i].caption, "0");
        EXPECT_NE(l.zLines[i].style, l.xAxis.style) << "zero lines stand apart from the axes";
    }
    EXPECT_FALSE(l.zLines[3].visible);
}

// Untiled visibility of the shared labels and zero lines, for limits set on all items.
TEST(ChartLayoutVisibility, UntiledTable)
{
    struct Case
    {
        float low, high;
        int showMinMax;
        bool max0, min0, zero0, itemZero;
        double axisY;
    };
    // The axis lies where 0 falls on the common scale: 240 + high / (high - low) x 3840. For 10 to
    // 20 that is 240 + 2 x 3840 = 7920, far below the plot, and it is not clamped. A limit that is
    // itself 0 has no label of its own, because the zero label already stands there. Mode 0
    // removes the limit labels but not the zero.
    const Case cases[] = {
        {-100, 100, 1, true, true, true, false, 2160},
        {0, 100, 1, true, false, true, false, 4080},
        {-100, 0, 1, false, true, true, false, 240}, // equal limits label the shared zero
        {10, 20, 1, true, true, true, false, 240 + 20 * 384.0}, // axis below the plot
        {-100, 100, 0, false, false, true, false, 2160},
    };
    for (const Case& c : cases) {
        auto chart = makeChart();
        setAllLimits(*chart, c.low, c.high);
        chart->setShowMinMax(c.showMinMax);
        chart->SetMinMax(1, c.low, c.high); // lays out again after the mode change
        const ChartLayout& l = chart->chartLayout();
        const QString at =
            QStringLiteral("%1..%2 mode %3").arg(c.low).arg(c.high).arg(c.showMinMax);
        EXPECT_EQ(l.maxLabels[0].visible, c.max0) << at.toStdString();
        EXPECT_EQ(l.minLabels[0].visible, c.min0) << at.toStdString();
        EXPECT_EQ(l.zeroLabels[0].visible, c.zero0) << at.toStdString();
        for (int i = 1; i <= 6; ++i) {
            EXPECT_EQ(l.zLines[i].visible, c.itemZero) << at.toStdString() << " item " << i;
            EXPECT_FALSE(l.maxLabels[i].visible || l.minLabels[i].visible || l.gLines[i].visible);
        }
        EXPECT_TWIPS(l.xAxis.y1, c.axisY) << at.toStdString();
        EXPECT_TWIPS(l.zeroLabels[0].top, c.axisY - 120);
    }
}

TEST(ChartLayoutVisibility, TiledTable)
{
    struct Case
    {
        float low2, high2;
        int showMinMax;
        bool shown2;
        bool max2, min2, zero2;
    };
    // Only item 2 varies. As in the untiled table, a limit equal to 0 leaves its place to the zero
    // label, here also in mode 2. Hiding the item removes all three of its labels but not its zero
    // line.
    const Case cases[] = {
        {-100, 100, 1, true, true, true, true},     {0, 100, 1, true, true, false, true},
        {-100, 0, 2, true, false, true, true},      {-100, 100, 0, true, false, false, true},
        {-100, 100, 1, false, false, false, false},
    };
    for (const Case& c : cases) {
        auto chart = makeChart();
        chart->setItemCount(3);
        chart->SetMinMax(2, c.low2, c.high2);
        chart->ShowLine(2, c.shown2);
        chart->setShowMinMax(c.showMinMax);
        chart->setTileChart(true);
        const ChartLayout& l = chart->chartLayout();
        // Once tiled, the shared labels at index 0 must all be off, since each band carries its
        // own.
        EXPECT_FALSE(l.maxLabels[0].visible || l.minLabels[0].visible || l.zeroLabels[0].visible);
        EXPECT_EQ(l.maxLabels[2].visible, c.max2) << c.low2 << " " << c.high2;
        EXPECT_EQ(l.minLabels[2].visible, c.min2) << c.low2 << " " << c.high2;
        EXPECT_EQ(l.zeroLabels[2].visible, c.zero2);
        EXPECT_TRUE(l.zLines[2].visible);
        for (int i = 4; i <= 6; ++i)
            EXPECT_FALSE(l.maxLabels[i].visible || l.minLabels[i].visible ||
                         l.zeroLabels[i].visible || l.zLines[i].visible || l.gLines[i].visible);
    }
}

TEST(ChartLayoutLabels, LimitLabelsShowSharedLimitsAndBandLimits)
{
    auto chart = makeChart();
    const ChartLayout& l = chart->chartLayout();
    EXPECT_EQ(l.maxLabels[0].caption, "100");
    EXPECT_EQ(l.minLabels[0].caption, "-100");
    EXPECT_TWIPS(l.maxLabels[0].top, 120);
    EXPECT_TWIPS(l.minLabels[0].top, 4020);
    EXPECT_TWIPS(l.maxLabels[0].width, 525);
    EXPECT_TWIPS(l.maxLabels[0].height, 165);
    EXPECT_TWIPS(l.zeroLabels[0].height, 195);
    EXPECT_EQ(l.maxLabels[0].color, 0u);

    // These check the caption text only, not whether the label is visible. Seven digits are still
    // written out, eight change to an exponent with three significant digits, and so does a very
    // small value. Both large numbers are below 2^24 = 16777216 and fit a float exactly, so the
    // captions do not depend on rounding of the input.
    chart->SetMinMax(3, -1, 12345678.0f);
    EXPECT_EQ(chart->chartLayout().maxLabels[3].caption, "1.23E07");
    chart->SetMinMax(3, -1, 1234567.0f);
    EXPECT_EQ(chart->chartLayout().maxLabels[3].caption, "1234567");
    chart->SetMinMax(3, -0.000123456f, 1);
    EXPECT_EQ(chart->chartLayout().minLabels[3].caption, "-1.23E-04");
}

// Tiled, a band whose lower limit is 0 shows its zero label and no "0" limit label 40 twips
// above it, whatever redraws the labels after Bipolar is turned off.
TEST(ChartLayoutLabels, TiledBandsShowOneZeroAfterBipolarOff)
{
    struct Case
    {
        const char* name;
        std::function<void(LumoChart&)> then;
    };
    // Each entry makes the chart work out its labels again by a different setter, after the
    // minimum has become 0. All must end in the same state as the first, which does nothing more.
    const Case cases[] = {
        {"nothing more", [](LumoChart&) {}},
        {"limit labels chosen again", [](LumoChart& c) { c.setShowMinMax(1); }},
        {"a line shown again", [](LumoChart& c) { c.ShowLine(2, true); }},
        {"a line hidden and shown",
         [](LumoChart& c) { c.ShowLine(3, false), c.ShowLine(3, true); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto chart = makeChart();
        chart->setTileChart(true);
        chart->setBiPolar(false);
        c.then(*chart);
        const ChartLayout& l = chart->chartLayout();
        for (int i = 1; i <= 6; ++i) {
            // An assertion, not an expectation: the label checks after it make sense only if
            // turning Bipolar off has really set the lower limit to 0.
            ASSERT_EQ(chart->GetMin(i), 0.0f);
            EXPECT_TRUE(l.zeroLabels[i].visible) << i;
            EXPECT_FALSE(l.minLabels[i].visible) << "band " << i;
            EXPECT_TRUE(l.maxLabels[i].visible) << "band " << i;
        }
    }
}

} // namespace
} // namespace orvant::test
