#include "core/graph_options_rules.h"

#include "core/number_helpers.h"
#include "core/string_ids.h"
#include "core/string_table.h"
#include "core/twips.h"

namespace orvant {

namespace {

// The number 100 written with its leading blank, as the runtime writes a positive number.
QString withLeadingBlank(int n)
{
    return QLatin1Char(' ') + QString::number(n);
}

// Range checks read the leading number; only a text that is wholly that number is applied.
OptionCheck wholeNumber(const QString& text)
{
    const auto whole = ReadWholeNumber(text);
    if (!whole)
        return {std::nullopt, NotNumericMessage(text)};
    return {static_cast<int>(roundHalfEven(*whole)), QString()};
}

} // namespace

bool IsNumericText(const QString& text)
{
    return ReadWholeNumber(text).has_value();
}

QString NotNumericMessage(const QString& text)
{
    return QLatin1Char('"') + text + QLatin1Char('"') + ResText(text::kNotNumeric);
}

OptionCheck CheckIntervalText(const QString& text)
{
    const double leading = DecimalReading(text);
    if (leading < kMinSampleInterval)
        return {std::nullopt, ResText(text::kIntervalAtLeast) + withLeadingBlank(kMinSampleInterval) +
                                  QLatin1Char(' ') + ResText(text::kMilliseconds)};
    if (leading > kMaxSampleInterval)
        return {std::nullopt, ResText(text::kIntervalAtMost) + withLeadingBlank(kMaxSampleInterval) +
                                  QLatin1Char(' ') + ResText(text::kMilliseconds)};
    return wholeNumber(text);
}

OptionCheck CheckPointsText(const QString& text)
{
    const double leading = DecimalReading(text);
    if (leading < kMinPointsPerVariable || leading > kMaxPointsPerVariable)
        return {std::nullopt, ResText(text::kPointsBetween) + withLeadingBlank(kMaxPointsPerVariable)};
    return wholeNumber(text);
}

} // namespace orvant
