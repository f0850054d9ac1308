#pragma once

#include "controls/chart/chart_scales.h"
#include "controls/common/ole_color.h"
#include "core/app_state.h"
#include "core/value.h"

#include <QString>
#include <array>

namespace orvant {

// The window's limits and start-up colours are the chart's own.
inline constexpr int kChartPositions = kMaxPointsPerVariable;
inline constexpr int kMinPointCount = kMinPointsPerVariable;
inline constexpr int kMaxPointCount = kChartPositions;

inline constexpr OleColor kChartDefaultBackColor = kSysButtonFace;
inline constexpr OleColor kChartInitialBackColor = 0xC0C0C0; // the control's own default
static_assert(kChartItems == kVariableCount);
// Item 0 holds no line.
inline constexpr std::array<OleColor, kChartItems + 1> kDefaultLineColors = [] {
    std::array<OleColor, kChartItems + 1> colors{};
    for (std::size_t i = 1; i < colors.size(); ++i)
        colors[i] = kDefaultColors[i - 1];
    return colors;
}();

// Samples(item, position): items 0..6, positions 0..400; only 1..ItemCount and
// 1..PointCount are drawn.
using SampleStore = std::array<std::array<Value, kChartPositions + 1>, kChartItems + 1>;

// Everything of the chart the layout depends on: properties, scales, flags and the
// text colours that the members give the shared limit labels.
struct ChartState : ChartScales
{
    int itemCount = 6;
    int pointCount = 200;
    bool biPolar = true;
    int showMinMax = 1;
    int showGrid = 0;
    bool tileChart = false;
    OleColor backColor = kChartDefaultBackColor;

    PerItem<OleColor> lineColors = kDefaultLineColors;
    PerItem<bool> shown = filled(true);
    int cycleItem = 1;

    // Text colours of the widest-scale max and min labels; those of items 1..6 are their line
    // colours.
    OleColor sharedMaxColor = 0;
    OleColor sharedMinColor = 0;
};

} // namespace orvant
