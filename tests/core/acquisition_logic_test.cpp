/*
 * Checks how label texts become variable values, how those values set the chart scales, and how
 * saved settings, alarm limits and the selection are applied. Tests set up an AppState, run one
 * function on it, and compare the changed slots or the returned outcome. Slots are numbered from
 * 1, while label texts, tick values, display ranges and saved arrays are indexed from 0, so index
 * 0 belongs to slot 1. A marker stands for no value, and the observed range widened by incoming
 * values is what the scaling functions work from.
 */
#include "core/acquisition_logic.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace orvant {
namespace {

const Value kMarker = Value::marker();
Value num(double v) { return Value::fromDouble(v); }

// Names and enables slots 1 to count and leaves the others as AppState creates them; each test
// then changes only what it is about.
AppState enabledState(int count)
{
    AppState s;
    for (int i = 1; i <= count; ++i) {
        s.slot(i).itemName = QStringLiteral("ITEM%1").arg(i);
        s.slot(i).enabled = EnabledState::On;
    }
    return s;
}

TEST(WarmUp, FirstTickSeedsRangesAndLaterTicksWiden)
{
    AppState s = enabledState(6);
    // Besides plain numbers the texts include an empty one, an error text, hexadecimal after a
    // hash sign (FF is 255) and a decimal comma (1.5).
    LabelTexts texts{QStringLiteral("10"), QString(), QStringLiteral("DDE-Error!"),
                     QStringLiteral("#FF"), QStringLiteral("-"), QStringLiteral("1,5")};
    EXPECT_FALSE(WarmUpStep(s, texts));
    EXPECT_EQ(s.warmUpTicks, 1);
    EXPECT_EQ(s.slot(1).observedMax, num(10));
    EXPECT_TRUE(s.slot(2).value.isMarker()) << "an empty label is no value";
    EXPECT_TRUE(s.slot(2).observedMax.isMarker());
    EXPECT_TRUE(s.slot(3).value.isMarker()) << "a text without a number is no value, not 0";
    EXPECT_EQ(s.slot(4).value.kind(), Value::Kind::Single);
    EXPECT_EQ(s.slot(4).value, num(255));
    EXPECT_EQ(s.slot(6).value, num(1.5));

    // Slot 1 goes from 10 down to 4, so only its minimum may move. Slot 2 gets its first number
    // after a tick without one.
    texts[0] = QStringLiteral("4");
    texts[1] = QStringLiteral("7");
    EXPECT_FALSE(WarmUpStep(s, texts));
    EXPECT_EQ(s.slot(1).observedMax, num(10));
    EXPECT_EQ(s.slot(1).observedMin, num(4));
    // The marker counts as the greater: a later number replaces the minimum only.
    EXPECT_TRUE(s.slot(2).observedMax.isMarker());
    EXPECT_EQ(s.slot(2).observedMin, num(7));
}

TEST(WarmUp, FourthTickAsksForInitialScalesOnce)
{
    AppState s = enabledState(1);
    LabelTexts texts{QStringLiteral("1")};
    std::vector<bool> due;
    // One tick more than needed is run, to show that the request comes on the fourth tick alone
    // and does not repeat on the fifth, although the counter goes on.
    for (int t = 0; t < 5; ++t)
        due.push_back(WarmUpStep(s, texts));
    EXPECT_EQ(due, (std::vector<bool>{false, false, false, true, false}));
    EXPECT_EQ(s.warmUpTicks, 5);
}

TEST(WarmUp, UnconvertibleTextKeepsLastValueAndGoesOn)
{
    AppState s = enabledState(2);
    s.slot(1).value = num(3);
    // The text starts like a hexadecimal number but has no valid digits. Slot 1 must keep its 3,
    // and the step must still reach slot 2 rather than stop at the failure.
    LabelTexts texts{QStringLiteral("#XYZ"), QStringLiteral("8")};
    WarmUpStep(s, texts);
    EXPECT_EQ(s.slot(1).value, num(3));
    EXPECT_EQ(s.slot(2).value, num(8));
    EXPECT_EQ(s.slot(2).readNumber, 8.0);
}

// A text with no number at all leaves the variable without a value (a gap, not 0); a
// text that cannot be read, a number beyond single precision or a slot that is not
// linked changes nothing.
TEST(ValueNotification, StoredWhenEnabledAndNumericClearedWithoutANumber)
{
    // Stored and cleared exclude each other; when both are false the slot must be exactly as it
    // was.
    struct Case
    {
        EnabledState enabled;
        const char* text;
        bool stored;
        bool cleared;
        Value after;
    };
    const Value none = Value::marker();
    const Case cases[] = {
        {EnabledState::On, "12.5", true, false, num(12.5)},
        {EnabledState::On, "12.5 bar", true, false, num(12.5)},
        {EnabledState::On, "", false, true, none},
        {EnabledState::On, "-", false, true, none},
        {EnabledState::On, "N/A", false, true, none},
        {EnabledState::On, R"({"pv": 3})", false, true, none},
        {EnabledState::On, "#GG", false, false, num(1)},
        {EnabledState::On, "1e300", false, false, num(1)}, // beyond single precision
        {EnabledState::Off, "12.5", false, false, num(1)},
        {EnabledState::LinkFailed, "DDE-Error!", false, false, num(1)},
    };
    for (const Case& c : cases) {
        AppState s = enabledState(1);
        s.slot(1).enabled = c.enabled;
        // Starting from 1, a value that none of the texts contains, makes an untouched slot
        // distinguishable from a stored or cleared one.
        s.slot(1).value = num(1);
        const auto out = ApplyValueText(s, 1, QString::fromUtf8(c.text), false);
        EXPECT_EQ(out.stored, c.stored) << c.text;
        EXPECT_EQ(out.cleared, c.cleared) << c.text;
        EXPECT_EQ(s.slot(1).value, c.after) << c.text;
    }
}

// A tick feeds the chart only while recording, and then only if there is a connection or a
// variable was lost with its server. An outage thus goes on being drawn, whereas a recording in
// which no link ever worked draws nothing.
TEST(ServerOutage, TicksGoOnWithoutWarmingUp)
{
    struct Case
    {
        const char* situation;
        bool recording;
        bool noConnection;
        bool serverLost;
        bool feeds;
        bool warmsUp;
    };
    const Case cases[] = {
        {"linked and recording", true, false, false, true, true},
        {"server lost while recording", true, true, true, true, false},
        {"server lost, recording stopped", false, true, true, false, false},
        {"no link working, none lost", true, true, false, false, false},
    };
    for (const Case& c : cases) {
        AppState s = enabledState(2);
        s.run.setRecording(c.recording);
        s.noConnection = c.noConnection;
        // Only one of the two slots is marked lost: a single lost variable is enough to keep the
        // ticks going.
        s.slot(2).serverLost = c.serverLost;
        EXPECT_EQ(TickFeedsChart(s), c.feeds) << c.situation;
        // Warming up matters only on a tick that feeds the chart, so the two answers are judged
        // together.
        EXPECT_EQ(TickFeedsChart(s) && TickWarmsUp(s), c.warmsUp) << c.situation;
    }
}

TEST(ServerOutage, LostVariablesFeedTheMarkerAndKeepTheirValue)
{
    AppState s = enabledState(3);
    s.slot(1).value = num(5);
    s.slot(2).value = num(6);
    s.slot(3).value = num(7); // stopped by the user before the server left: not lost
    s.slot(1).serverLost = true;
    s.slot(2).serverLost = true;
    // The marker is put into the returned tick values only; the slots themselves keep 5 and 6, as
    // the check on slot 1 below shows.
    const TickValues v = ValuesForTick(s);
    EXPECT_TRUE(v[0].isMarker());
    EXPECT_TRUE(v[1].isMarker());
    EXPECT_EQ(v[2], num(7));
    EXPECT_EQ(s.slot(1).value, num(5));

    // The label of a lost variable shows the error text, which would read as 0.
    s.slot(1).observedMin = num(5);
    // Because slot 1 is lost the text must be refused outright. Had it been taken as 0, the
    // observed minimum would have dropped from 5 to 0 and spoiled later scaling.
    const auto out = ApplyValueText(s, 1, QStringLiteral("DDE-Error!"), false);
    EXPECT_FALSE(out.stored);
    EXPECT_EQ(s.slot(1).observedMin, num(5));
}

// The number as read goes with it for the recording; a number beyond single precision
// is not taken, and the one before stays in both.
TEST(ValueNotification, StoresSinglePrecisionBesideTheNumberAsRead)
{
    AppState s = enabledState(1);
    ApplyValueText(s, 1, QStringLiteral("0.1"), false);
    EXPECT_EQ(s.slot(1).value.kind(), Value::Kind::Single);
    // 0.1 has no exact binary form, so its float and double versions differ. Comparing against
    // 0.1F here and 0.1 below shows which precision each field holds; a number that had passed
    // through a float would fail the second check.
    EXPECT_EQ(s.slot(1).value.toSingle(), 0.1F);
    EXPECT_EQ(s.slot(1).readNumber, 0.1);
    // The largest float is about 3.4e38, so 1e300 would turn into infinity in single precision.
    ApplyValueText(s, 1, QStringLiteral("1e300"), false);
    EXPECT_EQ(s.slot(1).value.toSingle(), 0.1F);
    EXPECT_EQ(s.slot(1).readNumber, 0.1);
}

TEST(DynamicScaling, EqualToExtremeIsNoChange)
{
    AppState s = enabledState(1);
    s.slot(1).dynamicScale = true;
    s.slot(1).observedMax = num(50);
    s.slot(1).observedMin = num(0);
    // 50 equals the observed maximum and widens nothing, while 51 goes past it and moves the
    // scale.
    EXPECT_FALSE(ApplyValueText(s, 1, QStringLiteral("50"), false).scaleChanged);
    EXPECT_TRUE(ApplyValueText(s, 1, QStringLiteral("51"), false).scaleChanged);
}

TEST(DynamicScaling, FollowsObservedRange)
{
    // The new text first widens the observed range, and the scale is then taken from it. With
    // bipolar scales the bound of larger magnitude is used on both sides: an observed 0 to 20 and
    // a new -50 give -50 to 20, so the scale becomes -50 to 50.
    struct Case
    {
        const char* name;
        bool bipolar;
        double observedMin, observedMax;
        const char* text;
        float expectMin, expectMax;
    };
    // Not bipolar, both bounds follow the data (a new maximum used to be ignored and
    // ran off the top of the chart).
    const Case cases[] = {
        {"new minimum", false, 0, 100, "-20", -20, 100},
        {"new maximum follows too", false, 0, 100, "150", 0, 150},
        {"bipolar, minimum dominates", true, 0, 20, "-50", -50, 50},
        {"bipolar, maximum dominates", true, -10, 20, "70", -70, 70},
    };
    for (const Case& c : cases) {
        AppState s = enabledState(1);
        VariableSlot& v = s.slot(1);
        v.dynamicScale = true;
        // Both bounds start at 0 and 100, so a bound that should follow the data but is left alone
        // shows up as a wrong expected value.
        v.scaleMin = 0;
        v.scaleMax = 100;
        v.observedMin = num(c.observedMin);
        v.observedMax = num(c.observedMax);
        EXPECT_TRUE(ApplyValueText(s, 1, QString::fromUtf8(c.text), c.bipolar).scaleChanged) << c.name;
        EXPECT_EQ(v.scaleMin, c.expectMin) << c.name;
        EXPECT_EQ(v.scaleMax, c.expectMax) << c.name;
    }
}

TEST(DynamicScaling, MarkerMaximumLeavesUpperBound)
{
    AppState s = enabledState(1);
    VariableSlot& v = s.slot(1);
    v.dynamicScale = true;
    v.scaleMax = 100;
    // With the marker as maximum there is no number to follow at the top, so only the lower bound
    // moves to -5 and the 100 has to stay.
    v.observedMax = kMarker;
    v.observedMin = num(0);
    ApplyValueText(s, 1, QStringLiteral("-5"), false);
    EXPECT_EQ(v.scaleMin, -5.0F);
    EXPECT_EQ(v.scaleMax, 100.0F);
}

TEST(AutoScale, WidensObservedRangeByFive)
{
    // The bound away from zero is multiplied by five and the one nearer zero divided by five: 8 to
    // 12 gives 8 / 5 = 1.6 and 12 * 5 = 60, mirrored for negative ranges. Bipolar takes the larger
    // magnitude for both sides. An observed range of 0 to 0 yields 0 to 1, so the scale never has
    // zero height. For 1e38 the product 5e38 exceeds a float and is held at the largest one.
    struct Case
    {
        double lo, hi;
        bool bipolar;
        float expectMin, expectMax;
    };
    const Case cases[] = {
        {8, 12, false, 1.6F, 60},     {-12, -8, false, -60, -1.6F}, {0, 0, false, 0, 1},
        {8, 12, true, -60, 60},       {-12, -8, true, -60, 60},
        {-1e38, 1e38, false, -std::numeric_limits<float>::max(), std::numeric_limits<float>::max()},
    };
    for (const Case& c : cases) {
        AppState s = enabledState(1);
        s.topicName = QStringLiteral("PID1");
        s.slot(1).observedMin = num(c.lo);
        s.slot(1).observedMax = num(c.hi);
        AutoScale(s, c.bipolar);
        EXPECT_FLOAT_EQ(s.slot(1).scaleMin, c.expectMin) << c.lo << ".." << c.hi;
        EXPECT_FLOAT_EQ(s.slot(1).scaleMax, c.expectMax) << c.lo << ".." << c.hi;
    }
}

// A server's display range is the first scale of a new variable, whatever came first;
// under bipolar scales symmetric about zero, and within single precision.
TEST(AutoScale, TakesTheServersDisplayRange)
{
    // Under bipolar scales the larger magnitude again sets both sides, so -20 to 80 becomes -80 to
    // 80 and -90 to 10 becomes -90 to 90.
    struct Case
    {
        double low, high;
        bool bipolar;
        float expectMin, expectMax;
    };
    const Case cases[] = {
        {0, 100, false, 0, 100},
        {0, 100, true, -100, 100},
        {-20, 80, true, -80, 80},
        {-90, 10, true, -90, 90},
        {-1e300, 1e300, false, -std::numeric_limits<float>::max(),
         std::numeric_limits<float>::max()},
    };
    for (const Case& c : cases) {
        AppState s = enabledState(2);
        s.topicName = QStringLiteral("PID1");
        // Every slot gets the same observed range of 8 to 12, which alone would scale to a maximum
        // of 60. Whatever differs in slot 1 must therefore come from the server's range.
        for (VariableSlot& v : s.vars) {
            v.observedMin = num(8);
            v.observedMax = num(12);
        }
        DisplayRanges ranges;
        // Only slot 1 has a range; the other entries stay empty and must fall back to the observed
        // values.
        ranges[0] = DisplayRange{c.low, c.high};
        AutoScale(s, c.bipolar, ranges);
        EXPECT_FLOAT_EQ(s.slot(1).scaleMin, c.expectMin) << c.low << ".." << c.high;
        EXPECT_FLOAT_EQ(s.slot(1).scaleMax, c.expectMax) << c.low << ".." << c.high;
        EXPECT_FLOAT_EQ(s.slot(2).scaleMax, 60) << "no range: from the values";
    }
}

TEST(AutoScale, LeavesSavedFailedAndDisabledSlotsAlone)
{
    AppState s = enabledState(4);
    s.topicName = QStringLiteral("PID1");
    s.saved.topic = QStringLiteral("PID1");
    s.saved.items[0] = s.slot(1).itemName; // same connection as saved
    s.slot(2).linkFailed = true;
    s.slot(2).enabled = EnabledState::LinkFailed;
    s.slot(3).enabled = EnabledState::Off;
    // All slots start at -7 to 7 with a usable observed range, so each one that keeps its 7 was
    // skipped for its own state and not for lack of data. Slot 4 is the control: 10 * 5 = 50.
    for (VariableSlot& v : s.vars) {
        v.scaleMin = -7;
        v.scaleMax = 7;
        v.observedMax = num(10);
        v.observedMin = num(1);
    }
    AutoScale(s, false);
    EXPECT_EQ(s.slot(1).scaleMax, 7.0F);
    EXPECT_EQ(s.slot(2).scaleMax, 7.0F);
    EXPECT_EQ(s.slot(3).scaleMax, 7.0F);
    EXPECT_EQ(s.slot(4).scaleMax, 50.0F);
}

// A saved scale is used only where topic and item both match. Slot 3 matches and takes -2.5 to 75.
// Slot 4 now holds another item than the saved one, so its saved 1 to 2 is ignored and it gets the
// bipolar default of -100 to 100.
TEST(InitialScales, SavedScaleOnlyForTheSameVariable)
{
    AppState s;
    s.topicName = QStringLiteral("PID1");
    s.saved.topic = QStringLiteral("PID1");
    s.slot(3).itemName = QStringLiteral("PID1.PV");
    s.saved.items[2] = QStringLiteral("PID1.PV");
    s.saved.minTexts[2] = QStringLiteral("-2.5");
    s.saved.maxTexts[2] = QStringLiteral("75");
    s.slot(4).itemName = QStringLiteral("PID1.SP");
    s.saved.items[3] = QStringLiteral("PID1.OUT");
    s.saved.minTexts[3] = QStringLiteral("1");
    s.saved.maxTexts[3] = QStringLiteral("2");
    s.saved.items[4] = QString(); // slot 5 matches an empty saved item but has no saved scale
    s.slot(5).scaleMin = 0;
    s.slot(5).scaleMax = 0;
    InitialScales(s, true);
    EXPECT_EQ(s.slot(3).scaleMin, -2.5F);
    EXPECT_EQ(s.slot(3).scaleMax, 75.0F);
    EXPECT_EQ(s.slot(4).scaleMin, -100.0F);
    EXPECT_EQ(s.slot(4).scaleMax, 100.0F);
    EXPECT_EQ(s.slot(5).scaleMin, 0.0F) << "an empty saved text leaves the bound";
    EXPECT_EQ(s.slot(5).scaleMax, 0.0F);
    // Slots start with the number 0 here, not with the marker.
    EXPECT_EQ(s.slot(1).value, num(0));
}

TEST(InitialAlarmLimits, SavedLimitsOnlyForTheSameVariable)
{
    AppState s;
    s.topicName = s.saved.topic = QStringLiteral("PID1");
    s.slot(1).itemName = s.saved.items[0] = QStringLiteral("PID1.PV");
    s.saved.alarmLimits[0] = {10.0, 70.0, 1.0, 5.0};
    s.slot(2).itemName = QStringLiteral("PID1.SP");
    s.saved.items[1] = QStringLiteral("PID1.OUT");
    // These limits belong to PID1.OUT, so they must not reach slot 2, which holds PID1.SP.
    s.saved.alarmLimits[1] = {std::nullopt, 90.0, 0.0, 0.0};
    s.slot(2).alarmLimits = {1.0, 2.0, 0.0, 0.0}; // left from before: a new item drops it
    InitialAlarmLimits(s);
    EXPECT_EQ(s.slot(1).alarmLimits, s.saved.alarmLimits[0]);
    EXPECT_FALSE(s.slot(2).alarmLimits.hasAny());
}

TEST(EffectiveAlarmLimits, TheUsersSideWinsOverTheSourcesEachSideAlone)
{
    ItemInfo source;
    source.alarmLow = 5.0;
    source.alarmHigh = 70.0;
    const AlarmLimits user{std::nullopt, 80.0, 0.5, 2.0};
    // The user gave no low limit, so the source's 5 fills in, while the user's 80 replaces the
    // source's 70. Deadband and delay come from the user's limits.
    const AlarmLimits limits = EffectiveAlarmLimits(user, source);
    EXPECT_EQ(limits.low, 5.0);
    EXPECT_EQ(limits.high, 80.0);
    EXPECT_EQ(limits.deadband, 0.5);
    EXPECT_EQ(limits.delaySeconds, 2.0);
    EXPECT_FALSE(EffectiveAlarmLimits({}, ItemInfo{}).hasAny()) << "neither says anything";
}

// Nothing is saved for the slot here, so the default applies: 0 to 100 when scales are not
// bipolar.
TEST(InitialScales, DefaultScaleFollowsBipolar)
{
    AppState s;
    s.topicName = QStringLiteral("T");
    InitialScales(s, false);
    EXPECT_EQ(s.slot(1).scaleMin, 0.0F);
    EXPECT_EQ(s.slot(1).scaleMax, 100.0F);
}

TEST(Selection, StepsThroughActiveList)
{
    AppState s;
    for (int i : {1, 3, 5})
        s.slot(i).enabled = EnabledState::On;
    // The list must be rebuilt after the enabled states change, because stepping goes through it.
    // Rebuilding also sets slots that are not enabled to the marker, as slot 2 shows.
    RebuildActiveList(s);
    ASSERT_EQ(s.activeCount, 3);
    EXPECT_TRUE(s.slot(2).value.isMarker());
    struct Case
    {
        int from, delta, to;
    };
    // With 1, 3 and 5 active, stepping wraps at both ends. From slot 2, which is not in the list,
    // it does not look for a neighbour: forward goes to the first entry and back to the last.
    const Case cases[] = {{5, +1, 1}, {1, -1, 5}, {1, +1, 3}, {3, -1, 1}, {2, +1, 1}, {2, -1, 5}};
    for (const Case& c : cases) {
        s.selectedVariable = c.from;
        EXPECT_EQ(StepSelection(s, c.delta), c.to) << c.from << " by " << c.delta;
    }
}

TEST(Selection, NoActiveVariableSelectsNothing)
{
    AppState s;
    RebuildActiveList(s);
    // 0 is no slot number, since slots count from 1, so callers can tell it from a real selection.
    for (int delta : {-1, +1})
        EXPECT_EQ(StepSelection(s, delta), 0);
}

} // namespace
} // namespace orvant
