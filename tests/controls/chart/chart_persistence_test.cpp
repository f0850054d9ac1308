/*
 * Moves a chart's properties through a PropertyBag in both directions and checks what survives.
 * The restore tests load an empty, partial, upper-cased or out-of-range bag and then read the
 * getters, the sample store and the computed layout. The save tests look at which keys end up in
 * the bag. expectDefaults holds the shared list of default values, so a changed default has to be
 * updated there.
 */
#include "chart_test_support.h"

#include <gtest/gtest.h>

namespace orvant::test {
namespace {

// showMinMax is a parameter so that a test which stores just that one key can still check that the
// other properties fell back to their defaults.
void expectDefaults(const LumoChart& chart, int showMinMax = 1)
{
    EXPECT_EQ(chart.itemCount(), 6);
    EXPECT_EQ(chart.pointCount(), 200);
    EXPECT_TRUE(chart.biPolar());
    EXPECT_EQ(chart.showMinMax(), showMinMax);
    EXPECT_EQ(chart.showGrid(), 0);
    EXPECT_FALSE(chart.tileChart());
    EXPECT_EQ(chart.backColor(), 0x8000000Fu);
    const OleColor colours[] = {0, 0xFF0000, 0x00FFFF, 0xFF00FF, 0x0000FF, 0xFFFF00, 0x00FF00};
    // Items count from 1, so entry 0 checks the answer for a number that is no item, and item n's
    // default sits at index n.
    for (int n = 0; n <= 6; ++n)
        EXPECT_EQ(chart.lineColor(n), colours[n]) << n;
}

TEST(LumoChartPersistence, EmptyStoreRestoresDefaultsAndEmptySamples)
{
    auto chart = makeChart();
    // Old samples and a non-default item count go in first, so the checks below show that restore
    // replaces existing state.
    feedAll(*chart, num(5));
    chart->setItemCount(2);
    chart->restore(PropertyBag());
    expectDefaults(*chart);
    for (int i = 1; i <= 6; ++i) {
        EXPECT_FLOAT_EQ(chart->GetMax(i), 100);
        EXPECT_FLOAT_EQ(chart->GetMin(i), -100);
        for (int p = 0; p <= 400; ++p)
            ASSERT_TRUE(chart->sample(i, p).isMarker()) << i << " " << p;
    }
    EXPECT_EQ(chart->chartLayout().maxLabels[0].caption, "100");
    EXPECT_EQ(chart->chartLayout().minLabels[0].caption, "-100");
}

TEST(LumoChartPersistence, StoreWithOnlyLowerCaseShowMinMax)
{
    auto chart = makeChart();
    PropertyBag bag;
    bag.setValue("showminmax", 0);
    KeyRecorder spy(*chart);
    chart->restore(bag);
    expectDefaults(*chart, 0);
    EXPECT_EQ(spy.count(), 0) << "restore notifies nothing";
    EXPECT_FALSE(chart->chartLayout().maxLabels[0].visible);
}

TEST(LumoChartPersistence, SavingDefaultsWritesNothing)
{
    auto chart = makeChart();
    PropertyBag bag;
    chart->save(bag);
    EXPECT_TRUE(bag.isEmpty()) << bag.keys().join(',').toStdString();
}

TEST(LumoChartPersistence, InitialiseUsesTheControlsOwnBackground)
{
    auto chart = makeChart();
    chart->setDesignMode(true);
    KeyRecorder spy(*chart);
    chart->initialise();
    EXPECT_EQ(chart->backColor(), 0xC0C0C0u);
    EXPECT_EQ(spy.count(), 0);
    PropertyBag bag;
    chart->save(bag);
    // The background set by initialise differs from 0x8000000F, the default after restoring an
    // empty bag, so save has to write it.
    EXPECT_EQ(bag.keys(), QStringList{"BackColor"});
    EXPECT_EQ(OleColor(bag.value("backcolor").toLongLong()), 0xC0C0C0u);
}

TEST(LumoChartPersistence, ItemCount3RestoredDrawsThreeItems)
{
    auto chart = makeChart();
    PropertyBag bag;
    bag.setValue("ItemCount", 3);
    chart->restore(bag);
    EXPECT_EQ(chart->itemCount(), 3);
    feedAll(*chart, num(1));
    feedAll(*chart, num(2));
    ASSERT_EQ(chart->curves().runs.size(), 3u);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(chart->curves().runs[i].item, i + 1);
}

TEST(LumoChartPersistence, EveryPropertyRoundTripsUnderAnyKeyCase)
{
    auto source = makeChart();
    source->setBackColor(0x80000005);
    for (int n = 1; n <= 6; ++n)
        source->setLineColor(n, 0x010101u * n);
    source->setItemCount(4);
    source->setPointCount(15);
    source->setBiPolar(false);
    source->setShowMinMax(2);
    source->setShowGrid(3);
    source->setTileChart(true);
    PropertyBag saved;
    source->save(saved);
    // BackColor, six line colours and six other properties make 13 keys. Each was set to a
    // non-default value above, because save leaves defaults out.
    EXPECT_EQ(saved.keys().size(), 13);

    PropertyBag shouted;
    for (const QString& key : saved.keys())
        shouted.setValue(key.toUpper(), saved.value(key));
    auto target = makeChart();
    target->restore(shouted);
    EXPECT_EQ(target->backColor(), 0x80000005u);
    for (int n = 1; n <= 6; ++n)
        EXPECT_EQ(target->lineColor(n), 0x010101u * n) << n;
    EXPECT_EQ(target->itemCount(), 4);
    EXPECT_EQ(target->pointCount(), 15);
    EXPECT_FALSE(target->biPolar());
    EXPECT_EQ(target->showMinMax(), 2);
    EXPECT_EQ(target->showGrid(), 3);
    EXPECT_TRUE(target->tileChart());
    // Calling setBiPolar(false) on a fresh chart moves the lower limit to 0, but restoring BiPolar
    // as false leaves it at -100.
    EXPECT_FLOAT_EQ(target->GetMin(1), -100) << "restored scales ignore BiPolar";
}

TEST(LumoChartPersistence, DamagedCountsAreClampedIntoTheSampleStore)
{
    struct Case
    {
        int items, points, expectedItems, expectedPoints;
    };
    // restore pulls a bad count to the nearest bound, 1 to 6 items and 10 to 400 points, whereas
    // the setters ignore such a value and keep the old one.
    const Case cases[] = {{9, 5000, 6, 400}, {0, 3, 1, 10}, {-4, -1, 1, 10}};
    for (const Case& c : cases) {
        PropertyBag bag;
        bag.setValue("ItemCount", c.items);
        bag.setValue("PointCount", c.points);
        auto chart = makeChart();
        chart->restore(bag);
        EXPECT_EQ(chart->itemCount(), c.expectedItems);
        EXPECT_EQ(chart->pointCount(), c.expectedPoints);
        feedAll(*chart, num(1)); // must stay inside the store
    }
}

} // namespace
} // namespace orvant::test
