/*
 * Sends a desktop notification over D-Bus when an alarm starts, at most one per quiet period. The
 * first goes out at once and starts the single-shot timer; while that runs, only the latest text
 * is kept, and the timeout sends it and begins the next period. Once a reply shows that the
 * service or its method does not exist, nothing more is sent.
 */
#include "app/alarm_notifier.h"

#include "core/string_ids.h"
#include "core/string_table.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>

namespace orvant {

AlarmNotifier::AlarmNotifier(QDBusConnection bus,
                             std::function<QString(const AlarmEntry&)> describe,
                             std::function<void(const QString&)> sayOnce, QObject* parent)
    : QObject(parent), m_bus(std::move(bus)), m_describe(std::move(describe)),
      m_sayOnce(std::move(sayOnce))
{
    m_quiet.setSingleShot(true);
    m_quiet.setInterval(kQuietMs);
    m_quiet.callOnTimeout(this, &AlarmNotifier::onQuietOver);
}

void AlarmNotifier::alarmStarted(const AlarmEntry& entry)
{
    if (m_missing)
        return;
    const QString body = m_describe(entry);
    if (m_quiet.isActive()) {
        // Replaces a text already waiting: of three alarms in quick succession the first is sent
        // at once, the third when the period ends, the second not at all.
        m_pending = body;
        return;
    }
    send(body);
}

void AlarmNotifier::onQuietOver()
{
    if (!m_pending || m_missing)
        return;
    const QString body = *m_pending;
    m_pending.reset();
    send(body);
}

// Asked without waiting: a hung service must not hold the window.
void AlarmNotifier::send(const QString& body)
{
    // Started before the outcome is known, so a failed call also holds back the next one.
    m_quiet.start();
    QDBusMessage call = QDBusMessage::createMethodCall(
        QLatin1String(kService), QLatin1String(kPath), QLatin1String(kInterface),
        QStringLiteral("Notify"));
    // The id from the last reply asks the service to replace that notification instead of adding
    // another; -1 leaves its display time to the service.
    call << ResText(text::kAppTitle) << m_lastId << QString() << ResText(text::kAlarmLogTitle)
         << body << QStringList() << QVariantMap() << qint32(-1);
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call, kCallTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        const QDBusPendingReply<uint> reply = *w;
        if (!reply.isError()) {
            m_lastId = reply.value();
            emit sent();
            return;
        }
        // Other errors, such as a timeout, leave the notifier on, and the next alarm tries again.
        const QDBusError::ErrorType type = reply.error().type();
        if (type == QDBusError::ServiceUnknown || type == QDBusError::UnknownObject ||
            type == QDBusError::UnknownMethod || type == QDBusError::UnknownInterface) {
            m_missing = true;
            m_pending.reset();
            m_sayOnce(ResText(text::kNoNotificationService));
        }
    });
}

} // namespace orvant
