/*
 * Derives a server's bus name, folds names for comparison, checks sizes and splits link topics,
 * keeping no state between calls. serverLabel() folds before it escapes, so spellings that differ
 * only in ASCII case lead to one bus name.
 */
#include "dde/transport/protocol.h"

namespace orvant::dde {

namespace {

bool isPlainLabelByte(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// A space, byte 0x20, becomes _20. The unsigned type keeps byte >> 4 within 0 to 15 for bytes from
// 0x80 up.
void appendEscaped(QString& out, unsigned char byte)
{
    static const char hex[] = "0123456789abcdef";
    out += QLatin1Char('_');
    out += QLatin1Char(hex[byte >> 4]);
    out += QLatin1Char(hex[byte & 0x0f]);
}

} // namespace

QString serverLabel(const QString& serverName)
{
    const QByteArray bytes = foldName(serverName).toUtf8();
    QString label;
    label.reserve(bytes.size() * 3);
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const char c = bytes.at(i);
        // An element of a bus name may not begin with a digit, so 2nd becomes _32nd.
        const bool leadingDigit = i == 0 && c >= '0' && c <= '9';
        if (isPlainLabelByte(c) && !leadingDigit)
            label += QLatin1Char(c);
        else
            appendEscaped(label, static_cast<unsigned char>(c));
    }
    return label;
}

QString busNameForServer(const QString& serverName)
{
    if (serverName.isEmpty() || serverName.size() > kMaxServerNameLength)
        return {};
    const QString name = QLatin1String(kBusNamePrefix) + serverLabel(serverName);
    // The prefix takes 15 of the 255 characters and leaves 240: 80 escaped bytes fit, 81 do not.
    if (name.size() > kMaxBusNameLength)
        return {};
    return name;
}

QString foldName(const QString& name)
{
    QString folded = name;
    for (QChar& c : folded) {
        if (c.unicode() >= 'A' && c.unicode() <= 'Z')
            c = QChar(c.unicode() + ('a' - 'A'));
    }
    return folded;
}

bool sameName(const QString& a, const QString& b)
{
    return a.size() == b.size() && foldName(a) == foldName(b);
}

namespace {

bool fitsUtf8Bytes(const QString& text, qsizetype limit)
{
    // Each UTF-16 unit becomes 1 to 3 UTF-8 bytes (a surrogate pair 4 for 2 units).
    if (text.size() > limit)
        return false;
    // With a limit of 255, texts of up to 85 units pass without being encoded; only 86 to 255
    // units need the exact count.
    if (text.size() * 3 <= limit)
        return true;
    return text.toUtf8().size() <= limit;
}

} // namespace

bool valueFitsLimit(const QString& value)
{
    return fitsUtf8Bytes(value, kMaxValueBytes);
}

bool nameFitsLimit(const QString& name)
{
    return fitsUtf8Bytes(name, kMaxNameBytes);
}

LinkTopic parseLinkTopic(const QString& linkTopic)
{
    const qsizetype bar = linkTopic.indexOf(QLatin1Char('|'));
    if (bar < 0)
        return {};
    // Later bars stay in the topic: a|b|c gives server a and topic b|c.
    return {linkTopic.left(bar), linkTopic.mid(bar + 1)};
}

} // namespace orvant::dde
