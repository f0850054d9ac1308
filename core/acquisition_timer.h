#pragma once

#include <QObject>
#include <QTimer>

namespace orvant {

// The acquisition clock: ticks on the GUI thread every interval once switched on.
// A new interval governs the ticks that follow; the period under way restarts with it.
class AcquisitionTimer : public QObject
{
    Q_OBJECT
public:
    explicit AcquisitionTimer(QObject* parent = nullptr);

    int interval() const { return m_timer.interval(); }
    void setInterval(int milliseconds);
    bool isOn() const { return m_timer.isActive(); }
    void switchOn();

Q_SIGNALS:
    void tick();

private:
    QTimer m_timer;
};

} // namespace orvant
