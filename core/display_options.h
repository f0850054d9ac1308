#pragma once

#include "core/settings_store.h"

#include <QObject>

namespace orvant {

// How the chart labels its scale limits; the values are the chart's ShowMinMax.
enum class MinMaxMode : int
{
    None = 0,     // no limit labels
    Absolute = 1, // the widest scale's
    Scroll = 2,   // each shown variable's in turn
};

// The chart's display options as the user chose them. The Graphic menu's check marks, the
// window's check boxes, the colour samples and the chart follow the signals; none of them
// is read back. The chart may still switch its own bipolar mode off when given limits that
// are not symmetric: that is the chart's state, not the user's choice.
class DisplayOptions : public QObject
{
    Q_OBJECT
public:
    explicit DisplayOptions(QObject* parent = nullptr) : QObject(parent) {}

    bool grid() const { return m_marks.grid; }
    bool bipolar() const { return m_marks.bipolar; }
    bool tiled() const { return m_marks.tiled; }
    bool clockAxis() const { return m_marks.clockAxis; }
    MinMaxMode minMax() const { return m_minMax; }
    int pointCount() const { return m_marks.pointCount; }
    std::uint32_t backColor() const { return m_marks.backColor; }
    // Of slot 1..6.
    std::uint32_t lineColor(int slot) const
    {
        return m_marks.lineColors.at(static_cast<std::size_t>(slot - 1));
    }

    // The stored options; the min/max mode is not stored. Colours are announced last.
    const GraphMarks& marks() const { return m_marks; }
    void setMarks(const GraphMarks& marks);

    // Each announces a change; the present value changes nothing.
    void setGrid(bool on);
    void setBipolar(bool on);
    void setTiled(bool on);
    void setClockAxis(bool on);
    void setMinMax(MinMaxMode mode);
    void setPointCount(int points);
    // All seven at once, as the colour dialog confirms them: one announcement, made even for
    // the same colours, since OK there shows them afresh on a chart that may differ.
    void setColors(std::uint32_t backColor,
                   const std::array<std::uint32_t, kVariableCount>& lineColors);

signals:
    void gridChanged(bool on);
    void bipolarChanged(bool on);
    void tiledChanged(bool on);
    void clockAxisChanged(bool on);
    void minMaxChanged(MinMaxMode mode);
    void pointCountChanged(int points);
    void colorsChanged();

private:
    GraphMarks m_marks;
    MinMaxMode m_minMax = MinMaxMode::Absolute; // every start begins with it
};

} // namespace orvant
