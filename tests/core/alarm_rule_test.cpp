/*
 * Checks the alarm logic on two levels: AlarmRule, which judges the samples of one variable
 * against its limits, and AlarmBook, which keeps rules and a log for several variables. Samples go
 * in with their time in milliseconds, and each call returns the transitions or events it caused,
 * so the tests need no clock. For the rule, run() turns a whole sequence into one short string.
 * The book tests follow an alarm by its id from start through acknowledgement to end.
 */
#include "core/alarm_book.h"
#include "core/alarm_rule.h"

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>
#include <cmath>
#include <optional>
#include <random>
#include <vector>

namespace orvant {
namespace {

void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

// One input of a sequence: a sample at t seconds (no number: a gap or an outage), or new
// limits at t.
struct Input
{
    // When limits are present the input is a change of limits and its value is ignored; otherwise
    // a missing value means a gap.
    double t;
    std::optional<double> value;
    std::optional<AlarmLimits> limits = std::nullopt;
};
constexpr std::nullopt_t kGap = std::nullopt;

Input limitsAt(double t, const AlarmLimits& limits)
{
    return {t, std::nullopt, limits};
}

// What came out, one word per transition: "high@12" starts a high alarm at 12 s, "end@15"
// ends one.
QString run(const AlarmLimits& limits, const std::vector<Input>& inputs)
{
    // A new rule is used for each sequence, with its limits set at time 0 before the first sample,
    // so no state carries over between cases.
    AlarmRule rule;
    rule.setLimits(limits, 0);
    QStringList words;
    for (const Input& in : inputs) {
        const qint64 ms = std::llround(in.t * 1000.0);
        // One call can return two transitions, as when a value jumps from beyond the high limit to
        // beyond the low one: the end of the first alarm comes before the start of the second.
        const AlarmSteps steps = in.limits ? rule.setLimits(*in.limits, ms) : rule.step(ms, in.value);
        for (const AlarmTransition& t : steps) {
            const bool start = t.kind == AlarmTransition::Kind::Start;
            const QString what = !start ? QStringLiteral("end")
                                 : t.side == AlarmSide::High ? QStringLiteral("high")
                                                             : QStringLiteral("low");
            words << QStringLiteral("%1@%2").arg(what).arg(double(t.timeMs) / 1000.0);
        }
    }
    return words.join(u' ');
}

// The fields are low limit, high limit, deadband and delay in seconds. With high 10 and deadband
// 1, an alarm ends only below 9.
const AlarmLimits kHigh10{std::nullopt, 10.0, 1.0, 2.0};   // high 10, deadband 1, delay 2 s
const AlarmLimits kBoth{0.0, 10.0, 0.5, 0.0};              // 0..10, deadband 0.5, no delay

TEST(AlarmRule, SequencesOfSamples)
{
    // An alarm starts at the first sample that finds the value beyond the limit for the whole
    // delay: beyond from 1 s with a delay of 2 s gives a start at 3 s. It ends only past the
    // deadband, so at limit 10 and deadband 1 the value 9.0 keeps it and 8.99 ends it; on the low
    // side 0.5 keeps it and 0.51 ends it.
    struct Case
    {
        const char* name;
        AlarmLimits limits;
        std::vector<Input> inputs;
        const char* expect;
    };
    // With this delay, three samples at 0, 3.9 and 4 s must start the alarm at 4 s exactly, which
    // a rule that counts samples would miss.
    const AlarmLimits high10Delay4{std::nullopt, 10.0, 1.0, 4.0};
    // Changed limits are judged at the next sample: raised to 20 the alarm must fall below 19, so
    // 11 ends it at 4 s, and lowered to 5 it must fall below 4, so 8 keeps it and 3.9 ends it.
    // Removing the limit is the exception and ends the alarm at the change itself, since no later
    // sample could. While the delay is still being counted, a gap or new limits, even identical
    // ones, start the count over.
    const Case cases[] = {
        {"a single sample beyond, shorter than the delay", kHigh10,
         {{0, 5}, {1, 12}, {2, 5}, {3, 5}, {4, 5}}, ""},
        {"beyond for less than the delay, twice", kHigh10,
         {{0, 11}, {1, 11}, {2, 9}, {3, 11}, {4, 11}, {5, 9}}, ""},
        {"a crossing held past the delay starts when the delay is complete", kHigh10,
         {{0, 5}, {1, 11}, {2, 12}, {3, 11}, {4, 11}, {5, 5}}, "high@3 end@5"},
        {"no delay: the first sample beyond starts", kBoth, {{0, 5}, {1, 10.1}, {2, 5}},
         "high@1 end@2"},
        {"on the limit is not beyond it", kBoth, {{0, 10}, {1, 0}, {2, 10}}, ""},
        {"noise inside the deadband keeps the alarm", kHigh10,
         {{0, 11}, {1, 11}, {2, 11}, {3, 9.5}, {4, 10.5}, {5, 9.01}, {6, 9.9}, {7, 11}},
         "high@2"},
        {"a return just inside the deadband is not enough; beyond it ends", kHigh10,
         {{0, 11}, {2, 11}, {3, 9.0}, {4, 8.99}}, "high@2 end@4"},
        {"low side, the deadband above the limit", kBoth,
         {{0, -1}, {1, 0.5}, {2, 0.51}, {3, -0.1}}, "low@0 end@2 low@3"},
        {"high straight to beyond low ends one and starts the other", kBoth,
         {{0, 11}, {1, -3}, {2, 5}}, "high@0 end@1 low@1 end@2"},
        {"a gap while in alarm neither ends it nor counts as a return", kHigh10,
         {{0, 11}, {2, 11}, {3, kGap}, {4, kGap}, {5, 9.5}, {6, 8}}, "high@2 end@6"},
        {"an outage while in alarm, the value back inside after it", kHigh10,
         {{0, 12}, {2, 12}, {3, kGap}, {60, kGap}, {61, 5}}, "high@2 end@61"},
        {"a gap restarts the delay being counted", kHigh10,
         {{0, 11}, {1, 11}, {1.5, kGap}, {2, 11}, {3, 11}, {4, 11}}, "high@4"},
        {"the delay counts from the first sample beyond, not the sample count", high10Delay4,
         {{0, 11}, {3.9, 11}, {4, 11}}, "high@4"},
        {"a limit raised while in alarm: judged against the new limit and deadband", kHigh10,
         {{0, 11}, {2, 11}, limitsAt(3, {std::nullopt, 20.0, 1.0, 2.0}), {4, 11}}, "high@2 end@4"},
        {"a limit lowered while in alarm: the alarm goes on", kHigh10,
         {{0, 11}, {2, 11}, limitsAt(3, {std::nullopt, 5.0, 1.0, 2.0}), {4, 8}, {5, 3.9}},
         "high@2 end@5"},
        {"a limit removed while in alarm ends it at the change", kHigh10,
         {{0, 11}, {2, 11}, limitsAt(3, AlarmLimits{}), {4, 50}}, "high@2 end@3"},
        {"a limit changed while the delay is counted starts it over", kHigh10,
         {{0, 11}, {1, 11}, limitsAt(1.5, kHigh10), {2, 11}, {3, 11}, {4, 11}}, "high@4"},
        {"NaN is no number", kBoth, {{0, 11}, {1, std::nan("")}, {2, 11}, {3, 5}}, "high@0 end@3"},
        {"no limits, no alarm", AlarmLimits{}, {{0, 1e300}, {1, -1e300}}, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(run(c.limits, c.inputs), QString::fromLatin1(c.expect)) << c.name;
}

TEST(AlarmRule, WorstValueAndItsTimeSpanTheWholeExcursion)
{
    AlarmRule rule;
    rule.setLimits(kHigh10, 0);
    rule.step(0, 14.0); // beyond, delay not yet complete: still the worst
    rule.step(1000, 12.0);
    // The start comes 2 s after the first sample beyond and reports the 14 seen at time 0, not the
    // 11 that completed the delay.
    const AlarmSteps start = rule.step(2000, 11.0);
    ASSERT_EQ(start.count, 1);
    EXPECT_EQ(start.items[0].worstValue, 14.0);
    EXPECT_EQ(start.items[0].worstTimeMs, 0);
    rule.step(3000, 15.5);
    // 2.0 is below 9 and ends the alarm. The event keeps the value that ended it apart from the
    // worst one, which 15.5 at 3000 ms has replaced by now.
    const AlarmSteps end = rule.step(4000, 2.0);
    ASSERT_EQ(end.count, 1);
    EXPECT_EQ(end.items[0].kind, AlarmTransition::Kind::End);
    EXPECT_EQ(end.items[0].limit, 10.0);
    EXPECT_EQ(end.items[0].value, 2.0);
    EXPECT_EQ(end.items[0].worstValue, 15.5);
    EXPECT_EQ(end.items[0].worstTimeMs, 3000);
}

TEST(AlarmRule, ABadLimitOrDeadbandIsTakenAsNone)
{
    AlarmRule rule;
    // NaN as a limit or delay and a negative deadband must not reach the comparisons. The valid
    // high limit of 10 stays in force, and with the delay at 0 the first sample above it starts an
    // alarm.
    rule.setLimits({std::nan(""), 10.0, -3.0, std::nan("")}, 0);
    EXPECT_FALSE(rule.limits().low);
    EXPECT_EQ(rule.limits().deadband, 0.0);
    EXPECT_EQ(rule.limits().delaySeconds, 0.0);
    EXPECT_EQ(rule.step(0, 10.5).count, 1);
    EXPECT_EQ(rule.step(100, 9.99).count, 1) << "deadband 0: any value under the limit returns";
}

// A slow wave around the limit (one excursion above it per period) with uniform noise of
// twice the deadband, sampled every 100 ms for an hour: the noise alone raises no alarm, so
// the count is the wave's excursions.
TEST(AlarmRule, NoisyWaveAroundTheLimitCountsOnlyTrueExcursions)
{
    const double limit = 50.0;
    const double deadband = 1.0;
    const double periodS = 300.0;
    AlarmRule rule;
    rule.setLimits({std::nullopt, limit, deadband, 2.0}, 0);
    // The fixed seed gives the same noise on every run, so a failure can be repeated.
    std::mt19937 random(29);
    std::uniform_real_distribution<double> noise(-deadband, deadband);
    int starts = 0;
    int ends = 0;
    for (qint64 ms = 0; ms < 3600 * 1000; ms += 100) {
        const double wave = limit + 10.0 * std::sin(2.0 * M_PI * double(ms) / 1000.0 / periodS);
        for (const AlarmTransition& t : rule.step(ms, wave + noise(random)))
            ++(t.kind == AlarmTransition::Kind::Start ? starts : ends);
    }
    // An hour holds 3600 / 300 = 12 periods, each with one rise above the limit; a higher count
    // would mean that noise had split an excursion.
    EXPECT_EQ(starts, 12);
    EXPECT_EQ(ends, 12);

    // Noise alone, just under the limit: never an alarm.
    AlarmRule quiet;
    quiet.setLimits({std::nullopt, limit, deadband, 2.0}, 0);
    int noiseStarts = 0;
    // The noise lifts nearly half of the samples above the limit, but a start needs 2 s of them
    // without a break, 21 in a row at this spacing, and one sample back under the limit starts the
    // delay over.
    for (qint64 ms = 0; ms < 3600 * 1000; ms += 100)
        noiseStarts += quiet.step(ms, limit - 0.05 + noise(random)).count;
    EXPECT_EQ(noiseStarts, 0);
}

// Writes each event as its word and alarm id, for example "limits#0"; a change of limits belongs
// to no alarm and has id 0.
QStringList words(const std::vector<AlarmEvent>& events)
{
    QStringList out;
    for (const AlarmEvent& e : events)
        out << QStringLiteral("%1#%2").arg(QLatin1String(AlarmEventWord(e.kind))).arg(e.alarmId);
    return out;
}

TEST(AlarmBook, OneIdTiesAnAlarmsStartEndAndAcknowledgement)
{
    // The book numbers its variables from 0, and only variable 1 gets limits here.
    AlarmBook book(2);
    EXPECT_EQ(words(book.setLimits(1, kBoth, 1000)), QStringList({"limits#0"}));
    EXPECT_TRUE(book.setLimits(1, kBoth, 1500).empty()) << "the same limits again: no event";
    EXPECT_TRUE(book.step(0, 2000, 1e9).empty()) << "no limits, no alarm";

    // The id combines the start time with the variable's index, so alarms that start in the same
    // millisecond on different variables still get different ids.
    const qint64 id = 2000 * AlarmBook::kMaxVariables + 1;
    EXPECT_EQ(words(book.step(1, 2000, 12.0)), QStringList({QStringLiteral("high#%1").arg(id)}));
    book.step(1, 3000, 14.0);
    ASSERT_NE(book.activeEntry(1), nullptr);
    EXPECT_EQ(book.activeEntry(1)->worstValue, 14.0) << "the log follows the worst value live";

    const std::optional<AlarmEvent> ack = book.acknowledge(id, 3500);
    ASSERT_TRUE(ack);
    EXPECT_EQ(ack->kind, AlarmEventKind::Ack);
    EXPECT_FALSE(book.acknowledge(id, 3600)) << "acknowledged once";
    EXPECT_TRUE(book.entries().front().acknowledged);
    EXPECT_TRUE(book.entries().front().active()) << "acknowledged and still active";

    // The end repeats the id given at the start although the alarm was acknowledged in between;
    // acknowledging does not close it.
    const std::vector<AlarmEvent> end = book.step(1, 4000, 5.0);
    EXPECT_EQ(words(end), QStringList({QStringLiteral("end#%1").arg(id)}));
    EXPECT_EQ(end[0].worstValue, 14.0);
    EXPECT_EQ(end[0].worstTimeMs, 3000);
    EXPECT_EQ(book.entries().front().endMs, 4000);
}

TEST(AlarmBook, AcknowledgeAllAndForgettingAVariable)
{
    AlarmBook book(3);
    for (int i = 0; i < 3; ++i)
        book.setLimits(i, kBoth, 0);
    // Variable 0 stays in alarm, while variable 1 goes low and is back inside by 2000 ms. Both
    // still await acknowledgement, which is why two events follow: an ended alarm must be
    // acknowledged too.
    book.step(0, 1000, 11.0);
    book.step(1, 1000, -1.0);
    book.step(1, 2000, 5.0);
    EXPECT_EQ(book.acknowledgeAll(3000).size(), 2U);
    EXPECT_TRUE(book.acknowledgeAll(3100).empty());

    book.step(2, 4000, 20.0);
    // The slot now stands for another item: its alarm ends and its limits are gone.
    EXPECT_EQ(words(book.forget(2, 5000)),
              QStringList({QStringLiteral("end#%1").arg(4000 * AlarmBook::kMaxVariables + 2),
                           "limits#0"}));
    // After forgetting, the variable has neither limits nor an active entry, so the same 20.0 that
    // raised the alarm before now has no effect.
    EXPECT_FALSE(book.limits(2).hasAny());
    EXPECT_EQ(book.activeEntry(2), nullptr);
    EXPECT_TRUE(book.step(2, 6000, 20.0).empty());
}

TEST(AlarmBook, EventWordsReadBack)
{
    // Each kind must survive the way to its word and back, so the words have to be distinct; an
    // unknown word yields no kind.
    for (AlarmEventKind kind : {AlarmEventKind::High, AlarmEventKind::Low, AlarmEventKind::End,
                                AlarmEventKind::Ack, AlarmEventKind::Limits})
        EXPECT_EQ(AlarmEventKindOf(QString::fromLatin1(AlarmEventWord(kind))), kind);
    EXPECT_FALSE(AlarmEventKindOf(QStringLiteral("alarm")));
}

} // namespace
} // namespace orvant
