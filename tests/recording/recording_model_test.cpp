/*
 * Drives a RecordingModel by hand, with made-up tick times instead of a clock. A test points slots
 * at items with setSeries, hands over one TickEntries per tick through recordTick, and then
 * compares what the model offers of the same ticks: the chart's window by row, oldest first, the
 * history of a slot, and the signals. Slots are numbered from 1 while TickEntries is indexed from
 * 0, so slot 1 is filled through entries[0]. Small builders make the entries, so that what is
 * drawn and what is recorded can differ within one tick.
 */
#include "recording/recording_model.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace orvant::recording {
namespace {

const SeriesKey kPv{QStringLiteral("QDSV"), QStringLiteral("PID1"), QStringLiteral("PID1.PV")};
const SeriesKey kSp{QStringLiteral("QDSV"), QStringLiteral("PID1"), QStringLiteral("PID1.SP")};
const SeriesKey kTemp{QStringLiteral("PLANT"), QStringLiteral("LINE1"), QStringLiteral("TEMP")};

constexpr qint64 kStart = 1'760'000'000'000; // some UTC time in ms
constexpr qint64 kStep = 100;

// The number goes in twice: as the Value the chart is handed and as the double the history keeps.
// The last field marks the tick as recorded; the table's last case builds its entry by hand to
// have it false.
TickEntry value(double v)
{
    return {Value::fromDouble(v), v, SampleKind::Value, true};
}
// The 0.0 only fills the field: the kind makes this a gap, and the table expects neither the chart
// nor the record to hold a 0 for it.
TickEntry noValue()
{
    return {Value::marker(), 0.0, SampleKind::NoValue, true};
}
// The chart goes on drawing the last value through an outage; the record does not.
TickEntry outage(double shown)
{
    return {Value::fromDouble(shown), shown, SampleKind::Outage, true};
}
TickEntry off()
{
    return {};
}

TickEntries slot1(TickEntry e)
{
    TickEntries entries;
    entries[0] = e;
    return entries;
}

std::optional<double> recorded(const RecordingModel& m, int slot, int row)
{
    // A gap has no Value at all. It must stay empty here, since a conversion to 0.0 would pass for
    // a recorded zero.
    const auto v = m.recordedValue(slot, row);
    return v ? std::optional<double>(v->toDouble()) : std::nullopt;
}

// One step of a recording: a slot's item, or a tick of slot 1.
struct Step
{
    std::optional<SeriesKey> item; // slot 1 is pointed at this item
    // Read only when `item` is empty: a step that points the slot elsewhere takes no time and adds
    // no row.
    TickEntry tick;
};

// What each row of the chart's window holds for slot 1 after all steps, oldest first.
struct WindowRow
{
    std::optional<double> shown; // none: the marker
    std::optional<double> recorded;
};

struct TickCase
{
    const char* name;
    std::vector<Step> steps;
    std::vector<WindowRow> window;
    std::vector<SampleKind> history; // slot 1's present series, oldest first
};

// In each step the first brace is the item and the second the tick. Traced for the change of item:
// PV takes 50 and 51, then TEMP takes 20. The window still has three rows, but the two older ones
// are blank, and the history holds the one sample of TEMP.
const std::vector<TickCase> kTickCases = {
    {"values are kept with their ticks",
     {{kPv, {}}, {{}, value(1)}, {{}, value(2)}, {{}, value(3)}},
     {{1, 1}, {2, 2}, {3, 3}},
     {SampleKind::Value, SampleKind::Value, SampleKind::Value}},
    {"a text without a number is a gap, not 0",
     {{kPv, {}}, {{}, value(1)}, {{}, noValue()}, {{}, value(3)}},
     {{1, 1}, {std::nullopt, std::nullopt}, {3, 3}},
     {SampleKind::Value, SampleKind::NoValue, SampleKind::Value}},
    {"an outage is drawn as the chart is handed it but recorded as a gap",
     {{kPv, {}}, {{}, value(5)}, {{}, outage(5)}, {{}, outage(5)}, {{}, value(6)}},
     {{5, 5}, {5, std::nullopt}, {5, std::nullopt}, {6, 6}},
     {SampleKind::Value, SampleKind::Outage, SampleKind::Outage, SampleKind::Value}},
    {"a new item starts a new series: nothing of the old one under the new name",
     {{kPv, {}}, {{}, value(50)}, {{}, value(51)}, {kTemp, {}}, {{}, value(20)}},
     {{std::nullopt, std::nullopt}, {std::nullopt, std::nullopt}, {20, 20}},
     {SampleKind::Value}},
    {"the same item again continues its series",
     {{kPv, {}}, {{}, value(50)}, {kPv, {}}, {{}, value(51)}},
     {{50, 50}, {51, 51}},
     {SampleKind::Value, SampleKind::Value}},
    {"a slot turned off and on again is a new series",
     {{kPv, {}}, {{}, value(50)}, {SeriesKey{}, {}}, {{}, off()}, {kPv, {}}, {{}, value(52)}},
     {{std::nullopt, std::nullopt}, {std::nullopt, std::nullopt}, {52, 52}},
     {SampleKind::Value}},
    {"a tick of a slot that is off is drawn but not recorded",
     {{kPv, {}}, {{}, {Value::fromDouble(7), 7, SampleKind::Value, false}}},
     {{7, std::nullopt}},
     {}},
};

TEST(RecordingModel, TableOfTicks)
{
    for (const TickCase& c : kTickCases) {
        SCOPED_TRACE(c.name);
        RecordingModel m;
        qint64 t = kStart;
        for (const Step& step : c.steps) {
            if (step.item) {
                m.setSeries(1, *step.item);
                continue;
            }
            m.recordTick(t, slot1(step.tick));
            t += kStep;
        }
        ASSERT_EQ(m.windowTicks(), int(c.window.size()));
        for (int row = 0; row < m.windowTicks(); ++row) {
            SCOPED_TRACE(row);
            const WindowRow& want = c.window.at(std::size_t(row));
            const Value shown = m.shownValue(1, row);
            EXPECT_EQ(shown.isNumber(), want.shown.has_value());
            if (want.shown) {
                EXPECT_EQ(shown.toDouble(), *want.shown);
            }
            EXPECT_EQ(recorded(m, 1, row), want.recorded);
        }
        const Ring<Sample>& history = m.history(1);
        ASSERT_EQ(history.size(), c.history.size());
        for (std::size_t i = 0; i < history.size(); ++i)
            EXPECT_EQ(history.at(i).kind, c.history.at(i)) << "sample " << i;
    }
}

// Two slots are filled in the same ticks to show that they share the tick's time: for n = 1 slot 2
// gets 10 + 1 = 11 at kStart + 100 ms.
TEST(RecordingModel, SamplesKeepTheirTickTimeInEveryView)
{
    RecordingModel m;
    m.setSeries(1, kPv);
    m.setSeries(2, kSp);
    for (int n = 0; n < 3; ++n) {
        TickEntries entries;
        entries[0] = value(n);
        entries[1] = value(10 + n);
        m.recordTick(kStart + n * kStep, entries);
    }
    for (int row = 0; row < 3; ++row)
        EXPECT_EQ(m.windowTime(row), kStart + row * kStep);
    EXPECT_EQ(m.history(2).at(1).timeMs, kStart + kStep);
    EXPECT_EQ(m.history(2).at(1).value, 11.0);
    EXPECT_EQ(m.history(2).at(1).kind, SampleKind::Value);
}

// The chart's window holds the newest 400 ticks whatever the point count; a chart of
// fewer points takes the newest of them, a chart of more finds the older ones still there.
TEST(RecordingModel, WindowHoldsTheNewestTicksForTheLargestPointCount)
{
    RecordingModel m;
    m.setSeries(1, kPv);
    // With 450 ticks the first 50 fall out of the window: row 0 is tick 50 and row 399 is tick
    // 449. The history holds more than the window, as its size after clearWindow() shows.
    const int ticks = kMaxPointsPerVariable + 50;
    for (int n = 0; n < ticks; ++n)
        m.recordTick(kStart + n * kStep, slot1(value(n)));
    ASSERT_EQ(m.windowTicks(), kMaxPointsPerVariable);
    EXPECT_EQ(m.windowTime(0), kStart + 50 * kStep);
    EXPECT_EQ(m.shownValue(1, 0).toDouble(), 50.0);
    EXPECT_EQ(m.shownValue(1, kMaxPointsPerVariable - 1).toDouble(), double(ticks - 1));

    m.clearWindow();
    EXPECT_EQ(m.windowTicks(), 0);
    EXPECT_EQ(m.history(1).size(), std::size_t(ticks)) << "Clear empties the chart, not the history";
}

TEST(RecordingModel, HistoryKeepsTheNewestSamplesUpToItsCapacity)
{
    // The argument is the history's capacity in samples. Of the values 0 to 11 the last five stay,
    // 7 to 11, and at(0) is the oldest of them.
    RecordingModel m(5);
    m.setSeries(1, kPv);
    for (int n = 0; n < 12; ++n)
        m.recordTick(kStart + n * kStep, slot1(value(n)));
    const Ring<Sample>& h = m.history(1);
    ASSERT_EQ(h.size(), 5U);
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(h.at(i).value, double(7 + i));
        EXPECT_EQ(h.at(i).timeMs, kStart + qint64(7 + i) * kStep);
    }
    EXPECT_EQ(h.newest().value, 11.0);
}

