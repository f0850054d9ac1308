/*
 * Runs a private mosquitto process for a test and sends it messages through mosquitto_pub. The
 * port is picked once, when the object is made, so clients keep the same address over a kill() and
 * a new start(). start() writes the configuration into the temporary folder, launches the broker
 * and probes the port until it answers; kill() has to come before another start().
 */
#include "tests/tools/mqtt_broker.h"

#include "tests/dde/server_process.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTest>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace orvant::test {

namespace {

sockaddr_in loopback(int port)
{
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_port = htons(quint16(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

int freeLoopbackPort()
{
    // Binding to port 0 lets the kernel choose a free port, which getsockname reads back. Closing
    // the socket gives it up for the broker to bind. If either call fails the result stays 0,
    // which start() answers with false.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = loopback(0);
    socklen_t length = sizeof address;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    ::close(fd);
    return port;
}

} // namespace

QString systemProgram(const QString& name)
{
    // An ordinary user's PATH often lacks the sbin folders, so they are searched second. Empty if
    // the program is in neither place.
    QString path = QStandardPaths::findExecutable(name);
    if (path.isEmpty())
        path = QStandardPaths::findExecutable(name, {QStringLiteral("/usr/sbin"),
                                                     QStringLiteral("/sbin")});
    return path;
}

MqttBroker::MqttBroker(const QString& extraConfig)
    : m_port(freeLoopbackPort()), m_extraConfig(extraConfig)
{
}

MqttBroker::~MqttBroker()
{
    kill();
}

bool MqttBroker::start()
{
    const QString program = systemProgram(QStringLiteral("mosquitto"));
    if (program.isEmpty() || m_port == 0)
        return false;
    QFile config(m_dir.filePath(QStringLiteral("mosquitto.conf")));
    if (!config.open(QIODevice::WriteOnly))
        return false;
    QString extra = m_extraConfig;
    extra.replace(QStringLiteral("%DIR%"), m_dir.path());
    if (!extra.contains(QLatin1String("allow_anonymous")))
        extra += QStringLiteral("\nallow_anonymous true\n");
    config.write(QStringLiteral("listener %1 127.0.0.1\n%2\n").arg(m_port).arg(extra).toUtf8());
    config.close();
    // Started as root, mosquitto reads its files as the user "mosquitto".
    const auto readable = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                          QFileDevice::ReadOther;
    // Without the execute bits on the folder another user could not reach the files in it.
    QFile::setPermissions(m_dir.path(), readable | QFileDevice::ExeOwner | QFileDevice::ExeGroup |
                                            QFileDevice::ExeOther);
    for (const QString& name : QDir(m_dir.path()).entryList(QDir::Files))
        QFile::setPermissions(m_dir.filePath(name), readable);
    m_process.start(program, {QStringLiteral("-c"), m_dir.filePath(QStringLiteral("mosquitto.conf"))});
    if (!m_process.waitForStarted(kWaitMs))
        return false;
    // A started process need not be listening yet, so the port is tried until a connection
    // succeeds.
    return QTest::qWaitFor([this] { return acceptsConnections(); }, kWaitMs);
}

void MqttBroker::kill()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.kill();
    // The port must be free again before start() can reuse it, hence the wait for the end.
    m_process.waitForFinished(kWaitMs);
}

bool MqttBroker::acceptsConnections() const
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    const sockaddr_in address = loopback(m_port);
    const bool connected =
        ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return connected;
}

bool MqttBroker::publish(const QStringList& arguments) const
{
    const CommandResult result = runProgram(
        systemProgram(QStringLiteral("mosquitto_pub")),
        QStringList{QStringLiteral("-h"), m_host, QStringLiteral("-p"), QString::number(m_port)} +
            m_clientOptions + arguments);
    return result.exitCode == 0;
}

} // namespace orvant::test
