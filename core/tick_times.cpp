#include "core/tick_times.h"

#include <algorithm>

namespace orvant {

void TickTimes::record(const QDateTime& time)
{
    m_ring[std::size_t(m_next)] = time;
    m_next = (m_next + 1) % kCapacity;
    m_count = std::min(m_count + 1, kCapacity);
}

void TickTimes::clear()
{
    m_count = 0;
}

std::vector<QDateTime> TickTimes::newest(int count) const
{
    const int taken = std::clamp(count, 0, m_count);
    std::vector<QDateTime> times;
    times.reserve(std::size_t(taken));
    for (int k = taken; k >= 1; --k)
        times.push_back(m_ring[std::size_t((m_next - k + kCapacity) % kCapacity)]);
    return times;
}

} // namespace orvant
