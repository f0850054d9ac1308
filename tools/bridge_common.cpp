/*
 * Writes one line of text as UTF-8, newline included, and flushes the stream.
 */
#include "tools/bridge_common.h"

#include <QByteArray>

namespace orvant::tools {

void say(FILE* stream, const QString& text)
{
    const QByteArray bytes = text.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    std::fflush(stream);
}

} // namespace orvant::tools
