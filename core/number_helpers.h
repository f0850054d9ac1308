#pragma once

#include "core/message_reporter.h"
#include "core/value.h"

#include <QString>
#include <optional>

namespace orvant {

// Reads a value text from a server or a user: "#" + hexadecimal as a single, empty or
// whitespace-only text and "-" as the marker, a decimal comma or point as a double.
// std::nullopt is a conversion failure ("#" followed by no valid hexadecimal number or by
// more than eight digits, or a number beyond the range of a double).
std::optional<Value> ParseValue(const QString& text);

// ParseValue for a value as a server delivers it: a text with no number in it at all
// (empty, "N/A", a JSON object) is no value, not the 0 that the decimal reading gives it.
// A number followed by other text keeps ParseValue's reading ("12abc" is 12).
std::optional<Value> ParseSampleValue(const QString& text);

// A value notification's text as the window and `orvant-dde record` alike take it: the
// number as read, which the archive keeps (the variable and the chart hold it narrowed to
// single precision), or a marker. std::nullopt when the text cannot be converted or its
// number is beyond single precision: the variable keeps its last value.
std::optional<Value> ReceivedValue(const QString& text);

// The decimal reading used by ParseValue: longest leading number, blanks, tabs and line
// feeds skipped, "&H" hexadecimal (1-4 digits 16-bit, 5-8 digits 32-bit, signed), 0 when
// there is no leading number. std::nullopt when the number cannot be held: an exponent
// beyond the range of a double, or "&H" with more than eight digits.
std::optional<double> TryDecimalReading(const QString& text);

// TryDecimalReading with 0 for a number that cannot be held. Never fails.
double DecimalReading(const QString& text);

// The whole text (surrounding whitespace ignored) as one decimal number: sign, digits with
// at most one point, exponent. std::nullopt for anything else or a value beyond a double.
// Independent of the process locale.
std::optional<double> ReadWholeNumber(const QString& text);

// General text of a number with a decimal point whatever the locale: at most 7
// significant digits for a single, 15 for a double; plain digits unless the number needs
// more digits than that before the point or is below 0.0001, then "1.234568E+07" form.
// The marker gives "-"; the text overload replaces the first comma by a point.
QString CommaToPoint(float value);
QString CommaToPoint(double value);
QString CommaToPoint(const Value& value);
QString CommaToPoint(const QString& text);

// A typed value text as a field keeps it once it is left: the value it reads as, in the
// text of CommaToPoint (12,5 -> 12.5, #FF -> 255, empty -> "-"). A text that cannot be
// read at all ("#" without hexadecimal digits) stays as typed, so that a later check can
// name it.
QString NormalizedValueText(const QString& typed);

// "0.00E-00" (Compact) and "0.00 E-00" (Spaced): one digit, point, two decimals (rounded, carrying
// into the exponent), "E", a minus sign only for negative exponents, at least two exponent digits.
enum class ExponentStyle
{
    Compact,
    Spaced
};
QString FormatExponent(double value, ExponentStyle style);

// Limit text for short displays: the general text when it has fewer than 8
// characters, otherwise "0.00E-00".
QString LimitText(float value);

// x rounded to three significant digits, then one unit of the third digit lower (higher).
// Strictly below (above) every finite x except -FLT_MAX (FLT_MAX), which come back
// unchanged; never infinite for a finite x.
float RoundScaleDown(float x);
float RoundScaleUp(float x);

// The part after the last point.

QString ShortItemName(const QString& name);

// Joins server and topic into a link topic; refuses an empty part or a server name
// longer than 32 characters by setting noConnection (the latter with a message).
QString BuildLinkTopic(const QString& server, const QString& topic, bool& noConnection,
                       MessageReporter& reporter);

// " - (<link topic>)", or " - (" + ResText(text::kNoConnection) + ")" while noConnection is set,
// also when the link topic is refused (which sets noConnection).
QString ConnectionCaption(bool& noConnection, const QString& server, const QString& topic,
                          MessageReporter& reporter);

} // namespace orvant
