/*
 * Keeps each item's limits and derives from them the shared limits in element 0, the label
 * captions and the equality flags. Setting one range elects the item with the widest span, while
 * setting all maximums or minimums takes the extreme of that side alone. resetItems and
 * applyBiPolar write only item limits, so captions, flags and shared limits keep their old values
 * until electShared runs.
 */
#include "controls/chart/chart_scales.h"

#include "core/number_helpers.h"

#include <algorithm>
#include <cmath>

namespace orvant {

bool ChartScales::isUsableRange(float low, float high)
{
    // NaN fails the comparison, and a difference past the float range, such as -3e38 to 3e38, is
    // infinite and refused.
    return high > low && std::isfinite(high - low);
}

void ChartScales::resetItems()
{
    for (int i = 1; i <= kChartItems; ++i) {
        upperLimit[i] = 100.0f;
        lowerLimit[i] = -100.0f;
        savedLower[i] = 0.0f;
        savedUpper[i] = 100.0f;
    }
}

void ChartScales::setRange(int item, float low, float high, int itemCount)
{
    if (isUsableRange(low, high)) {
        upperLimit[item] = high;
        lowerLimit[item] = low;
    }
    electShared(itemCount);
}

void ChartScales::electShared(int itemCount)
{
    upperLimit[0] = upperLimit[1];
    lowerLimit[0] = lowerLimit[1];
    float widest = 0;
    allMaxEqual = allMinEqual = allSymmetric = true;
    for (int k = 1; k <= itemCount; ++k) {
        if (std::fabs(lowerLimit[k]) != std::fabs(upperLimit[k]))
            allSymmetric = false;
        maxCaption[k] = LimitText(upperLimit[k]);
        // The shared limit equals item 1's until a different one turns up, so comparing with this
        // running value still catches the first mismatch.
        if (upperLimit[0] != upperLimit[k])
            allMaxEqual = false;
        minCaption[k] = LimitText(lowerLimit[k]);
        if (lowerLimit[0] != lowerLimit[k])
            allMinEqual = false;
        const float range = upperLimit[k] - lowerLimit[k];
        if (range > widest) {
            widest = range;
            upperLimit[0] = upperLimit[k];
            lowerLimit[0] = lowerLimit[k];
            maxCaption[0] = maxCaption[k];
            minCaption[0] = minCaption[k];
        }
    }
}

void ChartScales::setMaximums(const PerItem<float>& highs, int itemCount)
{
    // Items beyond itemCount take their new limit too, though only 1..itemCount decide the shared
    // value.
    for (int i = 1; i <= kChartItems; ++i)
        if (isUsableRange(lowerLimit[i], highs[i]))
            upperLimit[i] = highs[i];
    upperLimit[0] = upperLimit[1];
    allMaxEqual = true;
    for (int k = 1; k <= itemCount; ++k) {
        maxCaption[k] = LimitText(upperLimit[k]);
        if (upperLimit[0] != upperLimit[k])
            allMaxEqual = false;
        // With setMinimums the two shared sides may come from different items: 0..100 and -50..20
        // give -50..100, where electShared would pick 0..100.
        upperLimit[0] = std::max(upperLimit[0], upperLimit[k]);
    }
    maxCaption[0] = LimitText(upperLimit[0]);
}

void ChartScales::setMinimums(const PerItem<float>& lows, int itemCount)
{
    for (int i = 1; i <= kChartItems; ++i)
        if (isUsableRange(lows[i], upperLimit[i]))
            lowerLimit[i] = lows[i];
    lowerLimit[0] = lowerLimit[1];
    allMinEqual = true;
    for (int k = 1; k <= itemCount; ++k) {
        minCaption[k] = LimitText(lowerLimit[k]);
        if (lowerLimit[0] != lowerLimit[k])
            allMinEqual = false;
        lowerLimit[0] = std::min(lowerLimit[0], lowerLimit[k]);
    }
    minCaption[0] = LimitText(lowerLimit[0]);
}

void ChartScales::applyBiPolar(bool on, int itemCount)
{
    for (int i = 1; i <= itemCount; ++i) {
        if (!on) {
            lowerLimit[i] = savedLower[i];
            upperLimit[i] = savedUpper[i];
            continue;
        }
        // Saved before mirroring: -20..80 becomes -80..80 and Off restores -20..80. A second On
        // without an Off between would save the mirrored limits.
        savedUpper[i] = upperLimit[i];
        savedLower[i] = lowerLimit[i];
        if (std::fabs(lowerLimit[i]) < std::fabs(upperLimit[i]))
            lowerLimit[i] = -upperLimit[i];
        else
            upperLimit[i] = -lowerLimit[i];
    }
}

} // namespace orvant