TEST(RecordingModel, NewSeriesIsAnnouncedOncePerChange)
{
    RecordingModel m;
    QSignalSpy started(&m, &RecordingModel::seriesStarted);
    // setSeries returns whether the slot changed: the repeated kPv gives false and no signal, so
    // three calls make two announcements.
    EXPECT_TRUE(m.setSeries(3, kPv));
    EXPECT_FALSE(m.setSeries(3, kPv));
    EXPECT_TRUE(m.setSeries(3, kSp));
    ASSERT_EQ(started.count(), 2);
    EXPECT_EQ(started.at(1).at(0).toInt(), 3);
    EXPECT_EQ(m.seriesKey(3), kSp);
    EXPECT_TRUE(m.seriesKey(4).isEmpty());
}

// Item information belongs to the series: a slot that moves to another item forgets what
// the old item's source said, and saying the same again announces nothing.
TEST(RecordingModel, ItemInformationIsAnnouncedOnChangeAndForgottenWithTheSeries)
{
    RecordingModel m;
    QSignalSpy changed(&m, &RecordingModel::itemInfoChanged);
    m.setSeries(2, kPv);
    orvant::ItemInfo info;
    info.unit = QStringLiteral("°C");
    info.high = 100.0;
    m.setItemInfo(2, info);
    m.setItemInfo(2, info);
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(0).toInt(), 2);
    EXPECT_EQ(m.itemInfo(2).unit, QStringLiteral("°C"));
    EXPECT_TRUE(m.itemInfo(1).isEmpty());

    m.setSeries(2, kSp);
    EXPECT_TRUE(m.itemInfo(2).isEmpty());
}

