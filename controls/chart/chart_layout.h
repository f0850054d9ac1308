#pragma once

#include "controls/chart/chart_state.h"

#include <QSize>
#include <QString>
#include <array>

namespace orvant {

enum class ChartLineStyle
{
    Solid,
    Dotted
};

// A line element of the chart furniture, end points in twips of the client area.
struct LayoutLine
{
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    OleColor color = kSysWindowText;
    ChartLineStyle style = ChartLineStyle::Solid;
    bool visible = false;

    bool operator==(const LayoutLine&) const = default;
};

// A label element; rectangle in twips.
struct LayoutLabel
{
    double left = 0, top = 0, width = 0, height = 0;
    QString caption;
    OleColor color = 0;
    bool visible = false;
    bool alignRight = true;

    bool operator==(const LayoutLabel&) const = default;
};

// Where every line and label of the chart lies at one client size, and the scales the
// curves are drawn with.
struct ChartLayout
{
    QSize clientTwips;
    float xStep = 0;
    float bandHeight = 0;
    int bandCount = 1;
    PerItem<float> bandTop{};
    PerItem<float> yScale{};

    LayoutLine yAxis;
    LayoutLine xAxis;
    LayoutLine halfPoint;
    std::array<LayoutLine, 11> itemLines;
    std::array<LayoutLine, 10> pointLines;
    PerItem<LayoutLine> gLines;
    PerItem<LayoutLine> wLines;
    PerItem<LayoutLine> zLines;

    PerItem<LayoutLabel> maxLabels;
    PerItem<LayoutLabel> minLabels;
    PerItem<LayoutLabel> zeroLabels;
    LayoutLabel halfPoints;
    LayoutLabel maxPoints;

    // Fixed geometry of the design.
    static constexpr int kTop = 240;
    static constexpr int kAxisX = 600;
    static constexpr int kAxisLeft = 555;
    static constexpr int kSeparatorLeft = 615;
    static constexpr int kTickHalf = 45;

    bool operator==(const ChartLayout&) const = default;
};

// LayoutChart: a pure function of the chart state and the client size in twips.
ChartLayout layoutChart(const ChartState& state, QSize clientTwips);

// Copies the captions and text colours the members keep in the state onto the labels,
// leaving positions and visibility alone.
void applyLabelAppearance(const ChartState& state, ChartLayout& layout);

// The y of value v of an item, in twips (double precision, not rounded).
double valueY(const ChartLayout& layout, const ChartState& state, int item, double v);

} // namespace orvant
