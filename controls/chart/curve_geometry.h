#pragma once

#include "controls/chart/chart_layout.h"
#include "controls/chart/chart_state.h"
#include "controls/chart/history_frame.h"
#include "controls/chart/scale_map.h"

#include <QLine>
#include <QRect>
#include <vector>

namespace orvant {

// The drawable segments of one item, handed to the painter in one call. Lines rather than
// a polyline: Qt strokes polyline joins with slightly different pixels than the segments.
struct CurveRun
{
    int item = 0;
    int first = 0; // index into CurveSet::segments
    int count = 0; // at least 1
};

struct CurveSet
{
    std::vector<QLine> segments; // pixels, left to right within an item
    std::vector<CurveRun> runs;  // one per item that has a segment, in item order

    bool operator==(const CurveSet&) const = default;
};

// Twips to whole pixels, nearest with halves away from zero, clamped far outside any screen.
int toPixel(double twips, double pixelsPerTwip);

// The y of a value through an item's map in whole twips, or NaN when beyond the 32-bit range.
double valueTwips(const ScaleMap& map, double v);

// The smallest rectangle holding every pixel of the segments; empty when there are none.
QRect boundsOf(const CurveSet& curves);

// Segments of every shown item 1..ItemCount, in pixels at the given resolution.
// Reuses the storage of out.
void buildCurves(const ChartState& state, const SampleStore& samples, const ChartLayout& layout,
                 double dpiX, double dpiY, CurveSet& out);

// Segments of every shown item 1..ItemCount of a frame of the past, in pixels: samples
// joined where their times lie on `timeMap` (twips), unless a gap lies between; or one
// vertical stroke per min/max column, stretched to meet its neighbour's so a steep change
// stays joined. Reuses the storage of out.
void buildHistoryCurves(const ChartState& state, const HistoryFrame& frame,
                        const ChartLayout& layout, const ScaleMap& timeMap, double dpiX,
                        double dpiY, CurveSet& out);

} // namespace orvant
