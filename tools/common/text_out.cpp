/*
 * Writes UTF-8 text to C streams; say() joins the newline to the line first, so both go out in one
 * fwrite and flush.
 */
#include "tools/common/text_out.h"

#include <QByteArray>

namespace orvant::tools {

void writeText(FILE* stream, const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    std::fflush(stream);
}

void say(FILE* stream, const QString& line)
{
    writeText(stream, line + u'\n');
}

void sayError(const QString& text)
{
    say(stderr, QStringLiteral("orvant-dde: ") + text);
}

} // namespace orvant::tools
