/*
 * Runs programs as child processes for the tests and turns what they print into lines and results.
 * ChildProcess covers programs that stay up: start() launches one, collect() cuts its stdout into
 * lines, and waitForLine() walks through them in order, so each wait goes on where the last one
 * ended. runProgram() covers programs that end by themselves and hands back exit code and output
 * together. Both build on childEnvironment(), and their longer waits keep the event loop turning,
 * so QProcess can go on reading the pipes.
 */
#include "tests/dde/server_process.h"

#include "dde/objects/link_hub.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <signal.h>

namespace orvant::test {

QString binPath(const QString& program)
{
    // The test binaries land in the same bin folder as the programs they start.
    QString dir = qEnvironmentVariable("ORVANT_BIN_DIR");
    // A variable that is set but empty counts as unset.
    if (dir.isEmpty())
        dir = QCoreApplication::applicationDirPath();
    return dir + QLatin1Char('/') + program;
}

QProcessEnvironment childEnvironment()
{
    // Without a runtime folder Qt in the child warns on stderr, which the tests read.
    static QTemporaryDir runtimeDir;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // A folder already named in the environment is kept. The temporary one is static because
    // children use its path long after this call has returned.
    if (!environment.contains(QStringLiteral("XDG_RUNTIME_DIR")))
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeDir.path());
    return environment;
}

QString uniqueName(const QString& base)
{
    return base + QLatin1Char(' ') + QString::number(QCoreApplication::applicationPid());
}

ChildProcess::~ChildProcess()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    if (m_stopped)
        ::kill(pid_t(m_process.processId()), SIGCONT);
    m_process.kill();
    // Reaps the child before m_process is destroyed, for at most five seconds.
    m_process.waitForFinished(5000);
}

bool ChildProcess::start(const QString& program, const QStringList& arguments,
                         const QStringList& extraEnvironment)
{
    m_process.setProgram(program.contains(QLatin1Char('/')) ? program : binPath(program));
    m_process.setArguments(arguments);
    QProcessEnvironment environment = childEnvironment();
    // Only the first equals sign splits an entry: "A=b=c" sets A to "b=c", which bus addresses
    // need.
    for (const QString& entry : extraEnvironment)
        environment.insert(entry.section(QLatin1Char('='), 0, 0),
                           entry.section(QLatin1Char('='), 1));
    m_process.setProcessEnvironment(environment);
    m_process.start();
    return m_process.waitForStarted(kWaitMs);
}

void ChildProcess::collect()
{
    // A line cut off in the middle stays in m_pending until its newline arrives. Decoding waits
    // for the whole line, so a UTF-8 character split between two reads is not damaged.
    m_pending += m_process.readAllStandardOutput();
    qsizetype end;
    while ((end = m_pending.indexOf('\n')) >= 0) {
        m_lines.append(QString::fromUtf8(m_pending.left(end)));
        m_pending.remove(0, end + 1);
    }
}

QString ChildProcess::waitForLine(const QString& prefix, int timeoutMs)
{
    QString found;
    (void)QTest::qWaitFor(
        [&] {
            collect();
            while (m_consumed < m_lines.size()) {
                // The position moves on for lines that do not match too, so a later wait cannot
                // find them. Lines after the match stay for the next call.
                const QString line = m_lines.at(m_consumed++);
                if (line.startsWith(prefix)) {
                    found = line;
                    return true;
                }
            }
            return false;
        },
        timeoutMs);
    return found;
}

QStringList ChildProcess::allLines()
{
    collect();
    return m_lines;
}

void ChildProcess::write(const QString& line)
{
    m_process.write((line + QLatin1Char('\n')).toUtf8());
    m_process.waitForBytesWritten(kWaitMs);
}

void ChildProcess::signal(int number)
{
    ::kill(pid_t(m_process.processId()), number);
    if (number == SIGSTOP)
        m_stopped = true;
    if (number == SIGCONT)
        m_stopped = false;
}

bool ChildProcess::waitForExit(int timeoutMs)
{
    // A child that was never started also counts as ended.
    if (m_process.state() == QProcess::NotRunning)
        return true;
    (void)QTest::qWaitFor([this] { return m_process.state() == QProcess::NotRunning; }, timeoutMs);
    // Fetches what the child printed just before it ended.
    collect();
    return m_process.state() == QProcess::NotRunning;
}

bool startTestServer(ChildProcess& process, const QString& server, const QString& topic)
{
    return process.start(QStringLiteral("dde_test_server"), {server, topic}) &&
           !process.waitForLine(QStringLiteral("ready")).isEmpty();
}

bool startServe(ChildProcess& process, const QString& server, const QString& topic,
                const QStringList& items)
{
    return process.start(QStringLiteral("orvant-dde"),
                         QStringList{QStringLiteral("serve"), server, topic} + items) &&
           waitForServer(server);
}

bool waitForServer(const QString& server, bool running, int timeoutMs)
{
    dde::LinkHub hub;
    return QTest::qWaitFor([&] { return hub.isServerRunning(server) == running; }, timeoutMs);
}

CommandResult runProgram(const QString& program, const QStringList& arguments,
                         const QStringList& extraEnvironment)
{
    QProcessEnvironment environment = childEnvironment();
    for (const QString& entry : extraEnvironment)
        environment.insert(entry.section(QLatin1Char('='), 0, 0),
                           entry.section(QLatin1Char('='), 1));
    return runProgram(program, arguments, environment);
}

CommandResult runProgram(const QString& program, const QStringList& arguments,
                         const QProcessEnvironment& environment)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    // A bare name that is not in the bin folder goes to QProcess unchanged and is looked up on
    // PATH.
    process.start(program.contains(QLatin1Char('/')) || !QFile::exists(binPath(program))
                      ? program
                      : binPath(program),
                  arguments);
    // A program that reads stdin sees its end at once instead of waiting for input.
    process.closeWriteChannel();
    (void)QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, kWaitMs);
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished();
        // On a time-out the output is dropped and the exit code is -1. A crash also gives -1, but
        // keeps its output.
        return {};
    }
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardOutput()),
            QString::fromUtf8(process.readAllStandardError())};
}

} // namespace orvant::test
