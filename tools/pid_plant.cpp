/*
 * Simulates a PI controller driving a first-order process, with one controller and process update
 * per step(). The setters refuse unusable values and so keep m_ti above zero for the division in
 * step().
 */
#include "tools/pid_plant.h"

#include <algorithm>
#include <cmath>

namespace orvant::tools {

namespace {
constexpr double kPlantTimeConstant = 3.0;
constexpr double kOutputMin = 0.0;
constexpr double kOutputMax = 100.0;
} // namespace

PidPlant::PidPlant(unsigned seed, double noise) : m_noise(noise), m_random(seed) {}

void PidPlant::step(double seconds)
{
    // Written as a negation so that NaN is turned away too.
    if (!(seconds > 0.0))
        return;
    const double e = error();
    const double candidate = m_integral + e * seconds;
    // From the initial state, a 1 s step has e = 30 and candidate = 30, so the output is 2 * (30 +
    // 30 / 4) = 75.
    const double unclamped = m_kp * (e + candidate / m_ti);
    m_out = std::clamp(unclamped, kOutputMin, kOutputMax);
    // Integrate only while the output is not pinned, or the loop winds up and overshoots.
    if (unclamped == m_out || (unclamped > kOutputMax) != (e > 0.0))
        m_integral = candidate;
    m_pv += seconds / kPlantTimeConstant * (m_out - m_pv);
    m_pv += m_noise * m_spread(m_random);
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
