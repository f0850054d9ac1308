#pragma once

#include "core/alarm_book.h"

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>
#include <optional>

namespace orvant {

// Tells the desktop when an alarm starts, through the freedesktop notification service on
// the session bus. At most one notification every kQuietMs: alarms that start meanwhile are
// told as one, the newest, when the time is up; each replaces the one before, so they never
// pile up. No service on the bus: nothing is sent, and the window says so once.
class AlarmNotifier : public QObject
{
    Q_OBJECT
public:
    static constexpr int kQuietMs = 10000;
    static constexpr int kCallTimeoutMs = 2000;
    static constexpr char kService[] = "org.freedesktop.Notifications";
    static constexpr char kPath[] = "/org/freedesktop/Notifications";
    static constexpr char kInterface[] = "org.freedesktop.Notifications";

    // `describe` gives the notification's text for an alarm; `sayOnce` is told, once, that
    // no service answers.
    AlarmNotifier(QDBusConnection bus, std::function<QString(const AlarmEntry&)> describe,
                  std::function<void(const QString&)> sayOnce, QObject* parent = nullptr);

    void alarmStarted(const AlarmEntry& entry);
    // The quiet time between two notifications; kQuietMs unless a test shortens it.
    void setQuietInterval(int ms) { m_quiet.setInterval(ms); }
    bool serviceMissing() const { return m_missing; }

signals:
    // A notification went out (tests, the log).
    void sent();

private:
    void send(const QString& body);
    void onQuietOver();

    QDBusConnection m_bus;
    std::function<QString(const AlarmEntry&)> m_describe;
    std::function<void(const QString&)> m_sayOnce;
    QTimer m_quiet;
    std::optional<QString> m_pending;
    uint m_lastId = 0;
    bool m_missing = false;
};

} // namespace orvant
