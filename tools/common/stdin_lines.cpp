/*
 * Turns raw reads of standard input into line signals. Each notifier activation makes one read,
 * take() cuts the bytes at newlines, and endLine() passes on or drops the line and resets the
 * state for the next. End of input, or a read error other than EAGAIN and EINTR, stops the
 * notifier and emits finished() last.
 */
#include "tools/common/stdin_lines.h"

#include <QSocketNotifier>
#include <algorithm>
#include <cerrno>
#include <unistd.h>

namespace orvant::tools {

StdinLines::StdinLines(QObject* parent, qsizetype maxLineBytes)
    : QObject(parent), m_notifier(new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, this)),
      m_maxLineBytes(maxLineBytes)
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
        take(chunk, n);
        return;
    }
    m_notifier->setEnabled(false);
    // A last line without its newline ends like any other (a dropped one left nothing).
    if (!m_buffer.isEmpty())
        endLine();
    emit finished();
}

void StdinLines::take(const char* bytes, qsizetype count)
{
    const char* end = bytes + count;
    while (bytes < end) {
        const char* newline = std::find(bytes, end, '\n');
        if (!m_dropping)
            m_buffer.append(bytes, newline - bytes);
        // One byte of slack for the carriage return of a CRLF line end.
        if (!m_dropping && m_buffer.size() > m_maxLineBytes + 1) {
            // Bytes are now skipped up to the next newline, and endLine() sees the flag and does
            // not report the line again.
            m_dropping = true;
            m_buffer.clear();
            m_buffer.squeeze();
            emit lineTooLong(m_lineNumber);
        }
        if (newline == end)
            return;
        endLine();
        bytes = newline + 1;
    }
}

void StdinLines::endLine()
{
    if (m_buffer.endsWith('\r'))
        m_buffer.chop(1);
    // With a limit of 10, an 11-byte line passes take(); if no '\r' was chopped from it, it is
    // dropped and reported here.
    const bool dropped = m_dropping || m_buffer.size() > m_maxLineBytes;
    if (dropped && !m_dropping)
        emit lineTooLong(m_lineNumber);
    else if (!dropped)
        emit lineRead(QString::fromUtf8(m_buffer));
    m_buffer.clear();
    m_dropping = false;
    ++m_lineNumber;
}

} // namespace orvant::tools
