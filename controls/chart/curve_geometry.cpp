#include "controls/chart/curve_geometry.h"

#include "app/helpers/twips.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace orvant {

namespace {

constexpr double kInt32Min = std::numeric_limits<std::int32_t>::min();
constexpr double kInt32Max = std::numeric_limits<std::int32_t>::max();

int toPixel(long long twips, double dpi)
{
    // Twips within the 32-bit range stay far inside int once scaled, even at high dpi.
    const double px = std::clamp(double(twips) * dpi / kTwipsPerInch, -1e9, 1e9);
    return static_cast<int>(std::lround(px));
}

float xStepOf(const ChartLayout& layout, int pointCount)
{
    const float width = static_cast<float>(layout.xAxis.x2 - layout.xAxis.x1);
    return width / static_cast<float>(pointCount);
}

} // namespace

TwipPoint curvePoint(const ChartState& state, const SampleStore& samples, const ChartLayout& layout,
                     int item, int position)
{
    const Value& v = samples[item][position];
    if (v.isMarker())
        return {};
    const double y = roundHalfEven(valueY(layout, state, item, v.toDouble()));
    if (!(y >= kInt32Min && y <= kInt32Max)) // also false for NaN
        return {};
    const float x = static_cast<float>(layout.yAxis.x1) +
                    static_cast<float>(position) * xStepOf(layout, state.pointCount);
    return {static_cast<long long>(roundHalfEven(x)), static_cast<long long>(y), true};
}

void buildCurves(const ChartState& state, const SampleStore& samples, const ChartLayout& layout,
                 double dpiX, double dpiY, CurveSet& out)
{
    out.segments.clear();
    out.runs.clear();
    for (int item = 1; item <= state.itemCount; ++item) {
        if (!state.shown[item])
            continue;
        const int first = int(out.segments.size());
        QPoint previous;
        bool previousDrawable = false;
        for (int p = 1; p <= state.pointCount; ++p) {
            const TwipPoint t = curvePoint(state, samples, layout, item, p);
            const QPoint current(toPixel(t.x, dpiX), toPixel(t.y, dpiY));
            if (t.drawable && previousDrawable)
                out.segments.emplace_back(previous, current);
            previous = current;
            previousDrawable = t.drawable;
        }
        if (const int count = int(out.segments.size()) - first; count > 0)
            out.runs.push_back({item, first, count});
    }
}

} // namespace orvant
