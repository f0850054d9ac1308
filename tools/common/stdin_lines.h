#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

class QSocketNotifier;

namespace orvant::tools {

// Reads standard input line by line from the event loop, so the program keeps serving
// the bus while it waits for input. A line longer than the limit is dropped while it is
// read: memory stays bounded whatever arrives.
class StdinLines : public QObject
{
    Q_OBJECT
public:
    static constexpr qsizetype kDefaultMaxLineBytes = 64 * 1024;

    // `maxLineBytes`: the longest line passed on, without its line end.
    explicit StdinLines(QObject* parent = nullptr, qsizetype maxLineBytes = kDefaultMaxLineBytes);

signals:
    void lineRead(const QString& line);
    // Once for each dropped line; lines count from 1.
    void lineTooLong(qint64 lineNumber);
    void finished();

private:
    void readAvailable();
    void take(const char* bytes, qsizetype count);
    void endLine();

    QSocketNotifier* m_notifier;
    qsizetype m_maxLineBytes;
    QByteArray m_buffer;
    qint64 m_lineNumber = 1;
    bool m_dropping = false;
};

} // namespace orvant::tools
