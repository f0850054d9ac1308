/*
 * Converts between number texts and values, and builds the names and captions of a connection.
 * Reading strips blanks, cuts out the longest leading number and converts it independently of the
 * process locale; stricter or looser entry points differ in what they do with text that holds no
 * number. Writing goes through one decomposition into sign, digits and exponent, from which both
 * the general and the exponent form are put together. The scale rounding uses both directions,
 * formatting a limit, nudging its mantissa and parsing it again.
 */
#include "core/number_helpers.h"

#include "core/string_ids.h"
#include "core/string_table.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <locale.h>
#include <string>
#include <string_view>

namespace orvant {

namespace {

constexpr int kMaxServerNameLength = 32;
constexpr float kLargestSingle = std::numeric_limits<float>::max();

bool isSkippedInNumber(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\n';
}

bool isAsciiDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool isHexDigit(char c)
{
    return isAsciiDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// The text without the blanks, tabs and line feeds a number may contain. Anything that is
// not ASCII becomes a character no number grammar accepts, so reading stops there.
std::string compactAscii(QStringView text)
{
    std::string out;
    out.reserve(static_cast<std::size_t>(text.size()));
    for (QChar c : text) {
        if (isSkippedInNumber(c))
            continue;
        out.push_back(c.unicode() < 0x80 ? static_cast<char>(c.unicode()) : '\x7f');
    }
    return out;
}

// Reads a number text the way the C locale writes it, whatever the process locale is.
double readCLocaleNumber(const std::string& text)
{
    // Created once on first use and kept for the life of the process.
    static const locale_t cLocale = newlocale(LC_NUMERIC_MASK, "C", locale_t{});
    return strtod_l(text.c_str(), nullptr, cLocale);
}

// Up to four digits are a signed 16-bit number, five to eight a signed 32-bit one.
std::optional<double> hexLiteralValue(std::string_view digits)
{
    if (digits.empty())
        return 0.0;
    if (digits.size() > 8)
        return std::nullopt;
    std::uint32_t bits = 0;
    std::from_chars(digits.data(), digits.data() + digits.size(), bits, 16);
    // The number of digits typed decides the sign, not the value: "FFFF" is -1, while "0FFFF" has
    // five digits and is 65535.
    if (digits.size() <= 4)
        return static_cast<double>(static_cast<std::int16_t>(static_cast<std::uint16_t>(bits)));
    return static_cast<double>(static_cast<std::int32_t>(bits));
}

std::size_t countWhile(std::string_view s, std::size_t from, bool (*accept)(char))
{
    std::size_t n = from;
    while (n < s.size() && accept(s[n]))
        ++n;
    return n - from;
}

// The longest leading decimal number of s as strtod text; empty when there is none.
std::string leadingDecimal(std::string_view s)
{
    std::size_t pos = 0;
    if (pos < s.size() && (s[pos] == '+' || s[pos] == '-'))
        ++pos;
    const std::size_t intDigits = countWhile(s, pos, isAsciiDigit);
    pos += intDigits;
    std::size_t fracDigits = 0;
    if (pos < s.size() && s[pos] == '.') {
        fracDigits = countWhile(s, pos + 1, isAsciiDigit);
        ++pos;
        pos += fracDigits;
    }
    // A sign or a point without a digit is no number, so "-" and "." give an empty result.
    if (intDigits + fracDigits == 0)
        return {};
    std::string number(s.substr(0, pos));
    if (pos < s.size() && (s[pos] == 'e' || s[pos] == 'E')) {
        std::size_t expPos = pos + 1;
        if (expPos < s.size() && (s[expPos] == '+' || s[expPos] == '-'))
            ++expPos;
        const std::size_t expDigits = countWhile(s, expPos, isAsciiDigit);
        // The exponent is taken only when digits follow it: "5e" and "5e+" both read as "5",
        // "1E-3" becomes "1e-3".
        if (expDigits > 0)
            number += "e" + std::string(s.substr(pos + 1, expPos - pos - 1 + expDigits));
    }
    return number;
}

bool startsWithHexMark(std::string_view s)
{
    return s.size() >= 2 && s[0] == '&' && (s[1] == 'H' || s[1] == 'h');
}

std::optional<double> hashValue(const QString& text)
{
    // Whatever stands before the first "#" is ignored, so "16#FF" and "#FF" both give 255. Unlike
    // the "&H" form, one stray character after the mark refuses the whole text.
    const QString rest = text.mid(text.indexOf(u'#') + 1).trimmed();
    const std::string digits = rest.toStdString();
    if (digits.empty() || countWhile(digits, 0, isHexDigit) != digits.size())
        return std::nullopt;
    return hexLiteralValue(digits);
}

// A number as d.ddd times ten to the exponent, with the point left out of the digits: 1200 is "12"
// with exponent 3.
struct Scientific
{
    bool negative = false;
    std::string digits; // significant digits without trailing zeros, at least one
    int exponent = 0;   // of the first digit
};

// Rounds a finite, non-zero value to the given number of significant digits.
Scientific toScientific(double value, int significantDigits)
{
    std::array<char, 64> buffer{};
    // The precision counts digits after the point, and one digit stands before it, hence the minus
    // one.
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                      std::chars_format::scientific, significantDigits - 1);
    std::string_view text(buffer.data(), static_cast<std::size_t>(result.ptr - buffer.data()));
    Scientific out;
    if (text.front() == '-') {
        out.negative = true;
        text.remove_prefix(1);
    }
    const std::size_t ePos = text.find('e');
    for (char c : text.substr(0, ePos))
        if (c != '.')
            out.digits.push_back(c);
    std::string_view exponentText = text.substr(ePos + 1);
    // from_chars accepts a minus but no plus, so the plus has to go or the exponent would stay 0.
    if (exponentText.front() == '+')
        exponentText.remove_prefix(1);
    std::from_chars(exponentText.data(), exponentText.data() + exponentText.size(), out.exponent);
    while (out.digits.size() > 1 && out.digits.back() == '0')
        out.digits.pop_back();
    return out;
}

QString exponentDigits(int exponent)
{
    const QString digits = QString::number(std::abs(exponent)).rightJustified(2, u'0');
    return exponent < 0 ? u'-' + digits : digits;
}

QString nonFiniteText(double value)
{
    if (std::isnan(value))
        return QStringLiteral("NaN");
    return value < 0 ? QStringLiteral("-Inf") : QStringLiteral("Inf");
}

// Plain digits while that needs no more than the allowed digits and the number is not
// tiny; otherwise d.dddE+XX, the form the general number text has always used.
QString generalText(double value, int significantDigits)
{
    if (!std::isfinite(value))
        return nonFiniteText(value);
    // Catches negative zero as well, which therefore shows no sign.
    if (value == 0.0)
        return QStringLiteral("0");
    const Scientific sci = toScientific(value, significantDigits);
    const QString digits = QString::fromStdString(sci.digits);
    QString text = sci.negative ? QStringLiteral("-") : QString();
    // With 7 digits, 1234567 has exponent 6 and stays plain, while 12345678 has exponent 7 and
    // becomes "1.234568E+07". At the small end 0.0001 is still plain and 0.00001 is "1E-05".
    if (sci.exponent < -4 || sci.exponent >= significantDigits) {
        text += digits.left(1);
        if (digits.size() > 1)
            text += u'.' + digits.mid(1);
        const QString exponent = exponentDigits(sci.exponent);
        return text + u'E' + (sci.exponent < 0 ? exponent : u'+' + exponent);
    }
    // 0.0025 has digits "25" and exponent -3, so two zeros go between the point and the digits.
    if (sci.exponent < 0)
        return text + QStringLiteral("0.") + QString(-sci.exponent - 1, u'0') + digits;
    const int intDigits = sci.exponent + 1;
    // Puts back the trailing zeros that the decomposition removed: "12" with exponent 3 is padded
    // to "1200".
    text += digits.left(intDigits).leftJustified(intDigits, u'0');
    if (digits.size() > intDigits)
        text += u'.' + digits.mid(intDigits);
    return text;
}

float roundScale(float x, double step)
{
    if (!std::isfinite(x))
        return x;
    const QString s = FormatExponent(x, ExponentStyle::Spaced);
    // Depends on the exact layout of the spaced form. A float's exponent has at most two digits,
    // so the last four characters are " E02" or "E-05"; a blank left in is skipped by the parser.
    const QString exponentPart = s.right(4);
    const QString mantissaText = s.left(s.startsWith(u'-') ? 5 : 4);
    const double m = ParseValue(mantissaText).value_or(Value::fromDouble(0)).toDouble();
    const auto m2 = static_cast<float>(m + step);
    const double r =
        ParseValue(CommaToPoint(m2) + exponentPart).value_or(Value::fromDouble(0)).toDouble();
    // Clamped while still a double: the step can carry the largest floats past the range of the
    // type, where the conversion would be undefined.
    return static_cast<float>(std::clamp(r, double(-kLargestSingle), double(kLargestSingle)));
}

} // namespace

// Empty means out of range, such as "1e999" or more than eight hex digits. Text without a number
// is not a failure but reads as 0, and whatever follows a number is ignored: "12abc" is 12. Blanks
// inside are dropped, so "1 000" is 1000.
std::optional<double> TryDecimalReading(const QString& text)
{
    const std::string s = compactAscii(text);
    if (startsWithHexMark(s)) {
        const std::string_view rest = std::string_view(s).substr(2);
        return hexLiteralValue(rest.substr(0, countWhile(rest, 0, isHexDigit)));
    }
    const std::string number = leadingDecimal(s);
    if (number.empty())
        return 0.0;
    const double value = readCLocaleNumber(number);
    if (!std::isfinite(value))
        return std::nullopt;
    return value;
}

double DecimalReading(const QString& text)
{
    // Out of range and a genuine zero look the same here; a caller that must tell them apart needs
    // the optional form.
    return TryDecimalReading(text).value_or(0.0);
}

// Three outcomes: a value, the marker for blank text or a lone "-", and empty for a text that
// cannot be represented. Other text without a number still becomes 0.
std::optional<Value> ParseValue(const QString& text)
{
    if (text.contains(u'#')) {
        const auto hex = hashValue(text);
        if (!hex)
            return std::nullopt;
        return Value::fromSingle(static_cast<float>(*hex));
    }
    if (text.trimmed().isEmpty())
        return Value::marker();
    QString number = text;
    const qsizetype comma = number.indexOf(u',');
    // Only the first comma turns into a point, so in "1,234,5" reading stops at the second one and
    // gives 1.234.
    if (comma >= 0)
        number[comma] = u'.';
    else if (number == QStringLiteral("-"))
        return Value::marker();
    const auto reading = TryDecimalReading(number);
    if (!reading)
        return std::nullopt;
    return Value::fromDouble(*reading);
}

std::optional<Value> ParseSampleValue(const QString& text)
{
    if (text.contains(u'#'))
        return ParseValue(text);
    QString number = text;
    if (const qsizetype comma = number.indexOf(u','); comma >= 0)
        number[comma] = u'.';
    const std::string s = compactAscii(number);
    // The difference from the plain parse: a word such as "n/a" gives the marker instead of a 0
    // that would pass for a measured value.
    if (!startsWithHexMark(s) && leadingDecimal(s).empty())
        return Value::marker();
    return ParseValue(text);
}

std::optional<Value> ReceivedValue(const QString& text)
{
    const std::optional<Value> parsed = ParseSampleValue(text);
    // Refused texts and the marker leave here, so the range test below sees only numbers.
    if (!parsed || parsed->isMarker())
        return parsed;
    // A number beyond single precision would become an infinite scale limit.
    if (!std::isfinite(parsed->toSingle()))
        return std::nullopt;
    return parsed;
}

// "Whole" refers to the text, not to an integer: "1.5" is accepted, while "12 kg", "1,5" and "1
// 000" are refused because something is left over.
std::optional<double> ReadWholeNumber(const QString& text)
{
    const std::string s = text.trimmed().toStdString();
    const std::string number = leadingDecimal(s);
    // The extracted number keeps the length of what it was cut from, so a shorter one means unread
    // characters, as with "12e".
    const bool exponentWithoutDigits = number.size() < s.size();
    if (number.empty() || exponentWithoutDigits)
        return std::nullopt;
    const double value = readCLocaleNumber(number);
    if (!std::isfinite(value))
        return std::nullopt;
    return value;
}

QString CommaToPoint(float value)
{
    // Seven digits hide the noise of widening: 0.1 held as a float prints "0.1", where 15 digits
    // would print "0.100000001490116".
    return generalText(static_cast<double>(value), 7);
}

QString CommaToPoint(double value)
{
    return generalText(value, 15);
}

QString CommaToPoint(const Value& value)
{
    switch (value.kind()) {
    case Value::Kind::Marker:
        return QString(kNoValueMarker);
    case Value::Kind::Single:
        return CommaToPoint(value.toSingle());
    case Value::Kind::Double:
        break;
    }
    return CommaToPoint(value.toDouble());
}

QString CommaToPoint(const QString& text)
{
    QString out = text;
    const qsizetype comma = out.indexOf(u',');
    if (comma >= 0)
        out[comma] = u'.';
    return out;
}

QString NormalizedValueText(const QString& typed)
{
    const std::optional<Value> value = ParseValue(typed);
    // Text that cannot be read comes back exactly as typed, so the user's entry is not lost; blank
    // text becomes the marker's text.
    return value ? CommaToPoint(*value) : typed;
}

QString FormatExponent(double value, ExponentStyle style)
{
    if (!std::isfinite(value))
        return nonFiniteText(value);
    const QString separator =
        style == ExponentStyle::Spaced ? QStringLiteral(" E") : QStringLiteral("E");
    // Handled apart because the decomposition below requires a non-zero value.
    if (value == 0.0)
        return QStringLiteral("0.00") + separator + QStringLiteral("00");
    const Scientific sci = toScientific(value, 3);
    // Pads to three digits again, so 5 gives "5.00". The scale rounding cuts this mantissa out by
    // position and needs its fixed width.
    const QString digits = QString::fromStdString(sci.digits).leftJustified(3, u'0');
    const QString mantissa = digits.left(1) + u'.' + digits.mid(1);
    return (sci.negative ? QStringLiteral("-") : QString()) + mantissa + separator +
           exponentDigits(sci.exponent);
}

QString LimitText(float value)
{
    const QString plain = CommaToPoint(value);
    // Up to seven characters stay plain: "123.456" is kept, "-123.456" has eight and becomes
    // "-1.23E02".
    if (plain.size() < 8)
        return plain;
    return FormatExponent(value, ExponentStyle::Compact);
}

float RoundScaleDown(float x)
{
    const float r = roundScale(x, -0.01);
    // Infinities and NaN pass through unchanged. For finite input the result lies strictly below
    // x, except at the lowest float, which has nothing beneath it and is returned as is.
    if (r < x || !std::isfinite(x))
        return r;
    // Below the third digit's unit the text rounding can land on x itself (subnormals).
    return std::max(std::nextafter(x, -kLargestSingle), -kLargestSingle);
}

float RoundScaleUp(float x)
{
    const float r = roundScale(x, 0.01);
    if (r > x || !std::isfinite(x))
        return r;
    return std::min(std::nextafter(x, kLargestSingle), kLargestSingle);
}

QString ShortItemName(const QString& name)
{
    // Without a point the search gives -1, so the cut starts at 0 and the whole name remains.
    return name.mid(name.lastIndexOf(u'.') + 1);
}

// The flag is only ever set here, never cleared, so the caller must initialise it. A missing
// server or topic is refused silently, a server name that is too long with a message.
QString BuildLinkTopic(const QString& server, const QString& topic, bool& noConnection,
                       MessageReporter& reporter)
{
    if (server.isEmpty() || topic.isEmpty()) {
        noConnection = true;
        return {};
    }
    if (server.size() > kMaxServerNameLength) {
        reporter.information(server, ResText(text::kServerNameTooLong) + QStringLiteral("\r\n"));
        noConnection = true;
        return {};
    }
    return server + u'|' + topic;
}

QString ConnectionCaption(bool& noConnection, const QString& server, const QString& topic,
                          MessageReporter& reporter)
{
    QString text;
    // A flag already set on entry skips the build, and with it any message about the server name.
    if (!noConnection)
        text = BuildLinkTopic(server, topic, noConnection, reporter);
    // A refused link topic leaves no connection; the caption then says so.
    if (noConnection)
        text = ResText(text::kNoConnection);
    return QStringLiteral(" - (") + text + u')';
}

} // namespace orvant