// Texts as servers send them. A number with text after it keeps the reading of the
// number; a text with no number at all is no value, not 0.
TEST(RecordingModel, ReceivedTextsAndTheirReading)
{
    struct Case
    {
        QString text;
        std::optional<double> number; // none: no value
    };
    // Some readings traced: the comma in "12,5" is taken as the decimal point, "1.5 E02" is read
    // across the blank as 1.5 times 100, and "#FF" and "&H10" are hexadecimal, 255 and 16. "e5"
    // has an exponent but no digits before it, so it is no value.
    const Case cases[] = {
        {QStringLiteral("12.5"), 12.5},
        {QStringLiteral("12,5"), 12.5},
        {QStringLiteral("12abc"), 12.0},
        {QStringLiteral("1.5 E02"), 150.0},
        {QStringLiteral("#FF"), 255.0},
        {QStringLiteral("&H10"), 16.0},
        {QStringLiteral(".5"), 0.5},
        {QStringLiteral("0"), 0.0},
        {QString(), std::nullopt},
        {QStringLiteral("   "), std::nullopt},
        {QStringLiteral("-"), std::nullopt},
        {QStringLiteral(" -"), std::nullopt},
        {QStringLiteral("N/A"), std::nullopt},
        {QStringLiteral("DDE-Error!"), std::nullopt},
        {QStringLiteral(R"({"value": 12.5})"), std::nullopt},
        {QStringLiteral("e5"), std::nullopt},
    };
    RecordingModel m;
    m.setSeries(1, kPv);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        // An empty result would mean a text that cannot be read, such as #XYZ in the last test. A
        // text without any number still gives a result: a Value that is not a number.
        const auto read = m.receive(1, c.text);
        ASSERT_TRUE(read);
        EXPECT_EQ(read->isNumber(), c.number.has_value());
        if (c.number) {
            EXPECT_EQ(read->toDouble(), *c.number);
        }
        EXPECT_EQ(m.latestText(1), c.text);
    }
}

