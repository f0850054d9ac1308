#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace orvant::test {

// A mosquitto broker of the test's own, on a free loopback port with a temporary
// configuration; stopped when the object goes.
class MqttBroker
{
public:
    MqttBroker();
    ~MqttBroker();
    MqttBroker(const MqttBroker&) = delete;
    MqttBroker& operator=(const MqttBroker&) = delete;

    // Starts (or starts again, on the same port) and waits until it takes connections.
    bool start();
    void kill();
    int port() const { return m_port; }
    QString address() const { return QStringLiteral("127.0.0.1:%1").arg(m_port); }

    // mosquitto_pub with the broker's address in front of `arguments`; true on success.
    bool publish(const QStringList& arguments) const;

private:
    bool acceptsConnections() const;

    QTemporaryDir m_dir;
    QProcess m_process;
    int m_port = 0;
};

// A program from the system's folders (mosquitto lives in sbin).
QString systemProgram(const QString& name);

} // namespace orvant::test
