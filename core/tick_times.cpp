/*
 * Keeps sample times in step with the chart by shifting an array, whose slot 0 stays unused.
 */
#include "core/tick_times.h"

#include <algorithm>

namespace orvant {

void TickTimes::record(const QDateTime& time, int pointCount)
{
    const int last = std::clamp(pointCount, 1, kMaxPositions);
    // With last = 3, positions 2 and 3 move to 1 and 2.
    std::move(m_times.begin() + 2, m_times.begin() + last + 1, m_times.begin() + 1);
    m_times[std::size_t(last)] = time;
}

void TickTimes::clear()
{
    m_times.fill(QDateTime());
}

QDateTime TickTimes::at(int position) const
{
    if (position < 1 || position > kMaxPositions)
        return {};
    return m_times[std::size_t(position)];
}

} // namespace orvant
