/*
 * Turns samples or frames of the past into pixel line segments, grouped into one run per item that
 * has a segment. Values go through the item's map to twips and then to pixels; a value that cannot
 * be placed becomes NaN, which breaks a sample curve instead of drawing a false line. Live curves
 * take x from the sample position, past curves from the time map. Past series with min/max columns
 * become vertical strokes instead of joined samples, and there an extreme value is clamped so that
 * its stroke still reaches the edge.
 */
#include "controls/chart/curve_geometry.h"

#include "core/twips.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace orvant {

namespace {

constexpr double kInt32Min = std::numeric_limits<std::int32_t>::min();
constexpr double kInt32Max = std::numeric_limits<std::int32_t>::max();

} // namespace

// Like twipsToPixels. Twips within the 32-bit range stay far inside int once scaled, even
// at a high dpi.
int toPixel(double twips, double pixelsPerTwip)
{
    const double px = std::clamp(twips * pixelsPerTwip, -1e9, 1e9);
    // The cast truncates toward zero, so half is added away from zero first: 1.5 gives 2 and -1.5
    // gives -2. The clamp does not stop NaN, so a caller must replace it beforehand.
    return static_cast<int>(px >= 0 ? px + 0.5 : px - 0.5);
}

double valueTwips(const ScaleMap& map, double v)
{
    const double y = roundHalfEven(map.transform(v));
    // Infinity and NaN fail this test as well, so one isnan check by the caller covers every value
    // that cannot be drawn.
    return (y >= kInt32Min && y <= kInt32Max) ? y : std::numeric_limits<double>::quiet_NaN();
}

namespace {

struct ItemScale
{
    ScaleMap map;

    ItemScale(const ChartLayout& layout, const ChartState&, int item) : map(layout.valueMaps[item])
    {
    }
    // Whole twips, or NaN when the sample cannot be drawn.
    double yTwips(const Value& v) const
    {
        if (v.isMarker())
            return std::numeric_limits<double>::quiet_NaN();
        return valueTwips(map, v.toDouble());
    }
};

} // namespace

void buildCurves(const ChartState& state, const SampleStore& samples, const ChartLayout& layout,
                 double dpiX, double dpiY, CurveSet& out)
{
    out.segments.clear();
    out.runs.clear();
    const double pxPerTwipY = dpiY / kTwipsPerInch;
    std::array<int, kChartPositions + 1> columns;
    // All items share the same columns, so they are worked out once. pointCount must not exceed
    // kChartPositions, the last index of the array.
    for (int p = 1; p <= state.pointCount; ++p)
        columns[p] = toPixel(layout.positionX(p), dpiX / kTwipsPerInch);
    for (int item = 1; item <= state.itemCount; ++item) {
        if (!state.shown[item])
            continue;
        const ItemScale scale(layout, state, item);
        const int first = int(out.segments.size());
        QPoint previous;
        bool previousDrawable = false;
        for (int p = 1; p <= state.pointCount; ++p) {
            const double y = scale.yTwips(samples[item][p]);
            const bool drawable = !std::isnan(y);
            const QPoint current(columns[p], drawable ? toPixel(y, pxPerTwipY) : 0);
            // Both ends must be drawable. With a marker at position 3 of 5, the segments are 1-2
            // and 4-5; a single value between two gaps gives none. The y of 0 stored for an
            // undrawable sample is therefore never used.
            if (drawable && previousDrawable)
                out.segments.emplace_back(previous, current);
            previous = current;
            previousDrawable = drawable;
        }
        if (const int count = int(out.segments.size()) - first; count > 0)
            out.runs.push_back({item, first, count});
    }
}

