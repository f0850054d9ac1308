#pragma once

#include <QDateTime>
#include <vector>

namespace orvant {

// When each sample of the chart was taken: one time per tick that fed the chart, kept
// beside the chart's samples (which know no time) for as many ticks as it can hold.
class TickTimes
{
public:
    static constexpr int kCapacity = 400;

    void record(const QDateTime& time);
    void clear();
    int size() const { return m_count; }
    // The newest `count` times (fewer when fewer were recorded), oldest first.
    std::vector<QDateTime> newest(int count) const;

private:
    std::vector<QDateTime> m_ring = std::vector<QDateTime>(kCapacity);
    int m_next = 0;
    int m_count = 0;
};

} // namespace orvant
