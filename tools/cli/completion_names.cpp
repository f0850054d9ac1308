#include "tools/cli/completion_names.h"

#include "dde/objects/server_directory.h"

#include <QDBusConnection>
#include <QEventLoop>
#include <QTimer>
#include <QtGlobal>
#include <cstdio>

namespace orvant::tools {

namespace {

// A Tab that waits longer than this feels broken; the dialog may wait for a slow server,
// the shell should not.
constexpr int kCompletionTimeoutMs = 2000;

QStringList listNames(const QStringList& args)
{
    dde::ServerDirectory directory(QDBusConnection::sessionBus(), kCompletionTimeoutMs);
    QEventLoop loop;
    QStringList names;
    const auto take = [&](const QStringList& listed) {
        names = listed;
        loop.quit();
    };
    QObject::connect(&directory, &dde::ServerDirectory::serversListed, take);
    QObject::connect(&directory, &dde::ServerDirectory::topicsListed,
                     [&](const QString&, const QStringList& listed) { take(listed); });
    QObject::connect(
        &directory, &dde::ServerDirectory::itemsListed,
        [&](const QString&, const QString&, const QStringList& listed) { take(listed); });
    if (args.size() == 1)
        directory.listServers();
    else if (args.size() == 2)
        directory.listTopics(args.at(1));
    else
        directory.listItems(args.at(1), args.at(2));
    // The directory always answers; this only bounds the wait should the bus not.
    QTimer::singleShot(2 * kCompletionTimeoutMs, &loop, &QEventLoop::quit);
    loop.exec();
    return names;
}

} // namespace

int runCompleteCommand(const QStringList& args)
{
    static const QStringList kinds = {QStringLiteral("servers"), QStringLiteral("topics"),
                                      QStringLiteral("items")};
    const qsizetype kind = args.isEmpty() ? -1 : kinds.indexOf(args.constFirst());
    if (kind < 0 || args.size() != kind + 1) {
        std::fputs("Usage: orvant-dde complete servers | topics SERVER | items SERVER TOPIC\n",
                   stderr);
        return 2;
    }
    // Anything on standard error would land in the middle of the user's command line.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    if (!QDBusConnection::sessionBus().isConnected())
        return 1;
    for (const QString& name : listNames(args)) {
        // A name with a line break would read as two names.
        if (!name.contains(QLatin1Char('\n')))
            std::printf("%s\n", name.toUtf8().constData());
    }
    return 0;
}

} // namespace orvant::tools
