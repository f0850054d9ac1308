#pragma once

#include "controls/chart/chart_types.h"

#include <QString>

namespace orvant {

// The scales of the items, as a value: each item's limits, the limits kept while Bipolar
// mirrors them, the captions of the limit labels and the shared limits the untiled chart
// shows on its left. Element 0 holds the shared limits.
struct ChartScales
{
    PerItem<float> upperLimit = filled(100.0f);
    PerItem<float> lowerLimit = filled(-100.0f);
    PerItem<float> savedUpper = filled(100.0f);
    PerItem<float> savedLower = filled(0.0f);

    bool allMaxEqual = true;
    bool allMinEqual = true;
    bool allSymmetric = true;

    PerItem<QString> maxCaption = filled(QStringLiteral("100"));
    PerItem<QString> minCaption = filled(QStringLiteral("-100"));

    // A scale must rise and span a finite range: an infinite one has no twips per unit
    // and would put every line and label of the layout at no position at all.
    static bool isUsableRange(float low, float high);

    // Items 1..6 back to -100..100, saved limits 0..100.
    void resetItems();
    // An unusable range keeps the item's limits; the shared limits are elected either way.
    void setRange(int item, float low, float high, int itemCount);
    // The widest range of items 1..itemCount wins the shared limits; on a tie the
    // lower-numbered item keeps them.
    void electShared(int itemCount);
    // New upper (lower) limits of all items; the shared one becomes the highest (lowest).
    void setMaximums(const PerItem<float>& highs, int itemCount);
    void setMinimums(const PerItem<float>& lows, int itemCount);
    // On: each item's limits are kept and mirrored around zero by the larger one.
    // Off: the kept limits come back.
    void applyBiPolar(bool on, int itemCount);

    template <typename T> static PerItem<T> filled(const T& v)
    {
        PerItem<T> a;
        a.fill(v);
        return a;
    }
};

} // namespace orvant
