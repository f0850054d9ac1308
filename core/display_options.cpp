#include "core/display_options.h"

namespace orvant {

namespace {

// Stores `value` and says whether it was news.
template <typename T> bool change(T& member, T value)
{
    if (member == value)
        return false;
    member = value;
    return true;
}

} // namespace

void DisplayOptions::setMarks(const GraphMarks& marks)
{
    setGrid(marks.grid);
    setBipolar(marks.bipolar);
    setTiled(marks.tiled);
    setClockAxis(marks.clockAxis);
}

void DisplayOptions::setGrid(bool on)
{
    if (change(m_marks.grid, on))
        emit gridChanged(on);
}

void DisplayOptions::setBipolar(bool on)
{
    if (change(m_marks.bipolar, on))
        emit bipolarChanged(on);
}

void DisplayOptions::setTiled(bool on)
{
    if (change(m_marks.tiled, on))
        emit tiledChanged(on);
}

void DisplayOptions::setClockAxis(bool on)
{
    if (change(m_marks.clockAxis, on))
        emit clockAxisChanged(on);
}

void DisplayOptions::setMinMax(MinMaxMode mode)
{
    if (change(m_minMax, mode))
        emit minMaxChanged(mode);
}

} // namespace orvant
