// A link server for the integration tests, run as a separate process:
//   dde_test_server SERVER TOPIC
// Serves Value (writable), Other (writable), Locked (read-only), Busy (answers Busy),
// Quit (a poke ends the process before it answers) and Handshake. Reports on stdout: "ready",
// "advise ITEM COUNT", "poke ITEM VALUE". Reads commands on stdin: "set ITEM VALUE", "big ITEM
// BYTES" (a Changed over the value limit, sent around the library's checks).
#include "dde/objects/dde_server.h"
#include "dde/transport/protocol.h"
#include "tools/common/stdin_lines.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <cstdio>
#include <cstdlib>

using namespace orvant;

namespace {

void say(const QString& line)
{
    std::fputs((line + QLatin1Char('\n')).toUtf8().constData(), stdout);
    std::fflush(stdout);
}

void sendOversized(const QString& topic, const QString& item, int bytes)
{
    QDBusMessage signal =
        QDBusMessage::createSignal(QLatin1String(dde::kObjectPath), QLatin1String(dde::kInterface),
                                   QLatin1String(dde::kChangedSignal));
    signal << topic << item << QString(bytes, QLatin1Char('x'));
    QDBusConnection::sessionBus().send(signal);
}

void runCommand(dde::DdeServer& server, const QString& topic, const QString& line)
{
    const QStringList words = line.split(QLatin1Char(' '));
    if (words.size() >= 2 && words[0] == QLatin1String("set"))
        server.setValue(topic, words[1], line.section(QLatin1Char(' '), 2));
    else if (words.size() == 3 && words[0] == QLatin1String("big"))
        sendOversized(topic, words[1], words[2].toInt());
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 3)
        return 2;
    dde::DdeServer server;
    const QString topic = server.addTopic(QString::fromUtf8(argv[2]));
    server.addItem(topic, QStringLiteral("Value"), QStringLiteral("initial"),
                   dde::ItemAccess::Writable);
    server.addItem(topic, QStringLiteral("Other"), QStringLiteral("other"),
                   dde::ItemAccess::Writable);
    server.addItem(topic, QStringLiteral("Locked"), QStringLiteral("locked"));
    server.addItem(topic, QStringLiteral("Busy"), QString(), dde::ItemAccess::Writable);
    server.addItem(topic, QStringLiteral("Quit"), QString(), dde::ItemAccess::Writable);
    server.addItem(topic, QStringLiteral("Handshake"), QString(), dde::ItemAccess::Writable);
    server.setPokeHandler([](const QString&, const QString& item, const QString&) {
        if (item == QLatin1String("Quit"))
            std::_Exit(0); // a crash in the middle of a write, as the client sees it
        return item == QLatin1String("Busy") ? dde::PokeResult::Busy : dde::PokeResult::Accept;
    });
    QObject::connect(&server, &dde::DdeServer::adviseCountChanged,
                     [](const QString&, const QString& item, int count) {
                         say(QStringLiteral("advise %1 %2").arg(item).arg(count));
                     });
    QObject::connect(&server, &dde::DdeServer::poked,
                     [](const QString&, const QString& item, const QString& value) {
                         say(QStringLiteral("poke %1 %2").arg(item, value));
                     });
    if (!server.registerServer(QString::fromUtf8(argv[1]))) {
        std::fprintf(stderr, "%s\n", qPrintable(server.lastError()));
        return 1;
    }
    tools::StdinLines input;
    QObject::connect(&input, &tools::StdinLines::lineRead,
                     [&](const QString& line) { runCommand(server, topic, line); });
    QObject::connect(&input, &tools::StdinLines::finished, &app, &QCoreApplication::quit);
    say(QStringLiteral("ready"));
    return app.exec();
}
