#pragma once

#include "core/value.h"
#include "controls/common/ole_color.h"

#include <QString>
#include <array>

namespace orvant {

inline constexpr int kChartItems = 6; // items 1..6; element 0 holds the shared value
inline constexpr int kChartPositions = 400;
inline constexpr int kMinPointCount = 10; // the graph options dialog offers 10..400
inline constexpr int kMaxPointCount = kChartPositions;

inline constexpr OleColor kChartDefaultBackColor = kSysButtonFace;
inline constexpr OleColor kChartInitialBackColor = 0xC0C0C0; // the control's own default
inline constexpr std::array<OleColor, kChartItems + 1> kDefaultLineColors = {
    0, 0xFF0000, 0x00FFFF, 0xFF00FF, 0x0000FF, 0xFFFF00, 0x00FF00};

template <typename T> using PerItem = std::array<T, kChartItems + 1>;

// Samples(item, position): items 0..6, positions 0..400; only 1..ItemCount and
// 1..PointCount are drawn.
using SampleStore = std::array<std::array<Value, kChartPositions + 1>, kChartItems + 1>;

// Everything of the chart the layout depends on: properties, scales, flags and the
// captions and colours that the members give the limit labels.
struct ChartState
{
    int itemCount = 6;
    int pointCount = 200;
    bool biPolar = true;
    int showMinMax = 1;
    int showGrid = 0;
    bool tileChart = false;
    OleColor backColor = kChartDefaultBackColor;

    PerItem<OleColor> lineColors = kDefaultLineColors;
    PerItem<float> upperLimit = filled(100.0f);
    PerItem<float> lowerLimit = filled(-100.0f);
    PerItem<float> savedUpper = filled(100.0f);
    PerItem<float> savedLower = filled(0.0f);
    PerItem<bool> shown = filled(true);

    bool allMaxEqual = true;
    bool allMinEqual = true;
    bool allSymmetric = true;
    int cycleItem = 1;

    PerItem<QString> maxCaption = filled(QStringLiteral("100"));
    PerItem<QString> minCaption = filled(QStringLiteral("-100"));
    // Text colours of the widest-scale max and min labels; those of items 1..6 are their line colours.
    OleColor sharedMaxColor = 0;
    OleColor sharedMinColor = 0;

    template <typename T> static PerItem<T> filled(const T& v)
    {
        PerItem<T> a;
        a.fill(v);
        return a;
    }
};

} // namespace orvant
