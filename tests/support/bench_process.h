#pragma once

// What the benchmarks that run against a server process of their own share: figures out
// on stdout, CPU and memory of this process, and waiting on the server's lines.

#include <QCoreApplication>
#include <QEventLoop>
#include <QObject>
#include <QProcess>
#include <QString>
#include <QTimer>
#include <cstdio>
#include <ctime>
#include <optional>
#include <unistd.h>

namespace orvant::bench {

inline void say(const QString& line)
{
    std::fputs((line + QLatin1Char('\n')).toUtf8().constData(), stdout);
    std::fflush(stdout);
}

// Seconds of CPU: the whole process by default, CLOCK_THREAD_CPUTIME_ID for the caller's
// thread alone.
inline double cpuSeconds(clockid_t clock = CLOCK_PROCESS_CPUTIME_ID)
{
    timespec ts{};
    clock_gettime(clock, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

inline long residentKiB()
{
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// Runs the event loop until `done` holds, re-checked whenever `sender` emits `signal`.
// (QTest::qWaitFor would sleep between checks and distort the figures.)
template <typename Sender, typename Signal, typename Predicate>
bool runUntil(Sender* sender, Signal signal, Predicate done, int timeoutMs)
{
    if (done())
        return true;
    QEventLoop loop;
    bool reached = false;
    QObject::connect(sender, signal, &loop, [&] {
        if (done()) {
            reached = true;
            loop.quit();
        }
    });
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    loop.exec();
    return reached;
}

// The next line of the server that starts with `prefix`; lines before it are passed over.
inline bool waitForLine(QProcess& server, const QString& prefix, QString* line, int timeoutMs)
{
    const auto found = [&] {
        while (server.canReadLine()) {
            *line = QString::fromUtf8(server.readLine()).trimmed();
            if (line->startsWith(prefix))
                return true;
        }
        return false;
    };
    return runUntil(&server, &QProcess::readyReadStandardOutput, found, timeoutMs);
}

// Started with --server, this process is the server: the exit status once it ends.
// Nothing when it is the client.
template <typename Server> std::optional<int> serveWhenAsked(const QStringList& args)
{
    if (!args.contains(QStringLiteral("--server")))
        return std::nullopt;
    Server server;
    if (!server.start())
        return 1;
    say(QStringLiteral("ready"));
    return QCoreApplication::exec();
}

// This program again, as the server (--server), once it has said "ready".
inline bool startServer(QProcess& server, const QString& self)
{
    server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    server.start(self, {QStringLiteral("--server")});
    QString line;
    if (waitForLine(server, QStringLiteral("ready"), &line, 30000))
        return true;
    say(QStringLiteral("server did not start"));
    return false;
}

// The server ends with its input.
inline void stopServer(QProcess& server)
{
    server.closeWriteChannel();
    server.waitForFinished(10000);
}

} // namespace orvant::bench
