/*
 * Turns observed extremes, server ranges and typed box texts into pairs of single-precision
 * bounds, and into the texts the boxes show. Texts come in through ParseValue and go out through
 * CommaToPoint, so a text written here reads back by the same rules. Nothing is kept between
 * calls. A number that a single cannot hold is refused by ObservedBounds and ReadBound but held at
 * the limit by RangeBounds.
 */
#include "core/scaling_rules.h"

#include "core/graph_options_rules.h"
#include "core/number_helpers.h"
#include "core/string_ids.h"
#include "core/string_table.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace orvant {

namespace {

// Arithmetic on a value keeps its precision: hexadecimal input stays single.
Value sameKind(const Value& v, double x)
{
    if (v.kind() == Value::Kind::Single)
        return Value::fromSingle(static_cast<float>(x));
    return Value::fromDouble(x);
}

bool fitsSingle(double x)
{
    // Needed before narrowing: converting a finite double beyond the float range is undefined
    // behaviour. NaN and infinities fail the first test.
    return std::isfinite(x) && std::fabs(x) <= std::numeric_limits<float>::max();
}

} // namespace

QString MaxKeyText(const Value& observedMax)
{
    return CommaToPoint(observedMax);
}

QString MinKeyText(float scaleMin, const Value& observedMax, const Value& observedMin)
{
    // Both must be numbers, so two markers do not count as a constant signal.
    const bool constant =
        observedMax.isNumber() && observedMin.isNumber() && observedMax == observedMin;
    if (!constant)
        return CommaToPoint(scaleMin);
    const double x = observedMax.toDouble();
    // A constant 5 gives 5 - 15 = -10.
    return CommaToPoint(sameKind(observedMax, x - 3.0 * x)); // minus twice the constant value
}

QString MirroredLowText(const QString& highText)
{
    const auto value = ParseValue(highText);
    if (!value || value->isMarker())
        return QString(kNoValueMarker);
    return CommaToPoint(sameKind(*value, -value->toDouble()));
}

std::optional<ScaleBounds> ObservedBounds(const Value& observedMax, const Value& observedMin,
                                          bool bipolar)
{
    if (observedMax.isMarker() || observedMin.isMarker())
        return std::nullopt;
    const double hi = observedMax.toDouble();
    const double lo = observedMin.toDouble();
    if (!fitsSingle(hi) || !fitsSingle(lo))
        return std::nullopt;
    if (bipolar) {
        double m = std::fabs(lo);
        // Take the larger magnitude: -8 and 5 give -8..8. hi is 0 here only when lo is 0 too; 1
        // then avoids a range without height.
        if (std::fabs(hi) >= std::fabs(lo))
            m = hi == 0.0 ? 1.0 : std::fabs(hi);
        const auto single = static_cast<float>(m);
        return ScaleBounds{-single, single};
    }
    // Equal extremes would leave no height, so the range is opened on both sides: 123.4 gives 122
    // and 124.
    if (observedMax == observedMin) {
        const auto x = static_cast<float>(hi);
        return ScaleBounds{RoundScaleDown(x), RoundScaleUp(x)};
    }
    return ScaleBounds{static_cast<float>(lo), static_cast<float>(hi)};
}

std::optional<float> ReadBound(const QString& text)
{
    const auto value = ParseValue(text);
    if (!value || value->isMarker() || !fitsSingle(value->toDouble()))
        return std::nullopt;
    return static_cast<float>(value->toDouble());
}

ScaleCheck CheckBoundTexts(const SlotBoundTexts& texts)
{
    ScaleCheck check;
    for (int i = 1; i <= kVariableCount; ++i) {
        const auto& slot = texts.at(static_cast<std::size_t>(i - 1));
        if (!slot)
            continue;
        const auto hi = ReadBound(slot->high);
        const auto lo = ReadBound(slot->low);
        // The upper box is judged first, so it is the one named when both are bad.
        if (!hi || !lo) {
            check.outcome = ScaleCheck::Outcome::NotANumber;
            check.slot = i;
            check.lowBox = hi.has_value();
            check.message = NotNumericMessage(hi ? slot->low : slot->high);
            return check;
        }
        // Compared after narrowing, so texts that differ only beyond single precision are refused
        // as equal. Pairs of earlier slots are already in bounds: look at outcome before using
        // them.
        if (*lo >= *hi) {
            check.outcome = ScaleCheck::Outcome::InvalidRange;
            check.slot = i;
            check.message = ResText(text::kMinNotBelowMax) + QLatin1Char('\r') + CommaToPoint(*lo) +
                            QStringLiteral(" >= ") + CommaToPoint(*hi);
            return check;
        }
        check.bounds.at(static_cast<std::size_t>(i - 1)) = ScaleBounds{*lo, *hi};
    }
    return check;
}

ScaleBounds RangeBounds(const DisplayRange& range, bool bipolar)
{
    constexpr double kSingleMax = std::numeric_limits<float>::max();
    ScaleBounds bounds{float(std::clamp(range.low, -kSingleMax, kSingleMax)),
                       float(std::clamp(range.high, -kSingleMax, kSingleMax))};
    if (bipolar) {
        // high must be set first, since low is its negative: -20..50 becomes -50..50.
        bounds.high = std::max(std::fabs(bounds.low), std::fabs(bounds.high));
        bounds.low = -bounds.high;
    }
    return bounds;
}

} // namespace orvant
