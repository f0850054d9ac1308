#pragma once

#include <QObject>

class QSocketNotifier;

namespace orvant::tools {

// Turns SIGINT and SIGTERM into a Qt signal delivered by the event loop (a pipe written
// from the handler), so the program can end its links before it exits.
class TerminationSignals : public QObject
{
    Q_OBJECT
public:
    explicit TerminationSignals(QObject* parent = nullptr);
    ~TerminationSignals() override;

signals:
    void terminationRequested();

private:
    void drain();

    QSocketNotifier* m_notifier = nullptr;
};

} // namespace orvant::tools
