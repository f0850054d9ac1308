#pragma once

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QProcess>
#include <QStringList>
#include <QTest>

#include <gtest/gtest.h>

namespace orvant::test {

// A real server in another process: `orvant-dde serve SERVER TOPIC ITEM=VALUE...`.
// Lines written to it set items; each poke it receives comes back as "ITEM\tVALUE".
class ServeProcess
{
public:
    ServeProcess(QString server, QString topic, QStringList items)
        : m_server(std::move(server)), m_topic(std::move(topic)), m_items(std::move(items))
    {
    }
    ~ServeProcess() { stop(); }

    static QString binary()
    {
        return qEnvironmentVariable("ORVANT_BIN_DIR") + QStringLiteral("/orvant-dde");
    }

    // The bus name the protocol gives to an ASCII letter-and-digit server name.
    QString busName() const { return QStringLiteral("org.orvant.dde.") + m_server.toLower(); }

    bool start()
    {
        m_pokes.clear();
        m_proc.setProgram(binary());
        m_proc.setArguments(QStringList{QStringLiteral("serve"), m_server, m_topic} + m_items);
        m_proc.setProcessChannelMode(QProcess::SeparateChannels);
        m_proc.start();
        if (!m_proc.waitForStarted(5000))
            return false;
        auto* bus = QDBusConnection::sessionBus().interface();
        return QTest::qWaitFor([&] { return bus->isServiceRegistered(busName()).value(); }, 10000);
    }

    void set(const QString& item, const QString& value)
    {
        m_proc.write((item + QLatin1Char(' ') + value + QLatin1Char('\n')).toUtf8());
        m_proc.waitForBytesWritten(2000);
    }

    // Every poke received so far, as "ITEM\tVALUE".
    QStringList pokes()
    {
        m_buffer += QString::fromUtf8(m_proc.readAllStandardOutput());
        while (true) {
            const qsizetype nl = m_buffer.indexOf(QLatin1Char('\n'));
            if (nl < 0)
                break;
            m_pokes << m_buffer.left(nl);
            m_buffer.remove(0, nl + 1);
        }
        return m_pokes;
    }

    void kill()
    {
        m_proc.kill();
        m_proc.waitForFinished(5000);
    }

    void stop()
    {
        if (m_proc.state() == QProcess::NotRunning)
            return;
        m_proc.closeWriteChannel();
        if (!m_proc.waitForFinished(3000))
            kill();
    }

private:
    QString m_server;
    QString m_topic;
    QStringList m_items;
    QProcess m_proc;
    QString m_buffer;
    QStringList m_pokes;
};

// A server name no other test on the shared bus uses.
inline QString uniqueServerName(const char* stem)
{
    static int counter = 0;
    return QStringLiteral("%1%2x%3").arg(QLatin1String(stem)).arg(QCoreApplication::applicationPid()).arg(++counter);
}

} // namespace orvant::test
