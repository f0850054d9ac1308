/*
 * Holds the user's display choices and signals changes to them. The single setters pass through
 * change(), which filters out repeats, while setColors announces every call.
 */
#include "core/display_options.h"

namespace orvant {

namespace {

// Stores `value` and says whether it was news.
template <typename T> bool change(T& member, T value)
{
    if (member == value)
        return false;
    // Stored before the caller emits, so a listener that reads the option back sees the new value,
    // and one that sets the same value again causes no further signal.
    member = value;
    return true;
}

} // namespace

// Goes through the setters, so only options that differ are signalled.
void DisplayOptions::setMarks(const GraphMarks& marks)
{
    setGrid(marks.grid);
    setBipolar(marks.bipolar);
    setTiled(marks.tiled);
    setClockAxis(marks.clockAxis);
    setPointCount(marks.pointCount);
    // setColors would announce even equal colours, so the comparison is made here.
    if (marks.backColor != m_marks.backColor || marks.lineColors != m_marks.lineColors)
        setColors(marks.backColor, marks.lineColors);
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

void DisplayOptions::setPointCount(int points)
{
    if (change(m_marks.pointCount, points))
        emit pointCountChanged(points);
}

void DisplayOptions::setColors(std::uint32_t backColor,
                               const std::array<std::uint32_t, kVariableCount>& lineColors)
{
    m_marks.backColor = backColor;
    m_marks.lineColors = lineColors;
    emit colorsChanged();
}

} // namespace orvant
