#include "tools/demo/pid_plant.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace orvant::tools {

namespace {

constexpr double kPlantTimeConstant = 3.0;
constexpr double kOutputMin = 0.0;
constexpr double kOutputMax = 100.0;
// Longer steps are cut into these, or the controller's simple integration would swing.
constexpr double kLongestSubstep = 0.1;
constexpr double kLongestAdvance = 3600.0;
// Sums of substeps miss a programme step's time by rounding only.
constexpr double kTimeSlack = 1e-6;

// The set points the programme steps through, in turn, up and down by 10 to 30.
constexpr std::array<double, 6> kProgramme{65.0, 40.0, 55.0, 30.0, 60.0, 50.0};

// A load on the process that drifts slowly: two waves of unrelated periods, so that the
// drift does not repeat within one chart.
double loadDisturbance(double seconds)
{
    constexpr double twoPi = 2.0 * std::numbers::pi;
    return 6.0 * std::sin(twoPi * seconds / 150.0) + 3.0 * std::sin(twoPi * seconds / 47.0);
}

} // namespace

PidPlant::PidPlant(unsigned seed, double noise) : m_noise(noise), m_random(seed) {}

void PidPlant::step(double seconds)
{
    if (!(seconds > 0.0))
        return;
    double left = std::min(seconds, kLongestAdvance);
    while (left > kTimeSlack) {
        const double substep = std::min(left, kLongestSubstep);
        advance(substep);
        left -= substep;
    }
}

void PidPlant::advance(double seconds)
{
    const double e = error();
    const double candidate = m_integral + e * seconds;
    const double unclamped = m_kp * (e + candidate / m_ti);
    m_out = std::clamp(unclamped, kOutputMin, kOutputMax);
    // Integrate only while the output is not pinned, or the loop winds up and overshoots.
    if (unclamped == m_out || (unclamped > kOutputMax) != (e > 0.0))
        m_integral = candidate;
    const double drive = m_out + loadDisturbance(m_elapsed);
    m_pv += (1.0 - std::exp(-seconds / kPlantTimeConstant)) * (drive - m_pv);
    m_measured = m_pv + m_noise * m_spread(m_random);
    m_elapsed += seconds;
    followProgramme();
}

void PidPlant::followProgramme()
{
    if (m_elapsed + kTimeSlack < m_nextProgrammeStep)
        return;
    m_sp = kProgramme.at(m_programmeIndex);
    m_programmeIndex = (m_programmeIndex + 1) % kProgramme.size();
    m_nextProgrammeStep += kProgrammeStepSeconds;
}

bool PidPlant::setSetpoint(double value)
{
    if (!std::isfinite(value))
        return false;
    m_sp = value;
    m_nextProgrammeStep = m_elapsed + kWrittenSetpointHoldSeconds;
    return true;
}

bool PidPlant::setGain(double kp)
{
    if (!std::isfinite(kp) || kp < 0.0)
        return false;
    m_kp = kp;
    return true;
}

bool PidPlant::setIntegralTime(double seconds)
{
    if (!std::isfinite(seconds) || seconds <= 0.0)
        return false;
    m_ti = seconds;
    return true;
}

} // namespace orvant::tools
