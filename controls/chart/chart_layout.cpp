/*
 * Works out where the chart's lines and labels go, in twips, and which of them are visible,
 * without painting anything. layoutChart builds a complete layout from the chart state, in steps
 * that build on each other: items get their scales, the value ticks place the x axis, and time
 * ticks and point labels then follow that axis. The clock axis, cursors, alarm limits and alarm
 * marks are added to such a finished layout by separate calls, each replacing its own earlier
 * results, so they can be repeated as time moves on.
 */
#include "controls/chart/chart_layout.h"

#include "core/number_helpers.h"
#include "core/twips.h"

#include <algorithm>

namespace orvant {

namespace {

constexpr int kTop = ChartLayout::kTop;
constexpr OleColor kSeparatorGrey = 0x808080;
constexpr OleColor kSeparatorWhite = 0xFFFFFF;

struct Frame
{
    // The plot's lower edge, leaving the same margin kTop below as above.
    int bottom;
    int right;
    // True only with tiling on and at least two items; a single item uses the whole plot.
    bool tiled;
};

void horizontal(LayoutLine& line, double left, double right, double y)
{
    line.x1 = left;
    line.x2 = right;
    line.y1 = line.y2 = y;
}

void vertical(LayoutLine& line, double x, double top, double bottom)
{
    line.x1 = line.x2 = x;
    line.y1 = top;
    line.y2 = bottom;
}

void placeLabel(LayoutLabel& label, double left, double top, double width, double height)
{
    label.left = left;
    label.top = top;
    label.width = width;
    label.height = height;
}

void setFixedProperties(ChartLayout& l)
{
    // Index 0 holds the labels shared by all items and 1 to kChartItems those of the items, so the
    // loop includes its upper end.
    for (int i = 0; i <= kChartItems; ++i) {
        placeLabel(l.maxLabels[i], 0, 0, 525, 165);
        placeLabel(l.minLabels[i], 0, 0, 525, 165);
        placeLabel(l.zeroLabels[i], 0, 0, 525, 195);
        l.zeroLabels[i].caption = QStringLiteral("0");
        l.zLines[i].style = ChartLineStyle::Dotted;
        l.gLines[i].color = kSeparatorGrey;
        l.wLines[i].color = kSeparatorWhite;
        l.gLines[i].etch = l.wLines[i].etch = true;
    }
    l.maxLabels[0].top = 120;
    horizontal(l.gLines[0], ChartLayout::kSeparatorLeft, ChartLayout::kSeparatorLeft, kTop);
    placeLabel(l.halfPoints, 0, 0, 300, 195);
    placeLabel(l.maxPoints, 0, 0, 300, 195);
    l.halfPoints.alignRight = false;
    l.maxPoints.alignRight = false;
}

// Bands, separators, per-item labels and zero lines. Every item gets a scale and band
// top, so that raising ItemCount without a new layout draws the new items to scale.
void layoutItems(const ChartState& s, const Frame& f, ChartLayout& l)
{
    const int plotHeight = f.bottom - kTop;
    // A plot 3000 twips high with 3 items gives bands of 1000, computed even when the items are
    // not tiled.
    l.bandHeight = static_cast<float>(plotHeight) / static_cast<float>(s.itemCount);
    l.bandCount = f.tiled ? s.itemCount : 1;
    for (int i = 1; i <= kChartItems; ++i) {
        // With 3 tiled bands in 3000 twips and limits 0 to 100, the scale is 3000 / (100 * 3) = 10
        // twips per unit, so the range fills one band of 1000. Untiled, bandCount is 1 and each
        // item stretches its own range over the whole plot. The factor goes in negated because y
        // grows downwards while values grow upwards.
        const float range = s.upperLimit[i] - s.lowerLimit[i];
        const float scale =
            static_cast<float>(plotHeight) / (range * static_cast<float>(l.bandCount));
        const float top = f.tiled ? kTop + static_cast<float>(i - 1) * l.bandHeight : float(kTop);
        l.valueMaps[i] = ScaleMap(top, s.upperLimit[i], -double(scale));
    }
    for (int i = 1; i <= s.itemCount; ++i) {
        const float bandBottom = kTop + static_cast<float>(i) * l.bandHeight;
        // Separators stand only between bands, so the last item has none. The white line runs 15
        // twips under the grey one, one pixel at 96 dpi.
        if (i < s.itemCount) {
            horizontal(l.gLines[i], ChartLayout::kSeparatorLeft, f.right, bandBottom);
            horizontal(l.wLines[i], ChartLayout::kSeparatorLeft, f.right, bandBottom + 15);
        }
        l.maxLabels[i].top = kTop + static_cast<float>(i - 1) * l.bandHeight;
        l.minLabels[i].top = bandBottom - 160;
        const double zeroY = l.valueMaps[i].transform(0);
        horizontal(l.zLines[i], ChartLayout::kAxisLeft, f.right, zeroY);
        l.zeroLabels[i].top = zeroY - 120;
    }
}

void layoutValueTicks(const ChartState& s, const Frame& f, ChartLayout& l)
{
    const float upper = s.upperLimit[1];
    const float lower = s.lowerLimit[1];
    // The ticks divide the whole height by the first item's scale, also when tiled.
    const float f1 = static_cast<float>(f.bottom - kTop) / (upper - lower);
    const ScaleMap map(kTop, upper, -double(f1));
    // showGrid 0 draws no grid, 1 only the lines of the value axis, 2 only those of the time axis,
    // and other values both; layoutTimeTicks holds the other half of this rule.
    const bool grid = s.showGrid != 0 && s.showGrid != 2;
    // Eleven ticks include both ends: for limits -50 to 50 the step is 10, k = 0 lies at -50, k =
    // 5 at 0 and k = 10 at 50.
    for (int k = 0; k <= 10; ++k) {
        const double v = (double(upper) - double(lower)) / 10.0 * k + lower;
        const double y = map.transform(v);
        LayoutLine& line = l.itemLines[k];
        horizontal(line, ChartLayout::kAxisLeft,
                   grid ? f.right : ChartLayout::kAxisX + ChartLayout::kTickHalf, y);
        line.visible = !s.tileChart;
    }
    // Untiled, the time axis runs through the first item's zero; tiled, it lies at that item's
    // lower limit on this whole-height scale, which is the bottom of the plot.
    const double axisY = map.transform(s.tileChart ? lower : 0.0);
    horizontal(l.xAxis, ChartLayout::kAxisLeft, f.right, axisY);
    l.xAxis.visible = true;
    l.zeroLabels[0].top = axisY - 120.0;
}

void layoutTimeTicks(const ChartState& s, const Frame& f, ChartLayout& l)
{
    const bool grid = s.showGrid != 0 && s.showGrid != 1;
    // Set by layoutValueTicks, which therefore has to run first.
    const double axisY = l.xAxis.y1;
    const double top = grid ? kTop : axisY - ChartLayout::kTickHalf;
    const double bottom = grid ? f.bottom : axisY + ChartLayout::kTickHalf;
    // Divided as floating point, so 25 points put a tick at every 2.5. With 200 points the ticks
    // stand at 20, 40 and so on, and pointLines[9] marks the last point, 200.
    const double tenth = s.pointCount / 10.0;
    for (int k = 0; k < 10; ++k) {
        vertical(l.pointLines[k], double(l.xStep) * (tenth * (k + 1)) + ChartLayout::kAxisX, top,
                 bottom);
        l.pointLines[k].visible = true;
    }
    vertical(l.halfPoint, s.pointCount / 2.0 * double(l.xStep) + ChartLayout::kAxisX, top, bottom);
    l.halfPoint.visible = true;
}

void setUntiledVisibility(const ChartState& s, ChartLayout& l)
{
    const bool limits = s.showMinMax != 0;
    l.maxLabels[0].visible = limits && s.upperLimit[0] != 0;
    l.minLabels[0].visible = limits && s.lowerLimit[0] != 0;
    const bool lowerZero = s.lowerLimit[0] == 0;
    // One shared zero label suffices when zero lies at the same height for all items: ranges
    // symmetric about zero, equal minimums of zero such as 0 to 100 and 0 to 200, or identical
    // ranges. Otherwise, as with -10 to 100 and -50 to 100, each present item gets its own zero
    // line and label.
    l.zeroLabels[0].visible = s.allSymmetric || (s.allMinEqual && (lowerZero || s.allMaxEqual));
    const bool perItemZero = !(lowerZero && s.allMinEqual) && !l.zeroLabels[0].visible;
    for (int i = 1; i <= kChartItems; ++i) {
        l.zLines[i].visible = l.zeroLabels[i].visible = perItemZero && i <= s.itemCount;
        l.gLines[i].visible = l.wLines[i].visible = false;
        l.maxLabels[i].visible = l.minLabels[i].visible = false;
    }
}

void setTiledVisibility(const ChartState& s, ChartLayout& l)
{
    l.maxLabels[0].visible = l.minLabels[0].visible = l.zeroLabels[0].visible = false;
    const bool limits = s.showMinMax != 0;
    for (int i = 1; i <= kChartItems; ++i) {
        const bool present = i <= s.itemCount;
        // An item that is present but switched off loses its labels yet keeps its band, zero line
        // and separator, so the other bands do not move.
        const bool shown = present && s.shown[i];
        l.maxLabels[i].visible = limits && s.upperLimit[i] != 0 && shown;
        l.minLabels[i].visible = limits && s.lowerLimit[i] != 0 && shown;
        l.zeroLabels[i].visible = shown;
        l.zLines[i].visible = present;
        l.gLines[i].visible = l.wLines[i].visible = i < s.itemCount;
    }
}

void layoutPointLabels(const ChartState& s, ChartLayout& l)
{
    const double top = l.xAxis.y1 + 50;
    // Half the label's width of 300, which centres the box on its tick; the ticks must already be
    // placed.
    placeLabel(l.maxPoints, l.pointLines[9].x1 - 150, top, 300, 195);
    placeLabel(l.halfPoints, l.halfPoint.x1 - 150, top, 300, 195);
    l.maxPoints.caption = QString::number(s.pointCount);
    // Halved as a float, so an odd count keeps its fraction: 25 points give 12.5.
    l.halfPoints.caption = CommaToPoint(static_cast<float>(s.pointCount) / 2.0f);
    l.maxPoints.visible = l.halfPoints.visible = true;
}

} // namespace

ChartLayout layoutChart(const ChartState& s, QSize clientTwips)
{
    ChartLayout l;
    l.clientTwips = clientTwips;
    setFixedProperties(l);
    const Frame f{clientTwips.height() - kTop, int(l.plotRight()), s.tileChart && s.itemCount >= 2};
    vertical(l.yAxis, ChartLayout::kAxisX, kTop, f.bottom);
    l.yAxis.visible = true;
    l.minLabels[0].top = clientTwips.height() - 300;
    // Twips from one point to the next; layoutTimeTicks needs it.
    l.xStep =
        static_cast<float>(f.right - ChartLayout::kAxisLeft) / static_cast<float>(s.pointCount);
    layoutItems(s, f, l);
    layoutValueTicks(s, f, l);
    layoutTimeTicks(s, f, l);
    if (f.tiled)
        setTiledVisibility(s, l);
    else
        setUntiledVisibility(s, l);
    layoutPointLabels(s, l);
    applyLabelAppearance(s, l);
    return l;
}

namespace {

// The ticks of the time axis reach across the plot with a time grid, else just across the axis.
std::pair<double, double> timeTickExtent(const ChartState& s, const ChartLayout& l)
{
    // The same rule as in layoutTimeTicks, so clock ticks get the extent the point ticks had.
    const bool grid = s.showGrid != 0 && s.showGrid != 1;
    const double axisY = l.xAxis.y1;
    if (grid)
        return {kTop, l.clientTwips.height() - kTop};
    return {axisY - ChartLayout::kTickHalf, axisY + ChartLayout::kTickHalf};
}

// Wide enough for a date under its tick.
constexpr double kClockLabelWidth = 1200;

} // namespace

void layOutClockAxis(const ChartState& s, const std::vector<ClockTick>& ticks,
                     const ScaleMap& timeMap, ChartLayout& l)
{
    l.clockLines.clear();
    l.clockLabels.clear();
    // Clock times take the place of point counts, so the ten point ticks, the half mark and their
    // two labels are hidden.
    for (LayoutLine& line : l.pointLines)
        line.visible = false;
    l.halfPoint.visible = l.halfPoints.visible = l.maxPoints.visible = false;
    const auto [top, bottom] = timeTickExtent(s, l);
    for (const ClockTick& tick : ticks) {
        const double x = roundHalfEven(timeMap.transform(double(tick.timeMs)));
        // Ticks exactly on the plot's edges are kept, those beyond are dropped with their
        // captions.
        if (x < l.plotLeft() || x > l.plotRight())
            continue;
        LayoutLine line;
        vertical(line, x, top, bottom);
        line.visible = true;
        l.clockLines.push_back(line);
        LayoutLabel label;
        // Shifted by half its width: a tick at 3000 gets a label from 2400 to 3600.
        placeLabel(label, x - kClockLabelWidth / 2, l.xAxis.y1 + 50, kClockLabelWidth, 195);
        label.caption = tick.caption;
        label.centred = true;
        label.visible = true;
        l.clockLabels.push_back(label);
    }
}

void layOutCursors(const std::array<std::optional<qint64>, 2>& cursors,
                   const std::optional<ScaleMap>& timeMap, ChartLayout& l)
{
    for (std::size_t n = 0; n < cursors.size(); ++n) {
        LayoutLine& line = l.cursorLines[n];
        // Hidden first, so a cursor that was removed, or a chart without a time scale, leaves no
        // old line behind.
        line.visible = false;
        if (!cursors[n] || !timeMap)
            continue;
        const double x = roundHalfEven(timeMap->transform(double(*cursors[n])));
        vertical(line, x, kTop, l.clientTwips.height() - kTop);
        // The first cursor is solid and the second dotted, to tell them apart.
        line.style = n == 0 ? ChartLineStyle::Solid : ChartLineStyle::Dotted;
        line.visible = x >= l.plotLeft() && x <= l.plotRight();
    }
}

// Takes everything from the state and changes only captions and colours, so it can run again on a
// finished layout without moving or revealing anything. Entry 0 of the limit labels uses the
// shared colours, the others the colour of their item's line.
void applyLabelAppearance(const ChartState& s, ChartLayout& l)
{
    for (int i = 0; i <= kChartItems; ++i) {
        l.maxLabels[i].caption = s.maxCaption[i];
        l.minLabels[i].caption = s.minCaption[i];
        l.maxLabels[i].color = i == 0 ? s.sharedMaxColor : s.lineColors[i];
        l.minLabels[i].color = i == 0 ? s.sharedMinColor : s.lineColors[i];
        l.zeroLabels[i].color = s.lineColors[i];
    }
}

} // namespace orvant

