#pragma once

#include "recording/series.h"

#include <QString>
#include <cmath>
#include <random>

// The plant the storage benchmarks record: six items of one PID loop, 100 ms apart.
namespace orvant::bench {

inline constexpr int kPlantItems = 6;
inline constexpr qint64 kPlantTickMs = 100;

inline recording::SeriesKey plantItemKey(int index)
{
    static const char* const names[kPlantItems] = {"PID1.PV",  "PID1.SP", "PID1.OUT",
                                                   "PID1.ERR", "PID1.KP", "PID1.TI"};
    return {QStringLiteral("QDSV"), QStringLiteral("PID1"), QString::fromLatin1(names[index])};
}

// A slow wave per item (periods of minutes) with measurement noise, two decimals; the
// same sequence on every run.
class PlantSignal
{
public:
    double at(int item, qint64 tick)
    {
        const double seconds = double(tick * kPlantTickMs) / 1000.0;
        const double wave = 20.0 * std::sin(seconds / (60.0 + 45.0 * item)) + 10.0 * item + 40.0;
        return std::round((wave + m_noise(m_random)) * 100.0) / 100.0;
    }

private:
    std::mt19937 m_random{17};
    std::normal_distribution<double> m_noise{0.0, 0.3};
};

} // namespace orvant::bench
