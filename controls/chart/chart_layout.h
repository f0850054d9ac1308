#pragma once

#include "controls/chart/chart_state.h"
#include "controls/chart/clock_axis.h"
#include "controls/chart/history_frame.h"
#include "controls/chart/scale_map.h"
#include "core/twips.h"

#include <QSize>
#include <QString>
#include <array>
#include <optional>
#include <vector>

namespace orvant {

enum class ChartLineStyle
{
    Solid,
    Dotted,
    Dashed
};

// A line element of the chart furniture, end points in twips of the client area.
struct LayoutLine
{
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    OleColor color = kSysWindowText;
    ChartLineStyle style = ChartLineStyle::Solid;
    bool visible = false;
    bool etch = false; // half of an etched separator: keeps its colour on any background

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
    bool centred = false; // on the middle of its box, over rather than beside a tick

    bool operator==(const LayoutLabel&) const = default;
};

// An area tinted faintly in a colour (a sparse dot pattern, so that every pixel is either
// the colour or what lies below); rectangle in twips.
struct LayoutTint
{
    double left = 0, top = 0, right = 0, bottom = 0;
    OleColor color = 0;

    bool operator==(const LayoutTint&) const = default;
};

// Where every line and label of the chart lies at one client size, and the scales the
// curves are drawn with.
struct ChartLayout
{
    QSize clientTwips;
    // Twips between two sample positions of the live chart.
    float xStep = 0;
    float bandHeight = 0;
    int bandCount = 1;
    // Each item's values to twips down the client area, in its band when tiled.
    PerItem<ScaleMap> valueMaps{};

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

    // With a time axis in clock time (the point ticks and labels are hidden then).
    std::vector<LayoutLine> clockLines;
    std::vector<LayoutLabel> clockLabels;
    std::array<LayoutLine, 2> cursorLines;
    // Each alarm limit within its item's scale and band: a dashed line in the item's colour,
    // the area beyond it tinted; and the alarms of the past along the time axis.
    std::vector<LayoutLine> limitLines;
    std::vector<LayoutTint> limitTints;
    std::vector<LayoutLine> alarmMarks;

    // Fixed geometry of the design.
    static constexpr int kTop = 240;
    static constexpr int kAxisX = 600;
    static constexpr int kAxisLeft = 555;
    static constexpr int kSeparatorLeft = 615;
    static constexpr int kTickHalf = 45;
    static constexpr int kRightMargin = 240;

    // Where the curves lie across, in twips: from the value axis to the right margin.
    double plotLeft() const { return kAxisX; }
    double plotRight() const { return clientTwips.width() - kRightMargin; }
    // Where the live chart draws a sample position across, in whole twips: the curves, and
    // through liveTimeMap the clock labels and cursors, all take it from here.
    double positionX(int position) const
    {
        return roundHalfEven(static_cast<float>(yAxis.x1) + static_cast<float>(position) * xStep);
    }

    bool operator==(const ChartLayout&) const = default;
};

// A pure function of the chart state and the client size in twips.
ChartLayout layoutChart(const ChartState& state, QSize clientTwips);

// Clock time along the time axis: a tick (a grid line with the grid) and a centred label at
// each of the ticks, placed through `timeMap` (Unix ms to twips), in place of the point ticks.
void layOutClockAxis(const ChartState& state, const std::vector<ClockTick>& ticks,
                     const ScaleMap& timeMap, ChartLayout& layout);

// Up to two cursor lines across the plot at their times, through `timeMap`; one outside the
// plot (or without a map) is not shown.
void layOutCursors(const std::array<std::optional<qint64>, 2>& cursors,
                   const std::optional<ScaleMap>& timeMap, ChartLayout& layout);

// The alarm limits of the shown items: live (no time map) across the whole plot, the first
// span of each item; in the past each span where its times lie through `timeMap`.
void layOutAlarmLimits(const ChartState& state, const PerItem<std::vector<LimitSpan>>& limits,
                       const std::optional<ScaleMap>& timeMap, ChartLayout& layout);

// The alarms of the past as marks on the time axis: a tick at the start, a line to the end.
void layOutAlarmMarks(const ChartState& state, const std::vector<AlarmMark>& alarms,
                      const ScaleMap& timeMap, ChartLayout& layout);

// Copies the captions and text colours the members keep in the state onto the labels,
// leaving positions and visibility alone.
void applyLabelAppearance(const ChartState& state, ChartLayout& layout);

} // namespace orvant