namespace {

// Far outside any screen but still cheap to clip: a column of a huge value reaches the edge.
constexpr double kFarTwips = 1e7;

void addSampleSegments(const HistorySeries& series, const ScaleMap& timeMap,
                       const ScaleMap& valueMap, double pxX, double pxY, std::vector<QLine>& out)
{
    QPoint previous;
    bool previousDrawable = false;
    qint64 previousTime = 0;
    for (const TimedValue& sample : series.samples) {
        const double y = sample.hasValue ? valueTwips(valueMap, sample.value)
                                         : std::numeric_limits<double>::quiet_NaN();
        const bool drawable = !std::isnan(y);
        // A maxGapMs of zero or less turns the gap test off. With 5000, samples at 0, 4000 and
        // 10000 ms join the first two only, as the last lies 6000 ms on.
        const bool joined = previousDrawable && (series.maxGapMs <= 0 ||
                                                 sample.timeMs - previousTime <= series.maxGapMs);
        const QPoint current(toPixel(roundHalfEven(timeMap.transform(double(sample.timeMs))), pxX),
                             drawable ? toPixel(y, pxY) : 0);
        if (drawable && joined)
            out.emplace_back(previous, current);
        previous = current;
        previousDrawable = drawable;
        previousTime = sample.timeMs;
    }
}

int columnPixel(const ScaleMap& valueMap, double v, double pxY)
{
    const double y = valueMap.transform(v);
    // Unlike valueTwips this clamps instead of dropping the value, since losing one end would lose
    // the whole stroke. At 96 dpi the limit is about 666,667 pixels.
    return toPixel(std::isnan(y) ? kFarTwips : std::clamp(roundHalfEven(y), -kFarTwips, kFarTwips),
                   pxY);
}

void addColumnSegments(const HistoryFrame& frame, const HistorySeries& series,
                       const ScaleMap& timeMap, const ScaleMap& valueMap, double pxX, double pxY,
                       std::vector<QLine>& out)
{
    const double span = double(frame.toMs - frame.fromMs);
    const double count = double(series.columns.size());
    bool previousDrawn = false;
    int previousTop = 0;
    int previousBottom = 0;
    for (std::size_t c = 0; c < series.columns.size(); ++c) {
        const ColumnRange& column = series.columns[c];
        if (!column.hasValue || std::isnan(column.min) || std::isnan(column.max)) {
            // The next stroke starts afresh, so nothing is drawn across a column without values.
            previousDrawn = false;
            continue;
        }
        // The middle of the column's share of the span: 10 columns over 1000 ms have middles at
        // 50, 150, 250 ms and so on. Taking the middle and then the floor keeps a column of pixel
        // width clear of rounding into its neighbour.
        const double middle = double(frame.fromMs) + (double(c) + 0.5) * span / count;
        const int x = int(std::floor(timeMap.transform(middle) * pxX));
        int top = columnPixel(valueMap, column.max, pxY);
        int bottom = columnPixel(valueMap, column.min, pxY);
        // Twips grow downward, so the maximum is normally on top; the swap covers a map that runs
        // the other way.
        if (top > bottom)
            std::swap(top, bottom);
        // Stretches toward the previous stroke when the two do not overlap: after 10..20, a range
        // of 30..40 is drawn as 20..40; after 30..40, a range of 10..20 is drawn as 10..30.
        const int drawnTop = previousDrawn ? std::min(top, previousBottom) : top;
        const int drawnBottom = previousDrawn ? std::max(bottom, previousTop) : bottom;
        out.emplace_back(x, drawnTop, x, drawnBottom);
        previousDrawn = true;
        // The unstretched range is kept, so the next stroke reaches for this column's own values
        // and not for its extension.
        previousTop = top;
        previousBottom = bottom;
    }
}

} // namespace

void buildHistoryCurves(const ChartState& state, const HistoryFrame& frame,
                        const ChartLayout& layout, const ScaleMap& timeMap, double dpiX,
                        double dpiY, CurveSet& out)
{
    out.segments.clear();
    out.runs.clear();
    const double pxX = dpiX / kTwipsPerInch;
    const double pxY = dpiY / kTwipsPerInch;
    for (int item = 1; item <= state.itemCount; ++item) {
        if (!state.shown[item])
            continue;
        const HistorySeries& series = frame.series[item];
        const int first = int(out.segments.size());
        // Columns take precedence: samples are drawn only when the series has no columns.
        if (!series.columns.empty())
            addColumnSegments(frame, series, timeMap, layout.valueMaps[item], pxX, pxY,
                              out.segments);
        else
            addSampleSegments(series, timeMap, layout.valueMaps[item], pxX, pxY, out.segments);
        if (const int count = int(out.segments.size()) - first; count > 0)
            out.runs.push_back({item, first, count});
    }
}

QRect boundsOf(const CurveSet& curves)
{
    if (curves.segments.empty())
        return {};
    int left = std::numeric_limits<int>::max();
    int top = left;
    int right = std::numeric_limits<int>::min();
    int bottom = right;
    for (const QLine& line : curves.segments) {
        left = std::min({left, line.x1(), line.x2()});
        right = std::max({right, line.x1(), line.x2()});
        top = std::min({top, line.y1(), line.y2()});
        bottom = std::max({bottom, line.y1(), line.y2()});
    }
    // A spike may end far outside any screen; kept well inside int so that the
    // rectangle's extent does not overflow.
    static constexpr int kFar = 1 << 24;
    const auto bound = [](int v) { return std::clamp(v, -kFar, kFar); };
    // QRect built from two corners includes both pixels, so x from 3 to 7 gives a width of 5.
    return QRect(QPoint(bound(left), bound(top)), QPoint(bound(right), bound(bottom)));
}

} // namespace orvant
