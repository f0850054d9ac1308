#include "controls/bargraph/bar_geometry.h"

#include <algorithm>
#include <cmath>

namespace orvant {

namespace {

// Where the bar starts: the zero position, or Min when the whole scale lies above zero
// (otherwise a value equal to Max would not fill the control).
double barBase(const BarState& s)
{
    return s.min > 0.0f ? double(s.min) : 0.0;
}

struct AxisExtent
{
    double anchor; // distance of the base from the Min edge
    double length;
    bool belowBase; // the bar runs from the base towards the Min edge
};

AxisExtent axisExtent(const BarState& s, double v, double twipsPerUnit)
{
    const double base = barBase(s);
    const double anchor = (base - s.min) * twipsPerUnit;
    const double length = std::abs(v - base) * twipsPerUnit;
    return {anchor, length, v < base};
}

void layoutHorizontal(BarGeometry& g, const AxisExtent& e, double h)
{
    g.zeroLine.x1 = g.zeroLine.x2 = e.anchor;
    g.zeroLine.y1 = 0.0;
    g.zeroLine.y2 = h;
    const double left = e.belowBase ? e.anchor - e.length : e.anchor;
    g.bar = {left, 0.0, e.length, h};
}

void layoutVertical(BarGeometry& g, const AxisExtent& e, double w, double h)
{
    const double y0 = h - e.anchor;
    g.zeroLine.x1 = 0.0;
    g.zeroLine.x2 = w;
    g.zeroLine.y1 = g.zeroLine.y2 = y0;
    const double top = e.belowBase ? y0 : y0 - e.length;
    g.bar = {0.0, top, w, e.length};
}

} // namespace

float BarSpan(float min, float max)
{
    return max != min ? max - min : 1.0f;
}

float ShownBarValue(const BarState& s)
{
    float v = s.value;
    if (v > s.max)
        v = s.max;
    if (v < s.min)
        v = s.min;
    return v;
}

BarGeometry DrawBarGeometry(const BarState& s, double clientWidthTwips, double clientHeightTwips)
{
    BarGeometry g;
    g.span = BarSpan(s.min, s.max);
    const double v = ShownBarValue(s);
    g.zeroLine.visible = s.zeroLineVisible && v == 0.0;
    const bool horizontal = s.alignment == 0;
    const double extent = horizontal ? clientWidthTwips : clientHeightTwips;
    const AxisExtent e = axisExtent(s, v, extent / g.span);
    if (horizontal)
        layoutHorizontal(g, e, clientHeightTwips);
    else
        layoutVertical(g, e, clientWidthTwips, clientHeightTwips);
    return g;
}

} // namespace orvant
