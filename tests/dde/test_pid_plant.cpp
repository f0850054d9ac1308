#include "tools/pid_plant.h"

#include <cmath>
#include <gtest/gtest.h>

using orvant::tools::PidPlant;

namespace {

double settle(PidPlant& plant, double seconds)
{
    for (int i = 0; i < int(seconds * 10); ++i)
        plant.step(0.1);
    return plant.processValue();
}

TEST(PidPlant, ProcessValueConvergesToSetpoint)
{
    for (const double setpoint : {50.0, 80.0, 10.0}) {
        PidPlant plant(3);
        plant.setSetpoint(setpoint);
        EXPECT_NEAR(settle(plant, 60.0), setpoint, 0.5) << setpoint;
        EXPECT_NEAR(plant.error(), setpoint - plant.processValue(), 1e-12);
    }
}

TEST(PidPlant, SetpointChangeMovesProcessValueWithinSeconds)
{
    PidPlant plant(5);
    settle(plant, 30.0);
    plant.setSetpoint(80.0);
    EXPECT_GT(settle(plant, 5.0), 70.0);
}

TEST(PidPlant, OutputStaysWithinItsRangeWithoutWindUp)
{
    PidPlant plant(7);
    plant.setSetpoint(150.0); // unreachable: output pinned at 100
    settle(plant, 60.0);
    EXPECT_DOUBLE_EQ(plant.output(), 100.0);
    plant.setSetpoint(50.0);
    // A wound-up integral would keep the output pinned for a long time.
    EXPECT_NEAR(settle(plant, 30.0), 50.0, 1.0);
    EXPECT_GE(plant.output(), 0.0);
}

TEST(PidPlant, RejectsUnusableTuning)
{
    PidPlant plant;
    EXPECT_FALSE(plant.setGain(-1.0));
    EXPECT_FALSE(plant.setIntegralTime(0.0));
    EXPECT_FALSE(plant.setIntegralTime(NAN));
    EXPECT_DOUBLE_EQ(plant.gain(), 2.0);
    EXPECT_TRUE(plant.setGain(1.0));
    EXPECT_TRUE(plant.setIntegralTime(2.5));
    EXPECT_DOUBLE_EQ(plant.integralTime(), 2.5);
}

} // namespace
