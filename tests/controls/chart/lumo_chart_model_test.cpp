/*
 * Drives a chart through its public calls and checks the model behind the drawing: scrolling of
 * samples, limits per item, the shared labels, bipolar mode, and the setters with their
 * notifications. Most tests follow one pattern: build a fresh chart, change limits or properties,
 * perhaps feed samples, then read getters and chartLayout. Index 0 of the label arrays is the
 * shared label and indexes from 1 belong to items. Where notifications are counted, the
 * KeyRecorder is attached after the setup calls, so that it sees just the change under test.
 */
#include "chart_test_support.h"

#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <limits>

namespace orvant::test {
namespace {

TEST(LumoChartScrolling, PointCount20After25CallsKeepsTheLast20)
{
    auto chart = makeChart();
    chart->setPointCount(20);
    for (int k = 1; k <= 25; ++k)
        feedAll(*chart, num(k));
    // The newest sample goes in at position PointCount and the older ones move down by one. After
    // 25 calls position 1 holds 6 and position 20 holds 25, hence p + 5.
    for (int p = 1; p <= 20; ++p)
        EXPECT_EQ(chart->sample(1, p), num(p + 5)) << p;
    EXPECT_TRUE(chart->sample(1, 21).isMarker()) << "nothing beyond PointCount moves";
}

TEST(LumoChartScrolling, ItemCount3ShiftsOnlyItems1To3)
{
    auto chart = makeChart();
    chart->setItemCount(3);
    for (int k = 1; k <= 2; ++k)
        chart->SetNewValues(num(k), num(k), num(k), num(10 + k), num(10 + k), num(10 + k));
    for (int i = 1; i <= 3; ++i) {
        EXPECT_EQ(chart->sample(i, 199), num(1)) << i;
        EXPECT_EQ(chart->sample(i, 200), num(2)) << i;
    }
    // Items above ItemCount still receive the new value at the last position but do not shift, so
    // 12 overwrites 11 and position 199 stays a marker.
    for (int i = 4; i <= 6; ++i) {
        EXPECT_TRUE(chart->sample(i, 199).isMarker()) << i;
        EXPECT_EQ(chart->sample(i, 200), num(12)) << i;
    }
}

TEST(LumoChartScrolling, ClearLinesEmptiesEveryPosition)
{
    auto chart = makeChart();
    for (int k = 1; k <= 3; ++k)
        feedAll(*chart, num(k));
    chart->clearLines();
    // Runs up to 400, past the default PointCount of 200, because clearing covers the whole store
    // and not just the part in use.
    for (int i = 1; i <= 6; ++i)
        for (int p = 1; p <= 400; ++p)
            ASSERT_TRUE(chart->sample(i, p).isMarker()) << i << " " << p;
    EXPECT_TRUE(chart->curves().runs.empty());
}

// Which item's limits the shared labels take after SetMinMax.
TEST(LumoChartSharedLimits, WidestRangeWinsAndTiesKeepTheLowerItem)
{
    struct Case
    {
        const char* name;
        int itemCount;
        std::array<std::pair<float, float>, 3> limits; // items 1..3
        float upper0, lower0;
        const char* maxText0;
        const char* minText0;
    };
    // The range is upper minus lower limit. In the tie both items span 100, so item 1 wins, and
    // its lower limit of 0 also hides the minimum label. In the third row item 3 spans 1000 but is
    // ignored, since ItemCount is 2; the fourth row counts it.
    const Case cases[] = {
        {"tie", 2, {{{0, 100}, {-50, 50}, {-1, 1}}}, 100, 0, "100", "0"},
        {"second wider", 2, {{{-10, 10}, {-100, 200}, {-1, 1}}}, 200, -100, "200", "-100"},
        {"third beyond count", 2, {{{-10, 10}, {-1, 1}, {-500, 500}}}, 10, -10, "10", "-10"},
        {"third counted", 3, {{{-10, 10}, {-1, 1}, {-500, 500}}}, 500, -500, "500", "-500"},
    };
    for (const Case& c : cases) {
        auto chart = makeChart();
        chart->setItemCount(c.itemCount);
        for (int i = 1; i <= 3; ++i)
            chart->SetMinMax(i, c.limits[i - 1].first, c.limits[i - 1].second);
        const ChartLayout& l = chart->chartLayout();
        EXPECT_EQ(l.maxLabels[0].caption, c.maxText0) << c.name;
        EXPECT_EQ(l.minLabels[0].caption, c.minText0) << c.name;
        // The time axis sits at item 1's zero; the shared limits drive label visibility.
        EXPECT_EQ(l.minLabels[0].visible, c.lower0 != 0) << c.name;
    }
}

TEST(LumoChartSharedLimits, EqualLimitsFlagsAndBlackSharedLabels)
{
    auto chart = makeChart();
    chart->setShowMinMax(2);
    // Equal limits on the six items keep the shared labels black even in mode 2, where they would
    // otherwise take an item's colour. A range from 0 to 100 is not symmetric, so biPolar, true on
    // a fresh chart, now reads false.
    setAllLimits(*chart, 0, 100);
    EXPECT_TRUE(chart->allMinEqual());
    EXPECT_TRUE(chart->allMaxEqual());
    EXPECT_FALSE(chart->allSymmetric());
    EXPECT_FALSE(chart->biPolar());
    EXPECT_EQ(chart->chartLayout().maxLabels[0].color, 0u);
    EXPECT_EQ(chart->chartLayout().minLabels[0].color, 0u);
}

TEST(LumoChartSharedLimits, Mode2StepsThroughShownItemsInTheirColours)
{
    auto chart = makeChart();
    chart->setItemCount(3);
    // The limits have to differ, here 10, 20 and 30 either side of zero: with equal limits the
    // shared labels would stay black and no colour could be checked.
    for (int i = 1; i <= 3; ++i)
        chart->SetMinMax(i, -10.0f * i, 10.0f * i);
    chart->ShowLine(2, false);
    chart->setShowMinMax(2);
    const int expected[] = {1, 3, 1, 3};
    // Each feed moves the cycle on by one shown item and wraps at ItemCount. Item 2 is hidden, so
    // the captions alternate between 10 and 30.
    for (int step : expected) {
        feedAll(*chart, num(0));
        EXPECT_EQ(chart->cycleItem(), step);
        const LayoutLabel& max0 = chart->chartLayout().maxLabels[0];
        EXPECT_EQ(max0.color, chart->lineColor(step));
        EXPECT_EQ(max0.caption, QString::number(10 * step));
    }
    // With each counted item hidden the search for the next shown one must still stop, and it
    // reports 0, which is no item.
    for (int i = 1; i <= 3; ++i)
        chart->ShowLine(i, false);
    EXPECT_EQ(chart->cycleItem(), 0) << "no shown item: the search ends";
    EXPECT_EQ(chart->chartLayout().maxLabels[0].color, 0u);
}

TEST(LumoChartSharedLimits, NewMaximumsAndMinimumsTakeTheExtremes)
{
    auto chart = makeChart();
    chart->setItemCount(3);
    // A new maximum is taken only if it lies above the item's current minimum, and a new minimum
    // only if it lies below the current maximum, so the order of these two calls matters. Item 2
    // ends at -400 to 300, the widest range, and supplies the shared labels.
    chart->SetNewMaximums(50, 300, -200, 7, 7, 7);  // item 3: -200 is not above -100
    chart->SetNewMinimums(-20, -400, 150, 0, 0, 0); // item 3: 150 is not below 100
    EXPECT_FLOAT_EQ(chart->GetMax(2), 300);
    EXPECT_FLOAT_EQ(chart->GetMax(3), 100);
    EXPECT_FLOAT_EQ(chart->GetMin(3), -100);
    EXPECT_FLOAT_EQ(chart->GetMax(4), 7) << "items above ItemCount still take new limits";
    EXPECT_EQ(chart->chartLayout().maxLabels[0].caption, "300");
    EXPECT_EQ(chart->chartLayout().minLabels[0].caption, "-400");
    EXPECT_FALSE(chart->allMaxEqual());
    EXPECT_FALSE(chart->allMinEqual());
}

TEST(LumoChartArguments, InvalidItemNumbersAreIgnored)
{
    auto chart = makeChart();
    chart->setShowMinMax(2);
    feedAll(*chart, num(0));
    // The cycle position serves as the sign of a redraw, so it is read after the feed and before
    // the bad calls.
    const int cycle = chart->cycleItem();
    chart->SetMinMax(7, 0, 1);
    chart->SetMinMax(0, 0, 1);
    chart->ShowLine(7, false);
    EXPECT_EQ(chart->cycleItem(), cycle) << "nothing was redrawn";
    // The getters answer 0 for a number that is no item, which a caller cannot tell from a real
    // limit of 0.
    EXPECT_FLOAT_EQ(chart->GetMax(0), 0);
    EXPECT_FLOAT_EQ(chart->GetMin(7), 0);
}

TEST(LumoChartArguments, EmptyRangeKeepsLimitsButStillRefreshes)
{
    auto chart = makeChart();
    setAllLimits(*chart, 0, 100);
    chart->setShowMinMax(1); // shows both shared labels until the next layout
    ASSERT_TRUE(chart->chartLayout().minLabels[0].visible);
    chart->SetMinMax(7, 0, 1);
    EXPECT_TRUE(chart->chartLayout().minLabels[0].visible) << "no layout for item 7";
    // An empty range is treated differently from a bad item number: the old limits stay, but the
    // layout still runs. It hides the minimum label because the lower limit is 0, and that makes
    // the otherwise invisible refresh testable.
    chart->SetMinMax(2, 5, 5);
    EXPECT_FLOAT_EQ(chart->GetMax(2), 100);
    EXPECT_FLOAT_EQ(chart->GetMin(2), 0);
    EXPECT_FALSE(chart->chartLayout().minLabels[0].visible) << "layout ran again";
}

TEST(LumoChartArguments, InfiniteRangesAreRefused)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float big = std::numeric_limits<float>::max();
    const float nan = std::nanf("");
    struct Case
    {
        const char* name;
        std::function<void(LumoChart&)> call;
    };
    // Finite limits are not enough, as their difference must be finite too: big minus -big
    // overflows a float to infinity. Comparisons with a NaN are false, so a test written as low >=
    // high would let one through.
    const Case cases[] = {
        {"infinite pair", [&](LumoChart& c) { c.SetMinMax(1, -inf, inf); }},
        {"infinite top", [&](LumoChart& c) { c.SetMinMax(1, 0, inf); }},
        {"span beyond single", [&](LumoChart& c) { c.SetMinMax(1, -big, big); }},
        {"no-number low", [&](LumoChart& c) { c.SetMinMax(1, nan, 1); }},
        {"no-number high", [&](LumoChart& c) { c.SetMinMax(1, 0, nan); }},
        {"infinite maximum", [&](LumoChart& c) { c.SetNewMaximums(inf, 100, 100, 100, 100, 100); }},
        {"infinite minimum", [&](LumoChart& c) { c.SetNewMinimums(-inf, 0, 0, 0, 0, 0); }},
        {"no-number maximum",
         [&](LumoChart& c) { c.SetNewMaximums(nan, 100, 100, 100, 100, 100); }},
    };
    for (const Case& c : cases) {
        auto chart = makeChart();
        // Known limits go in first, so a refused call can be recognised by 0 and 100 still being
        // there. Rows that set several items repeat these values for the others.
        setAllLimits(*chart, 0, 100);
        c.call(*chart);
        EXPECT_FLOAT_EQ(chart->GetMin(1), 0) << c.name;
        EXPECT_FLOAT_EQ(chart->GetMax(1), 100) << c.name;
        EXPECT_TRUE(std::isfinite(chart->chartLayout().xAxis.y1)) << c.name;
    }
}

TEST(LumoChartBiPolar, SwitchingOnAndOffRestoresTheLimits)
{
    struct Case
    {
        float low, high, bipolarLow, bipolarHigh;
    };
    // Bipolar limits take the larger absolute value on both sides: -20 to -10 becomes -20 to 20.
    // The third row, 10 to 20, gives the same result, so the original limits must be remembered,
    // as they cannot be worked out from the bipolar ones.
    const Case cases[] = {{0, 100, -100, 100}, {-20, -10, -20, 20}, {10, 20, -20, 20}};
    auto chart = makeChart();
    chart->setItemCount(3);
    for (int i = 1; i <= 3; ++i)
        chart->SetMinMax(i, cases[i - 1].low, cases[i - 1].high);
    // The limits set above must have turned bipolar mode off; otherwise the next call would set
    // the current value and do nothing.
    ASSERT_FALSE(chart->biPolar());
    KeyRecorder spy(*chart);

    chart->setBiPolar(true);
    EXPECT_TRUE(chart->biPolar());
    EXPECT_TRUE(chart->allSymmetric());
    for (int i = 1; i <= 3; ++i) {
        EXPECT_FLOAT_EQ(chart->GetMin(i), cases[i - 1].bipolarLow) << i;
        EXPECT_FLOAT_EQ(chart->GetMax(i), cases[i - 1].bipolarHigh) << i;
    }
    chart->setBiPolar(true);
    ASSERT_EQ(spy.count(), 1) << "setting the current value does nothing";

    chart->setBiPolar(false);
    for (int i = 1; i <= 3; ++i) {
        EXPECT_FLOAT_EQ(chart->GetMin(i), cases[i - 1].low) << i;
        EXPECT_FLOAT_EQ(chart->GetMax(i), cases[i - 1].high) << i;
    }
    EXPECT_EQ(spy.count(), 2);
    EXPECT_EQ(spy.keys.at(1), "BiPolar");
}

TEST(LumoChartBiPolar, RestoredChartSwitchedOffFallsBackToSavedLimits)
{
    auto chart = makeChart();
    // No limits were ever set on this chart, so there is no earlier range to return to and each
    // item gets 0 to 100.
    chart->setBiPolar(false);
    for (int i = 1; i <= 6; ++i) {
        EXPECT_FLOAT_EQ(chart->GetMin(i), 0) << i;
        EXPECT_FLOAT_EQ(chart->GetMax(i), 100) << i;
    }
}

TEST(LumoChartPointCount, AcceptedRangeAndLabels)
{
    struct Case
    {
        int count;
        bool accepted;
        const char* half;
    };
    // 10..19 are accepted: the graph options dialog offers them.
    const Case cases[] = {{25, true, "12.5"},  {10, true, "5"},   {19, true, "9.5"},
                          {400, true, "200"},  {9, false, "100"}, {401, false, "100"},
                          {200, false, "100"}, {-5, false, "100"}};
    for (const Case& c : cases) {
        auto chart = makeChart();
        KeyRecorder spy(*chart);
        chart->setPointCount(c.count);
        EXPECT_EQ(chart->pointCount(), c.accepted ? c.count : 200) << c.count;
        EXPECT_EQ(spy.count(), c.accepted ? 1 : 0) << c.count;
        EXPECT_EQ(chart->chartLayout().halfPoints.caption, c.half) << c.count;
        EXPECT_EQ(chart->chartLayout().maxPoints.caption, QString::number(chart->pointCount()));
    }
}

TEST(LumoChartItemCount, RejectsOutOfRangeAndRelaysOutWhenTiled)
{
    auto chart = makeChart();
    for (int bad : {0, 7, -1}) {
        chart->setItemCount(bad);
        EXPECT_EQ(chart->itemCount(), 6) << bad;
    }
    chart->setTileChart(true);
    // In tiled mode the number of bands follows ItemCount at once, without a new sample: two items
    // give two bands, and gLines[2] is hidden.
    chart->setItemCount(2);
    EXPECT_EQ(chart->chartLayout().bandCount, 2);
    EXPECT_TRUE(chart->chartLayout().gLines[1].visible);
    EXPECT_FALSE(chart->chartLayout().gLines[2].visible);
}

TEST(LumoChartNotifications, EverySetterNamesItsKey)
{
    struct Case
    {
        const char* key;
        std::function<void(LumoChart&)> set;
    };
    // Each row sets a value that differs from the default, since setting the current value
    // notifies nothing. The key for a line colour carries the item number.
    const Case cases[] = {
        {"ItemCount", [](LumoChart& c) { c.setItemCount(3); }},
        {"PointCount", [](LumoChart& c) { c.setPointCount(30); }},
        {"BiPolar", [](LumoChart& c) { c.setBiPolar(false); }},
        {"BackColor", [](LumoChart& c) { c.setBackColor(0x123456); }},
        {"LineColor4", [](LumoChart& c) { c.setLineColor(4, 0x123456); }},
        {"ShowMinMax", [](LumoChart& c) { c.setShowMinMax(2); }},
        {"ShowGrid", [](LumoChart& c) { c.setShowGrid(3); }},
        {"TileChart", [](LumoChart& c) { c.setTileChart(true); }},
    };
    for (const Case& c : cases) {
        auto chart = makeChart();
        KeyRecorder spy(*chart);
        // A fresh chart for each row keeps an earlier setter from changing the start value or
        // adding to the count.
        c.set(*chart);
        ASSERT_EQ(spy.count(), 1) << c.key;
        EXPECT_EQ(spy.keys.at(0), c.key);
    }
}

TEST(LumoChartColours, LineColourRecoloursTheItemLabels)
{
    auto chart = makeChart();
    chart->setLineColor(3, 0x102030);
    const ChartLayout& l = chart->chartLayout();
    EXPECT_EQ(chart->lineColor(3), 0x102030u);
    EXPECT_EQ(l.maxLabels[3].color, 0x102030u);
    EXPECT_EQ(l.minLabels[3].color, 0x102030u);
    EXPECT_EQ(l.zeroLabels[3].color, 0x102030u);
    EXPECT_EQ(chart->lineColor(0), 0u);
    // A colour for an item that does not exist is dropped, and reading it back gives 0, the same
    // answer as for item 0.
    chart->setLineColor(7, 0x1);
    EXPECT_EQ(chart->lineColor(7), 0u);
}

} // namespace
} // namespace orvant::test
