#pragma once

#include <cstddef>
#include <random>

namespace orvant::tools {

// The simulated control loop of the demo server: a PI controller driving a first-order
// plant (gain 1, time constant 3 s). It behaves like a loop in a real plant, so that every
// curve of a trend keeps moving: the set point steps through a fixed programme every
// 30 s, a slow load disturbance pushes the process, and the measured process value
// carries noise. A set point that a client writes holds for a minute, or until the next
// write; then the programme goes on. Time passes only through step(), and the noise comes
// from a seeded generator, so a plant built with the same seed repeats itself exactly.
class PidPlant
{
public:
    static constexpr double kProgrammeStepSeconds = 30.0;
    static constexpr double kWrittenSetpointHoldSeconds = 60.0;
    static constexpr double kDefaultNoise = 0.4; // standard deviation of the measurement

    explicit PidPlant(unsigned seed = 1, double noise = kDefaultNoise);

    // Advances the simulation; a call advances at most an hour.
    void step(double seconds);

    double processValue() const { return m_measured; } // as measured, noise included
    double setpoint() const { return m_sp; }
    double output() const { return m_out; }
    double error() const { return m_sp - m_measured; }
    double gain() const { return m_kp; }
    double integralTime() const { return m_ti; }
    double elapsedSeconds() const { return m_elapsed; }

    // A set point written by a client. False (and no change) for a value that is no
    // finite number.
    bool setSetpoint(double value);
    // False (and no change) for a negative gain or a non-positive integral time.
    bool setGain(double kp);
    bool setIntegralTime(double seconds);

private:
    void advance(double seconds);
    void followProgramme();

    double m_pv = 20.0; // the process itself
    double m_measured = 20.0;
    double m_sp = 50.0;
    double m_out = 0.0;
    double m_kp = 2.0;
    double m_ti = 4.0;
    double m_integral = 0.0;
    double m_elapsed = 0.0;
    double m_nextProgrammeStep = kProgrammeStepSeconds;
    std::size_t m_programmeIndex = 0;
    double m_noise;
    std::mt19937 m_random;
    std::normal_distribution<double> m_spread{0.0, 1.0};
};

} // namespace orvant::tools
