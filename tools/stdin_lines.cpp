/*
 * Reads standard input in chunks when the notifier fires and emits each complete line. m_buffer
 * carries an unfinished line over to the next read; at the end of input it goes out as the last
 * line, before finished().
 */
#include "tools/stdin_lines.h"

#include <QSocketNotifier>
#include <cerrno>
#include <unistd.h>

namespace orvant::tools {

StdinLines::StdinLines(QObject* parent)
    : QObject(parent), m_notifier(new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, this))
{
    connect(m_notifier, &QSocketNotifier::activated, this, &StdinLines::readAvailable);
}

void StdinLines::readAvailable()
{
    char chunk[4096];
    const ssize_t n = ::read(STDIN_FILENO, chunk, sizeof chunk);
    if (n < 0 && (errno == EAGAIN || errno == EINTR))
        return;
    if (n > 0) {
        m_buffer.append(chunk, n);
        emitLines();
        return;
    }
    // A descriptor at end of input stays readable, so an enabled notifier would keep firing.
    m_notifier->setEnabled(false);
    if (!m_buffer.isEmpty())
        emit lineRead(QString::fromUtf8(m_buffer));
    m_buffer.clear();
    emit finished();
}

void StdinLines::emitLines()
{
    qsizetype end;
    while ((end = m_buffer.indexOf('\n')) >= 0) {
        QByteArray line = m_buffer.left(end);
        // "a\r\nb" emits "a" and leaves "b" waiting for its newline.
        m_buffer.remove(0, end + 1);
        if (line.endsWith('\r'))
            line.chop(1);
        emit lineRead(QString::fromUtf8(line));
    }
}

} // namespace orvant::tools