// The chart draws in single precision; the history and the tick's announcement keep the
// number as it was read. Slots without a recorded series are not announced.
TEST(RecordingModel, ATickKeepsAndAnnouncesTheNumberAsReadNotItsSinglePrecisionCopy)
{
    RecordingModel m;
    m.setSeries(1, kPv);
    m.setSeries(3, kTemp);
    std::vector<std::pair<qint64, TickSamples>> announced;
    // Without a context object the lambda runs directly inside recordTick, so `announced` is
    // filled when that call returns and no event loop is needed.
    QObject::connect(&m, &RecordingModel::tickRecorded,
                     [&](qint64 timeMs, const TickSamples& s) { announced.emplace_back(timeMs, s); });
    TickEntries entries;
    // 38.86F widened to double differs from 38.86, so a history that took its number from the
    // Value would fail the comparison below.
    entries[0] = {Value::fromSingle(38.86F), 38.86, SampleKind::Value, true};
    entries[1] = value(4); // recorded, but the slot has no series
    entries[2] = noValue();
    m.recordTick(kStart, entries);

    EXPECT_EQ(m.shownValue(1, 0), Value::fromSingle(38.86F));
    ASSERT_EQ(m.history(1).size(), 1U);
    EXPECT_EQ(m.history(1).newest().value, 38.86);
    ASSERT_EQ(announced.size(), 1U);
    EXPECT_EQ(announced[0].first, kStart);
    const TickSamples& samples = announced[0].second;
    // Three entries went in and two come out. They follow the order of the slots, so slot 3 comes
    // second here.
    ASSERT_EQ(samples.size(), 2U);
    EXPECT_EQ(samples[0].first, kPv);
    EXPECT_EQ(samples[0].second.value, 38.86);
    EXPECT_EQ(samples[0].second.timeMs, kStart);
    EXPECT_EQ(samples[1].first, kTemp);
    EXPECT_EQ(samples[1].second.kind, SampleKind::NoValue);
}

TEST(RecordingModel, UnreadableTextIsKeptAsTheLatestTextAndANewSeriesForgetsIt)
{
    RecordingModel m;
    m.setSeries(1, kPv);
    m.receive(1, QStringLiteral("7"));
    // The text that could not be read still replaces the 7 as the latest text, so what was
    // received last remains visible.
    EXPECT_FALSE(m.receive(1, QStringLiteral("#XYZ")));
    EXPECT_EQ(m.latestText(1), QStringLiteral("#XYZ"));

    m.setSeries(1, kTemp);
    EXPECT_TRUE(m.latestText(1).isEmpty());
}

} // namespace
} // namespace orvant::recording
