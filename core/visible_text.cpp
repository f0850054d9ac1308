/*
 * Replaces characters that a label would hide or obey, one UTF-16 unit at a time; surrogate pairs
 * pass through unchanged.
 */
#include "core/visible_text.h"

namespace orvant {

namespace {

bool steersDirection(char16_t c)
{
    return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) ||
           (c >= 0x2066 && c <= 0x2069);
}

bool breaksLine(char16_t c)
{
    return c == 0x2028 || c == 0x2029;
}

QString codePointText(char16_t c)
{
    // Upper case is for the hex digits, which arg() writes small.
    return QStringLiteral("<U+%1>").arg(unsigned(c), 4, 16, QLatin1Char('0')).toUpper();
}

} // namespace

QString visibleText(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar ch : text) {
        const char16_t c = ch.unicode();
        // The pictures follow the order of the controls: tab, 0x09, becomes U+2409.
        if (c < 0x20)
            out += QChar(0x2400 + c);
        else if (c == 0x7F)
            out += QChar(0x2421);
        else if ((c >= 0x80 && c < 0xA0) || steersDirection(c) || breaksLine(c))
            out += codePointText(c);
        else
            out += ch;
    }
    return out;
}

} // namespace orvant
