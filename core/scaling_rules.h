#pragma once

#include "core/app_state.h"
#include "core/value.h"

#include <QString>
#include <array>
#include <optional>

namespace orvant {

// The rules of the scaling dialog that need no widget. Bound texts are what the
// dialog's boxes hold; they are read with ParseValue and written with CommaToPoint.

struct ScaleBounds
{
    float low = 0.0F;
    float high = 0.0F;
    friend bool operator==(const ScaleBounds&, const ScaleBounds&) = default;
};

// Per slot, the display range its server gives (low below high), if it gives one.
struct DisplayRange
{
    double low = 0.0;
    double high = 0.0;
};
using DisplayRanges = std::array<std::optional<DisplayRange>, kVariableCount>;

// A display range as scale bounds: symmetric about zero under bipolar scales (the larger
// magnitude both ways), held within single precision.
ScaleBounds RangeBounds(const DisplayRange& range, bool bipolar);

// The M key in an upper-bound box: the largest value seen since start ("-" when none).
QString MaxKeyText(const Value& observedMax);

// The M key in a lower-bound box: the current lower bound, or minus twice the observed
// value when the signal has been constant. A range without a value keeps the lower bound.
QString MinKeyText(float scaleMin, const Value& observedMax, const Value& observedMin);

// The lower-bound text under bipolar scales: the negative of the upper bound's number,
// "-" when the upper bound holds none.
QString MirroredLowText(const QString& highText);

// Set to Min/Max Values since start for one slot. No bounds when either observed extreme
// holds no value: the boxes then keep what they show.
std::optional<ScaleBounds> ObservedBounds(const Value& observedMax, const Value& observedMin,
                                          bool bipolar);

// A bound text read as a single: ParseValue, then narrowed. std::nullopt when the text
// holds no number, cannot be read, or lies beyond single precision.
std::optional<float> ReadBound(const QString& text);

// The texts of one slot's two boxes; slots without a variable in use have none.
struct BoundTexts
{
    QString low;
    QString high;
};
using SlotBoundTexts = std::array<std::optional<BoundTexts>, kVariableCount>;

// What OK finds in the boxes. On a refusal `slot` (1..6) names the first offending
// variable, `lowBox` whether its lower-bound box is the one at fault, and `message` the
// text to show; otherwise `bounds` holds the pairs to store.
struct ScaleCheck
{
    enum class Outcome
    {
        Accepted,
        NotANumber,
        InvalidRange
    };
    Outcome outcome = Outcome::Accepted;
    int slot = 0;
    bool lowBox = false;
    QString message;
    std::array<std::optional<ScaleBounds>, kVariableCount> bounds;
};

ScaleCheck CheckBoundTexts(const SlotBoundTexts& texts);

} // namespace orvant
