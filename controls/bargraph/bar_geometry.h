#pragma once

namespace orvant {

// What DrawBar needs to know besides the client size.
struct BarState
{
    float min = 0.0f;
    float max = 100.0f;
    float value = 100.0f;
    int alignment = 1; // 0 horizontal, anything else vertical
    // Hidden by the first non-zero value drawn; nothing shows it again.
    bool zeroLineVisible = true;
};

// All lengths in twips in the control's client area, origin top left, y downwards.
struct BarLine
{
    bool visible = true;
    double x1 = 0.0;
    double y1 = 0.0;
    double x2 = 0.0;
    double y2 = 0.0;
};

struct BarRect
{
    double left = 0.0;
    double top = 0.0;
    double width = 0.0;
    double height = 0.0;
};

struct BarGeometry
{
    BarLine zeroLine;
    BarRect bar;
    float span = 1.0f; // scale units across the client area
};

float BarSpan(float min, float max);
// The value clamped to the limits, as the bar shows it.
float ShownBarValue(const BarState& s);
BarGeometry DrawBarGeometry(const BarState& s, double clientWidthTwips, double clientHeightTwips);

} // namespace orvant
