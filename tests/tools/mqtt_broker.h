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
    // `extraConfig`: lines after the listener (login, TLS), with %DIR% for dir().
    explicit MqttBroker(const QString& extraConfig = {});
    ~MqttBroker();
    MqttBroker(const MqttBroker&) = delete;
    MqttBroker& operator=(const MqttBroker&) = delete;

    // Starts (or starts again, on the same port) and waits until it takes connections.
    bool start();
    void kill();
    int port() const { return m_port; }
    QString address() const { return QStringLiteral("127.0.0.1:%1").arg(m_port); }
    // A folder that lives as long as the broker, for its files and the test's.
    QString dir() const { return m_dir.path(); }
    // Options every mosquitto_pub call gets (login, TLS).
    void setClientOptions(const QStringList& options) { m_clientOptions = options; }
    QString host() const { return m_host; }
    void setHost(const QString& host) { m_host = host; }

    // mosquitto_pub with the broker's address in front of `arguments`; true on success.
    bool publish(const QStringList& arguments) const;

private:
    bool acceptsConnections() const;

    QTemporaryDir m_dir;
    QProcess m_process;
    int m_port = 0;
    QString m_extraConfig;
    QStringList m_clientOptions;
    QString m_host = QStringLiteral("127.0.0.1");
};

// A program from the system's folders (mosquitto lives in sbin).
QString systemProgram(const QString& name);

} // namespace orvant::test
