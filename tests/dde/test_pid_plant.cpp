#include "tools/demo/demo_server.h"
#include "tools/demo/pid_plant.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <vector>

using orvant::tools::DemoValueText;
using orvant::tools::PidPlant;

namespace {

constexpr double kTick = 0.1; // the demo server's default period

struct Sample
{
    double t, pv, sp, out, err;
};

// Runs the plant for `seconds` in ticks of the demo's period and notes every tick.
std::vector<Sample> run(PidPlant& plant, double seconds, double tick = kTick)
{
    std::vector<Sample> trace;
    const int ticks = static_cast<int>(std::lround(seconds / tick));
    for (int i = 0; i < ticks; ++i) {
        plant.step(tick);
        trace.push_back({plant.elapsedSeconds(), plant.processValue(), plant.setpoint(),
                         plant.output(), plant.error()});
    }
    return trace;
}

// The samples with `from` <= t < `to`.
std::vector<Sample> within(const std::vector<Sample>& trace, double from, double to)
{
    std::vector<Sample> part;
    std::copy_if(trace.begin(), trace.end(), std::back_inserter(part),
                 [&](const Sample& s) { return s.t >= from - 1e-9 && s.t < to - 1e-9; });
    return part;
}

double spread(const std::vector<Sample>& samples, double Sample::*field)
{
    const auto [lo, hi] = std::minmax_element(
        samples.begin(), samples.end(),
        [field](const Sample& a, const Sample& b) { return a.*field < b.*field; });
    return (*hi).*field - (*lo).*field;
}

double mean(const std::vector<Sample>& samples, double Sample::*field)
{
    double sum = 0.0;
    for (const Sample& s : samples)
        sum += s.*field;
    return sum / static_cast<double>(samples.size());
}

// The times at which the set point changed.
std::vector<double> setpointSteps(const std::vector<Sample>& trace, double before)
{
    std::vector<double> steps;
    double last = before;
    for (const Sample& s : trace) {
        if (s.sp != last)
            steps.push_back(s.t);
        last = s.sp;
    }
    return steps;
}

TEST(PidPlant, SetpointStepsEveryThirtySecondsByAVisibleAmount)
{
    PidPlant plant(3);
    const double first = plant.setpoint();
    const std::vector<Sample> trace = run(plant, 200.0);
    const std::vector<double> steps = setpointSteps(trace, first);
    ASSERT_EQ(steps.size(), 6U);
    for (std::size_t k = 0; k < steps.size(); ++k)
        EXPECT_NEAR(steps[k], 30.0 * double(k + 1), kTick + 1e-9) << k;
    double previous = first;
    for (const double t : steps) {
        const double now = within(trace, t, t + kTick).front().sp;
        EXPECT_GE(std::abs(now - previous), 10.0) << "at " << t;
        EXPECT_GE(now, 20.0);
        EXPECT_LE(now, 80.0);
        previous = now;
    }
}

TEST(PidPlant, ProcessValueFollowsEachStepWithinSeconds)
{
    PidPlant plant(5);
    const std::vector<Sample> trace = run(plant, 200.0);
    // Late in every 30-second stretch the loop has caught up with its set point.
    for (double start = 30.0; start < 180.0; start += 30.0) {
        const std::vector<Sample> settled = within(trace, start + 15.0, start + 30.0);
        EXPECT_NEAR(mean(settled, &Sample::pv), settled.front().sp, 1.5) << "from " << start;
    }
}

TEST(PidPlant, EveryCurveMovesWhileTheSetpointHolds)
{
    PidPlant plant(7);
    const std::vector<Sample> trace = run(plant, 120.0);
    // Between two set-point steps, settled: the noise and the disturbance still move the
    // measured value, the output and the error.
    const std::vector<Sample> calm = within(trace, 45.0, 60.0);
    EXPECT_GT(spread(calm, &Sample::pv), 1.0);
    EXPECT_GT(spread(calm, &Sample::err), 1.0);
    EXPECT_GT(spread(calm, &Sample::out), 2.0);
    EXPECT_EQ(spread(calm, &Sample::sp), 0.0);
    // The set point moves over two minutes, and so does everything that follows it.
    for (double Sample::*field : {&Sample::pv, &Sample::sp, &Sample::out, &Sample::err})
        EXPECT_GT(spread(trace, field), 10.0);
}

TEST(PidPlant, NoiseIsInTheMeasurementAndTheDisturbanceIsRejected)
{
    // Without measurement noise the measured value moves smoothly from tick to tick; with
    // it, it jitters.
    const auto meanJump = [](double noise) {
        PidPlant plant(11, noise);
        const std::vector<Sample> calm = within(run(plant, 60.0), 40.0, 60.0);
        double sum = 0.0;
        for (std::size_t i = 1; i < calm.size(); ++i)
            sum += std::abs(calm[i].pv - calm[i - 1].pv);
        return sum / double(calm.size() - 1);
    };
    EXPECT_LT(meanJump(0.0), 0.05);
    EXPECT_GT(meanJump(PidPlant::kDefaultNoise), 0.2);

    // A set point kept by writing it again: the output keeps working against the slow
    // load while the process stays close to the set point.
    PidPlant plant(13, 0.0);
    std::vector<Sample> trace;
    for (int minute = 0; minute < 3; ++minute) {
        ASSERT_TRUE(plant.setSetpoint(50.0));
        const std::vector<Sample> part = run(plant, 50.0);
        trace.insert(trace.end(), part.begin(), part.end());
    }
    const std::vector<Sample> settled = within(trace, 20.0, 150.0);
    EXPECT_EQ(spread(settled, &Sample::sp), 0.0);
    EXPECT_GT(spread(settled, &Sample::out), 8.0) << "the disturbance moves the output";
    for (const Sample& s : settled)
        ASSERT_NEAR(s.pv, 50.0, 2.0) << "at " << s.t;
}

TEST(PidPlant, WrittenSetpointHoldsAMinuteOrUntilTheNextWrite)
{
    struct Case
    {
        double writeAt;
        double secondWriteAt; // 0: none
        double holdsUntil;
    };
    // A write just before a programme step, one just after, and a second write that
    // starts the minute afresh.
    const Case cases[] = {{29.0, 0.0, 89.0}, {31.0, 0.0, 91.0}, {29.0, 70.0, 130.0}};
    for (const Case& c : cases) {
        PidPlant plant(17);
        run(plant, c.writeAt);
        ASSERT_TRUE(plant.setSetpoint(72.5));
        double expected = 72.5;
        std::vector<Sample> trace;
        if (c.secondWriteAt > 0.0) {
            trace = run(plant, c.secondWriteAt - c.writeAt);
            ASSERT_TRUE(plant.setSetpoint(33.0));
            expected = 33.0;
        }
        const std::vector<Sample> rest = run(plant, c.holdsUntil + 40.0 - plant.elapsedSeconds());
        trace.insert(trace.end(), rest.begin(), rest.end());
        for (const Sample& s : within(trace, c.writeAt, c.holdsUntil - kTick)) {
            if (c.secondWriteAt > 0.0 && s.t > c.secondWriteAt + kTick / 2)
                ASSERT_EQ(s.sp, expected) << c.writeAt << " at " << s.t;
            else
                ASSERT_EQ(s.sp, 72.5) << c.writeAt << " at " << s.t;
        }
        // Then the programme takes over again.
        const std::vector<Sample> after = within(trace, c.holdsUntil + kTick, c.holdsUntil + 40.0);
        EXPECT_NE(after.back().sp, expected) << c.writeAt;
    }
}

TEST(PidPlant, SameSeedRepeatsExactlyAndLongStepsStayStable)
{
    PidPlant a(21);
    PidPlant b(21);
    PidPlant c(22);
    const std::vector<Sample> ta = run(a, 40.0);
    const std::vector<Sample> tb = run(b, 40.0);
    const std::vector<Sample> tc = run(c, 40.0);
    for (std::size_t i = 0; i < ta.size(); ++i)
        ASSERT_EQ(ta[i].pv, tb[i].pv) << i;
    EXPECT_NE(ta.back().pv, tc.back().pv) << "another seed, other noise";

    // The slowest period the demo takes (60 s) must not make the loop swing: it stays
    // within the programme's range of set points (30 to 65).
    PidPlant slow(23, 0.0);
    for (const Sample& s : run(slow, 600.0, 60.0)) {
        EXPECT_GE(s.out, 0.0);
        EXPECT_LE(s.out, 100.0);
        EXPECT_GT(s.pv, 25.0) << "at " << s.t;
        EXPECT_LT(s.pv, 70.0) << "at " << s.t;
    }
}

TEST(PidPlant, OutputStaysWithinItsRangeWithoutWindUp)
{
    PidPlant plant(7, 0.0);
    ASSERT_TRUE(plant.setSetpoint(150.0)); // unreachable: output pinned at 100
    run(plant, 50.0);
    EXPECT_DOUBLE_EQ(plant.output(), 100.0);
    ASSERT_TRUE(plant.setSetpoint(50.0));
    // A wound-up integral would keep the output pinned for a long time.
    run(plant, 30.0);
    EXPECT_NEAR(plant.processValue(), 50.0, 2.0);
    EXPECT_GE(plant.output(), 0.0);
}

TEST(PidPlant, RejectsUnusableValues)
{
    PidPlant plant;
    EXPECT_FALSE(plant.setGain(-1.0));
    EXPECT_FALSE(plant.setIntegralTime(0.0));
    EXPECT_FALSE(plant.setIntegralTime(NAN));
    EXPECT_FALSE(plant.setSetpoint(INFINITY));
    EXPECT_FALSE(plant.setSetpoint(NAN));
    EXPECT_DOUBLE_EQ(plant.setpoint(), 50.0);
    EXPECT_DOUBLE_EQ(plant.gain(), 2.0);
    EXPECT_TRUE(plant.setGain(1.0));
    EXPECT_TRUE(plant.setIntegralTime(2.5));
    EXPECT_DOUBLE_EQ(plant.integralTime(), 2.5);
    // Time does not run backwards, and an endless step is cut short.
    plant.step(-5.0);
    plant.step(NAN);
    EXPECT_DOUBLE_EQ(plant.elapsedSeconds(), 0.0);
    plant.step(1e12);
    EXPECT_NEAR(plant.elapsedSeconds(), 3600.0, 1e-3);
}

TEST(DemoValueText, NoNegativeZero)
{
    const struct
    {
        double value;
        const char* text;
    } cases[] = {{-0.0, "0.00"},       {-0.004, "0.00"},    {-0.0049, "0.00"},
                 {0.004, "0.00"},      {-0.006, "-0.01"},   {-1.5, "-1.50"},
                 {12.345678, "12.35"}, {-100.0, "-100.00"}, {-1e-300, "0.00"}};
    for (const auto& c : cases)
        EXPECT_EQ(DemoValueText(c.value).toStdString(), c.text) << c.value;
}

// The control error and the output cross zero all the time; not one of their texts in
// an hour of the demo may read "-0.00".
TEST(DemoValueText, AnHourOfTheDemoSendsNoNegativeZero)
{
    PidPlant plant;
    int nearZeroBelow = 0;
    for (const Sample& s : run(plant, 3600.0)) {
        for (double value : {s.pv, s.sp, s.out, s.err}) {
            EXPECT_NE(DemoValueText(value), QStringLiteral("-0.00")) << value << " at " << s.t;
            nearZeroBelow += value < 0.0 && value > -0.005;
        }
    }
    EXPECT_GT(nearZeroBelow, 0) << "the run holds values that once read -0.00";
}

} // namespace
