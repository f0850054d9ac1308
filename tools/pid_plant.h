#pragma once

#include <random>

namespace orvant::tools {

// The simulated control loop of the demo server: a PI controller driving a first-order
// plant (gain 1, time constant 3 s) with a little measurement noise.
class PidPlant
{
public:
    explicit PidPlant(unsigned seed = 1, double noise = 0.05);

    void step(double seconds);

    double processValue() const { return m_pv; }
    double setpoint() const { return m_sp; }
    double output() const { return m_out; }
    double error() const { return m_sp - m_pv; }
    double gain() const { return m_kp; }
    double integralTime() const { return m_ti; }

    void setSetpoint(double value) { m_sp = value; }
    // False (and no change) for a negative gain or a non-positive integral time.
    bool setGain(double kp);
    bool setIntegralTime(double seconds);

private:
    double m_pv = 20.0;
    double m_sp = 50.0;
    double m_out = 0.0;
    double m_kp = 2.0;
    double m_ti = 4.0;
    double m_integral = 0.0;
    double m_noise;
    std::mt19937 m_random;
    std::uniform_real_distribution<double> m_spread{-1.0, 1.0};
};

} // namespace orvant::tools
