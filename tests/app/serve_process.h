#pragma once

#include "dde/objects/link_hub.h"
#include "tests/dde/server_process.h"

#include <QCoreApplication>
#include <QTest>
#include <csignal>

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

    bool start()
    {
        m_proc = std::make_unique<ChildProcess>();
        return startServe(*m_proc, m_server, m_topic, m_items);
    }

    void set(const QString& item, const QString& value)
    {
        m_proc->write(item + QLatin1Char(' ') + value);
    }

    // Every poke this run of the server received so far, as "ITEM\tVALUE".
    QStringList pokes() { return m_proc->allLines(); }

    // SIGSTOP leaves the server owning its name but answering nothing; SIGCONT resumes it.
    void signal(int number) { m_proc->signal(number); }

    void kill()
    {
        m_proc->signal(SIGKILL);
        m_proc->waitForExit();
    }

    void stop()
    {
        if (!m_proc)
            return;
        m_proc->closeInput();
        if (!m_proc->waitForExit(3000))
            kill();
    }

private:
    QString m_server;
    QString m_topic;
    QStringList m_items;
    std::unique_ptr<ChildProcess> m_proc;
};

// A server name no other test on the shared bus uses, and one word, as the DDE command
// line needs it.
inline QString uniqueServerName(const char* stem)
{
    static int counter = 0;
    return QStringLiteral("%1%2x%3")
        .arg(QLatin1String(stem))
        .arg(QCoreApplication::applicationPid())
        .arg(++counter);
}

} // namespace orvant::test