namespace orvant {

namespace {

struct Band
{
    double top;
    double bottom;
};

// Where an item's values are drawn: its band when tiled, else the whole plot.
Band bandOf(const ChartLayout& l, int item)
{
    // bandCount was set by layoutItems and exceeds 1 only when tiled. With bands of 1000, item 2
    // reaches from kTop + 1000 to kTop + 2000.
    if (l.bandCount > 1) {
        const double top = kTop + double(item - 1) * l.bandHeight;
        return {top, top + l.bandHeight};
    }
    return {double(kTop), l.yAxis.y2};
}

void addLimit(Band band, int item, double value, bool high, double left, double right,
              OleColor color, ChartLayout& l)
{
    const double y = l.valueMaps[item].transform(value);
    // Skips a limit outside the item's scale, which would otherwise land in a neighbour's band,
    // and a span with no width left after clipping. The negated test also drops NaN.
    if (!(y >= band.top && y <= band.bottom) || right <= left)
        return;
    LayoutLine line;
    horizontal(line, left, right, y);
    line.color = color;
    line.style = ChartLineStyle::Dashed;
    line.visible = true;
    l.limitLines.push_back(line);
    // The tint covers the side where the alarm applies: from the band's top down to a high limit,
    // or from a low limit down to the band's bottom.
    l.limitTints.push_back({left, high ? band.top : y, right, high ? y : band.bottom, color});
}

} // namespace

void layOutAlarmLimits(const ChartState& s, const PerItem<std::vector<LimitSpan>>& limits,
                       const std::optional<ScaleMap>& timeMap, ChartLayout& l)
{
    l.limitLines.clear();
    l.limitTints.clear();
    for (int i = 1; i <= s.itemCount; ++i) {
        if (!s.shown[i])
            continue;
        for (const LimitSpan& span : limits[i]) {
            double left = l.plotLeft();
            double right = l.plotRight();
            // Clips the span to the plot; one lying wholly outside ends up with right <= left, and
            // addLimit drops it.
            if (timeMap) {
                left = std::max(left, timeMap->transform(double(span.fromMs)));
                right = std::min(right, timeMap->transform(double(span.toMs)));
            }
            const Band band = bandOf(l, i);
            if (span.high)
                addLimit(band, i, *span.high, true, left, right, s.lineColors[i], l);
            if (span.low)
                addLimit(band, i, *span.low, false, left, right, s.lineColors[i], l);
            // Without a time scale spans cannot be placed, so only the item's first one is drawn,
            // across the full width.
            if (!timeMap)
                break;
        }
    }
}

void layOutAlarmMarks(const ChartState& s, const std::vector<AlarmMark>& alarms,
                      const ScaleMap& timeMap, ChartLayout& l)
{
    l.alarmMarks.clear();
    const double axisY = l.xAxis.y1;
    for (const AlarmMark& alarm : alarms) {
        // The range test comes first because the item number is then used as an index.
        if (alarm.item < 1 || alarm.item > s.itemCount || !s.shown[alarm.item])
            continue;
        const double start = timeMap.transform(double(alarm.startMs));
        // Only the end is clipped here; the start stays as it is, to tell whether the alarm began
        // inside the plot.
        const double end = std::min(l.plotRight(), timeMap.transform(double(alarm.endMs)));
        if (end < l.plotLeft() || start > l.plotRight())
            continue;
        LayoutLine tick;
        tick.color = s.lineColors[alarm.item];
        tick.visible = true;
        // Copied after colour and visibility are set, so both marks share them.
        LayoutLine span = tick;
        // An alarm that began before the left edge gets no start tick, only the bar from that edge
        // on.
        if (start >= l.plotLeft()) {
            vertical(tick, start, axisY - 2 * ChartLayout::kTickHalf,
                     axisY + 2 * ChartLayout::kTickHalf);
            l.alarmMarks.push_back(tick);
        }
        // The bar runs just below the axis, level with the lower ends of the short time ticks.
        horizontal(span, std::max(start, l.plotLeft()), end,
                   axisY + ChartLayout::kTickHalf);
        l.alarmMarks.push_back(span);
    }
}

} // namespace orvant
