#pragma once

#include <QObject>

#include <initializer_list>
#include <vector>

class QSocketNotifier;

namespace orvant {

// Turns termination signals (by default SIGINT and SIGTERM) into a Qt signal delivered
// by the event loop: the handler only writes a byte to a pipe, so the program can end
// its links in the normal way before it exits. One instance at a time.
class TerminationSignals : public QObject
{
    Q_OBJECT
public:
    explicit TerminationSignals(QObject* parent = nullptr);
    TerminationSignals(std::initializer_list<int> numbers, QObject* parent = nullptr);
    ~TerminationSignals() override;

Q_SIGNALS:
    void terminationRequested();

private:
    void drain();

    QSocketNotifier* m_notifier = nullptr;
    std::vector<int> m_numbers;
};

} // namespace orvant
