#pragma once

#include <QDateTime>
#include <array>

namespace orvant {

// When each sample of the chart was taken. The chart's samples know no time; this keeps
// one time per chart position and moves it exactly as the chart moves its samples (shift
// by one, newest at the last position, a new point count changes only where the newest
// goes), so a position's time stays right across Clear and a change of the point count.
class TickTimes
{
public:
    static constexpr int kMaxPositions = 400; // the chart's largest point count

    // A tick fed the chart that holds `pointCount` positions.
    void record(const QDateTime& time, int pointCount);
    void clear();
    // The time of the sample at a position (1 is the oldest); invalid where no tick wrote.
    QDateTime at(int position) const;

private:
    std::array<QDateTime, kMaxPositions + 1> m_times{};
};

} // namespace orvant
