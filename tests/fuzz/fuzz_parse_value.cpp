// Value texts come from servers and users: every reading must end, and a number written
// back with CommaToPoint must read as the same number.
#include "core/number_helpers.h"

#include <QString>
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

void roundTrip(const orvant::Value& value)
{
    if (!value.isNumber() || !std::isfinite(value.toDouble()))
        return;
    const std::optional<orvant::Value> again = orvant::ParseValue(orvant::CommaToPoint(value));
    check(again.has_value());
    // Seven significant digits: the same single up to its last digit or so.
    const double scale = std::max(1.0, std::fabs(value.toDouble()));
    check(std::fabs(again->toDouble() - value.toDouble()) <= scale * 1e-6);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const std::optional<orvant::Value> value = orvant::ParseValue(text);
    if (value)
        roundTrip(*value);
    (void)orvant::TryDecimalReading(text);
    (void)orvant::ReadWholeNumber(text);
    (void)orvant::CommaToPoint(text);
    (void)orvant::ShortItemName(text);
    const double reading = orvant::DecimalReading(text);
    const float single = float(reading);
    if (std::isfinite(single)) {
        check(orvant::RoundScaleDown(single) < single || single == -FLT_MAX);
        check(orvant::RoundScaleUp(single) > single || single == FLT_MAX);
    }
    (void)orvant::FormatExponent(reading, orvant::ExponentStyle::Compact);
    return 0;
}
