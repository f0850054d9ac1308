#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

class QSocketNotifier;

namespace orvant::tools {

// Reads standard input line by line from the event loop, so the program keeps serving
// the bus while it waits for input.
class StdinLines : public QObject
{
    Q_OBJECT
public:
    explicit StdinLines(QObject* parent = nullptr);

signals:
    void lineRead(const QString& line);
    void finished();

private:
    void readAvailable();
    void emitLines();

    QSocketNotifier* m_notifier;
    QByteArray m_buffer;
};

} // namespace orvant::tools
