/*
 * Bounds, parses and formats the optional details that accompany an item's value. Details arrive
 * either as a finished record, filtered in one pass, or as declarations that are split into item,
 * name and text and then stored by field name. The setters hold each value to its own bound only;
 * the order of low and high is checked just in the whole-record pass. The other half counts the
 * places a number text shows and uses that count to format a number alike.
 */
#include "core/item_info_fields.h"

#include "core/number_helpers.h"

#include <QRegularExpression>
#include <algorithm>
#include <cmath>

namespace orvant {

namespace {

std::optional<double> finite(std::optional<double> number)
{
    return number && std::isfinite(*number) ? number : std::nullopt;
}

// Writes to the target only after the text has passed, so a refused text leaves the earlier value
// in place. The conversion follows the C locale: "1.5" is read, "1,5" is refused.
bool setNumber(std::optional<double>& into, const QString& text)
{
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return false;
    into = value;
    return true;
}

bool setDecimals(std::optional<int>& into, const QString& text)
{
    bool ok = false;
    const int decimals = text.trimmed().toInt(&ok);
    if (!ok || decimals < 0 || decimals > kMaxDecimals)
        return false;
    into = decimals;
    return true;
}

bool setText(QString& into, const QString& text, int maxLength)
{
    if (text.size() > maxLength)
        return false;
    into = text;
    return true;
}

} // namespace

ItemInfo boundedItemInfo(ItemInfo info)
{
    if (info.unit.size() > kMaxUnitLength)
        info.unit.clear();
    if (info.description.size() > kMaxDescriptionLength)
        info.description.clear();
    // This has to come before the order check: low 0 with an infinite high would pass as 0 < inf
    // and yield an endless scale.
    info.low = finite(info.low);
    info.high = finite(info.high);
    info.alarmLow = finite(info.alarmLow);
    info.alarmHigh = finite(info.alarmHigh);
    // A display range becomes a scale: both ends, in order, or none.
    if (!info.low || !info.high || !(*info.low < *info.high)) {
        // The negated comparison also catches equal ends, so low 5 with high 5 loses both. The
        // alarm limits have no such rule and may stand alone.
        info.low.reset();
        info.high.reset();
    }
    if (info.decimals && (*info.decimals < 0 || *info.decimals > kMaxDecimals))
        info.decimals.reset();
    return info;
}

bool setItemInfoField(ItemInfo& info, const QString& name, const QString& text)
{
    if (name == QLatin1String(kInfoUnit))
        return setText(info.unit, text, kMaxUnitLength);
    if (name == QLatin1String(kInfoDescription))
        return setText(info.description, text, kMaxDescriptionLength);
    if (name == QLatin1String(kInfoDecimals))
        return setDecimals(info.decimals, text);
    if (name == QLatin1String(kInfoLow))
        return setNumber(info.low, text);
    if (name == QLatin1String(kInfoHigh))
        return setNumber(info.high, text);
    if (name == QLatin1String(kInfoAlarmLow))
        return setNumber(info.alarmLow, text);
    if (name == QLatin1String(kInfoAlarmHigh))
        return setNumber(info.alarmHigh, text);
    return false;
}

bool parseItemInfoDeclaration(const QString& declaration, ItemInfoDeclaration* out)
{
    const qsizetype equals = declaration.indexOf(QLatin1Char('='));
    if (equals < 0)
        return false;
    // Searching backwards from the first "=" lets the item hold colons and the text hold further
    // "=" signs: "A:B:unit=x=y" gives "A:B", "unit" and "x=y". An empty item or name is refused,
    // an empty text is not.
    const qsizetype colon = declaration.lastIndexOf(QLatin1Char(':'), equals);
    if (colon <= 0 || colon + 1 == equals)
        return false;
    out->item = declaration.left(colon);
    out->name = declaration.mid(colon + 1, equals - colon - 1);
    out->text = declaration.mid(equals + 1);
    return true;
}

std::optional<int> decimalsOfText(const QString& text)
{
    // The first number in the text, as the value parse finds it: digits, then a point or
    // comma and more digits. With an exponent the digits say nothing about the places.
    static const QRegularExpression number(
        QStringLiteral("(\\d+)(?:[.,](\\d*))?([eE][-+]?\\d)?|[.,](\\d+)([eE][-+]?\\d)?"));
    const QRegularExpressionMatch match = number.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    // Groups 3 and 5 are the exponents of the two forms, with and without leading digits; group 4
    // holds the places of a form such as ".25".
    if (match.hasCaptured(3) || match.hasCaptured(5))
        return std::nullopt;
    if (match.hasCaptured(4))
        return int(match.capturedLength(4));
    return match.hasCaptured(2) ? int(match.capturedLength(2)) : 0;
}

namespace {

QString fixedText(double value, int decimals)
{
    QString text = QString::number(value, 'f', decimals);
    // Tested on the rounded text, not on the value: -0.04 with one place becomes "-0.0" and loses
    // its sign, with two places it stays "-0.04".
    const bool zero =
        std::none_of(text.cbegin(), text.cend(), [](QChar c) { return c.isDigit() && c != u'0'; });
    if (zero && text.startsWith(u'-'))
        text.remove(0, 1);
    return text;
}

} // namespace

QString ItemNumberText(double value, const QString& general, const ItemInfo& info,
                       const QString& latestText)
{
    if (!std::isfinite(value))
        return general;
    if (info.decimals)
        return fixedText(value, *info.decimals);
    const std::optional<int> shown = decimalsOfText(latestText);
    const std::optional<int> own = decimalsOfText(general);
    // No number in the live text, or an exponent in either: the general form says it best.
    if (!shown || !own || *shown <= *own)
        return general;
    return fixedText(value, *shown);
}

QString NameWithUnit(const QString& name, const QString& unit)
{
    return unit.isEmpty() ? name : name + QStringLiteral(" [") + unit + QLatin1Char(']');
}

} // namespace orvant
