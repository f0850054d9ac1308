#include "core/acquisition_timer.h"

namespace orvant {

AcquisitionTimer::AcquisitionTimer(QObject* parent) : QObject(parent)
{
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setInterval(1000);
    connect(&m_timer, &QTimer::timeout, this, &AcquisitionTimer::tick);
}

void AcquisitionTimer::setInterval(int milliseconds)
{
    // QTimer needs a positive interval, whatever a caller passes.
    m_timer.setInterval(qMax(1, milliseconds));
}

void AcquisitionTimer::switchOn()
{
    if (!m_timer.isActive())
        m_timer.start();
}

} // namespace orvant
