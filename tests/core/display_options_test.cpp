/*
 * Drives DisplayOptions through its setters and compares both the values it then reports and the
 * change signals it sent. Announcements listens to the signals and appends a line for each, so a
 * test compares one ordered list and a missing, extra or reordered signal fails. It hears only
 * what happens after it is constructed, so any preparation that should not count has to come
 * first. The starting values matter throughout, since setting an option to what it already is
 * should stay silent.
 */
#include "core/display_options.h"

#include <gtest/gtest.h>

#include <QStringList>

namespace orvant {
namespace {

// Every change the options announced, in order, as "name=value".
struct Announcements
{
    explicit Announcements(DisplayOptions& o)
    {
        // Builds one slot per signal. The generic parameter takes bool, int and enum values alike,
        // and int() turns them into numbers, so MinMaxMode::Scroll is noted as minmax=2 and None
        // as minmax=0.
        const auto note = [this](const char* name) {
            return [this, name](auto value) {
                seen << QStringLiteral("%1=%2").arg(QLatin1String(name)).arg(int(value));
            };
        };
        // The lambdas keep a pointer to this object and the connections last as long as o. So this
        // object must not be copied or moved, and no setter may run on o after it is gone.
        QObject::connect(&o, &DisplayOptions::gridChanged, note("grid"));
        QObject::connect(&o, &DisplayOptions::bipolarChanged, note("bipolar"));
        QObject::connect(&o, &DisplayOptions::tiledChanged, note("tiled"));
        QObject::connect(&o, &DisplayOptions::clockAxisChanged, note("clock"));
        QObject::connect(&o, &DisplayOptions::minMaxChanged, note("minmax"));
        QObject::connect(&o, &DisplayOptions::pointCountChanged, note("points"));
        QObject::connect(&o, &DisplayOptions::colorsChanged, [this] { seen << "colors"; });
    }
    QStringList seen;
};

TEST(DisplayOptions, StartAsTheMenuIsBuilt)
{
    const DisplayOptions o;
    EXPECT_FALSE(o.grid());
    EXPECT_TRUE(o.bipolar());
    EXPECT_FALSE(o.tiled());
    EXPECT_FALSE(o.clockAxis());
    EXPECT_EQ(o.minMax(), MinMaxMode::Absolute);
    const GraphMarks defaults;
    EXPECT_EQ(o.marks().grid, defaults.grid);
    EXPECT_EQ(o.marks().bipolar, defaults.bipolar);
    EXPECT_EQ(o.marks().tiled, defaults.tiled);
    EXPECT_EQ(o.marks().clockAxis, defaults.clockAxis);
    EXPECT_EQ(o.pointCount(), kDefaultPointsPerVariable);
    EXPECT_EQ(o.backColor(), kDefaultBackgroundColor);
    // Slots count from 1 while the default colours are indexed from 0, hence slot - 1.
    for (int slot = 1; slot <= kVariableCount; ++slot)
        EXPECT_EQ(o.lineColor(slot), kDefaultColors.at(std::size_t(slot - 1))) << slot;
}

// The views follow the signals, so a value set again must not run them twice. The colours
// are the exception: the colour dialog's OK shows them again even when none changed.
TEST(DisplayOptions, EachChangeIsAnnouncedOnceAndTheSameValueNotAtAll)
{
    DisplayOptions o;
    Announcements a(o);
    o.setGrid(true);
    o.setGrid(true);
    // Bipolar starts as true, so this call adds nothing; only the switch to false does. The
    // Absolute mode and the default point count below are silent for the same reason.
    o.setBipolar(true);
    o.setBipolar(false);
    o.setTiled(true);
    o.setClockAxis(true);
    o.setMinMax(MinMaxMode::Absolute);
    o.setMinMax(MinMaxMode::Scroll);
    o.setMinMax(MinMaxMode::None);
    o.setPointCount(kDefaultPointsPerVariable);
    o.setPointCount(50);
    std::array<std::uint32_t, kVariableCount> lines = kDefaultColors;
    lines.back() = 0x123456;
    o.setColors(0x654321, lines);
    EXPECT_EQ(a.seen, (QStringList{"grid=1", "bipolar=0", "tiled=1", "clock=1", "minmax=2",
                                   "minmax=0", "points=50", "colors"}));
    EXPECT_TRUE(o.grid());
    EXPECT_FALSE(o.bipolar());
    EXPECT_TRUE(o.tiled());
    EXPECT_TRUE(o.clockAxis());
    EXPECT_EQ(o.minMax(), MinMaxMode::None);
    EXPECT_EQ(o.pointCount(), 50);
    EXPECT_EQ(o.backColor(), 0x654321U);
    EXPECT_EQ(o.lineColor(kVariableCount), 0x123456U);
    EXPECT_EQ(o.lineColor(1), kDefaultColors.front());
    // The very same colours again: the count of announcements still goes from 1 to 2.
    o.setColors(0x654321, lines);
    EXPECT_EQ(a.seen.count(QStringLiteral("colors")), 2);
}

// Loaded marks announce what differs; the min/max mode is not stored and stays.
TEST(DisplayOptions, MarksAnnounceOnlyWhatTheyChange)
{
    DisplayOptions o;
    o.setMinMax(MinMaxMode::Scroll);
    // Connected after the mode was set, so that change is not in the list.
    Announcements a(o);
    // Four marks are given but two announced: bipolar was already true and tiled already false.
    o.setMarks(GraphMarks{true, true, false, true});
    EXPECT_EQ(a.seen, (QStringList{"grid=1", "clock=1"}));
    EXPECT_EQ(o.minMax(), MinMaxMode::Scroll);
    EXPECT_TRUE(o.marks().grid);
    EXPECT_TRUE(o.marks().clockAxis);

    // The point count and the colours likewise; the colours once for all seven.
    GraphMarks look;
    // The other fields of look are defaults, so loading it also turns grid and clock axis off
    // again, which gives grid=0 and clock=0 in the expected list.
    look.pointCount = 400;
    look.lineColors[2] = 0;
    o.setMarks(look);
    // Loading equal marks is silent even for the colours, unlike a repeated setColors.
    o.setMarks(look);
    EXPECT_EQ(a.seen,
              (QStringList{"grid=1", "clock=1", "grid=0", "clock=0", "points=400", "colors"}));
    // A change of the background alone is enough to announce the colours once more.
    look.backColor = 0;
    o.setMarks(look);
    EXPECT_EQ(a.seen.count(QStringLiteral("colors")), 2);
    // Index 2 of lineColors is slot 3.
    EXPECT_EQ(o.lineColor(3), 0U);
    EXPECT_EQ(o.backColor(), 0U);
    EXPECT_EQ(o.pointCount(), 400);
}

} // namespace
} // namespace orvant
