#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <csignal>

namespace orvant::test {

// Generous waits: the suite shares a small machine with other builds.
inline constexpr int kWaitMs = 20000;

QString binPath(const QString& program);

// Test cases of one binary may run at the same time on one bus: names carry the pid.
QString uniqueName(const QString& base);

// A program from the build's bin folder run as a separate process, its stdout read as
// lines.
class ChildProcess
{
public:
    ChildProcess() = default;
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // `extraEnvironment`: NAME=VALUE entries set for the child alone.
    bool start(const QString& program, const QStringList& arguments,
               const QStringList& extraEnvironment = {});
    // Waits (running the event loop) for a stdout line that starts with `prefix`,
    // consuming the lines before it; returns it, or an empty text on time-out.
    QString waitForLine(const QString& prefix, int timeoutMs = kWaitMs);
    // Every stdout line read so far, consumed or not.
    QStringList allLines();
    void write(const QString& line);
    void closeInput() { m_process.closeWriteChannel(); }
    void signal(int number);
    bool waitForExit(int timeoutMs = kWaitMs);
    int exitCode() const { return m_process.exitCode(); }
    QByteArray readStderr() { return m_process.readAllStandardError(); }
    qint64 pid() const { return m_process.processId(); }
    QProcess& process() { return m_process; }

private:
    void collect();

    QProcess m_process;
    QByteArray m_pending;
    QStringList m_lines;
    qsizetype m_consumed = 0;
    bool m_stopped = false;
};

// The test server (dde_test_server), started and waited for until it serves.
bool startTestServer(ChildProcess& process, const QString& server, const QString& topic);

// `orvant-dde serve SERVER TOPIC ITEM=VALUE...`, waited for until its name is on the bus
// (its items are in place before it takes the name).
bool startServe(ChildProcess& process, const QString& server, const QString& topic,
                const QStringList& items = {});

// Waits (running the event loop) until a server of that name is on the bus, or with
// `running` false until it has left.
bool waitForServer(const QString& server, bool running = true, int timeoutMs = kWaitMs);

struct CommandResult
{
    int exitCode = -1;
    QString out;
    QString err;
};

// Runs a program to its end while the event loop keeps running (for servers in this
// process).
CommandResult runProgram(const QString& program, const QStringList& arguments,
                         const QStringList& extraEnvironment = {});
// The same with the whole environment given, for callers that also take variables away.
CommandResult runProgram(const QString& program, const QStringList& arguments,
                         const QProcessEnvironment& environment);

} // namespace orvant::test
