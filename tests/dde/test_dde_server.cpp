// The server library in this process, against clients in other processes: stock bus
// tools (dbus-send, busctl) and orvant-dde.
#include "dde/objects/dde_server.h"
#include "dde/transport/protocol.h"
#include "tests/dde/server_process.h"

#include <QDBusConnection>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using namespace orvant::dde;
using orvant::test::ChildProcess;
using orvant::test::CommandResult;
using orvant::test::kWaitMs;
using orvant::test::runProgram;

namespace {

// The fixture registers a DdeServer on the session bus, and the tests reach it by running client
// programs, then compare what those printed with the server's own state and signals. The server
// answers from this process's event loop, so a wait for a client has to keep that loop running.
// Clients are addressed either by server name (orvant-dde) or by the bus name derived from it
// (dbus-send, busctl).
const QString kServerName = orvant::test::uniqueName(QStringLiteral("Server Test"));
// Has to stay below kServerName: constants in one source file are initialised from top to bottom.
const QString kBusName = busNameForServer(kServerName);

// Without --print-reply, dbus-send would not wait for an answer, and neither results nor errors
// could be checked. The arguments come last and carry their type, as in "string:Data".
QStringList dbusSend(const QString& method, const QStringList& arguments)
{
    return QStringList{QStringLiteral("--session"), QStringLiteral("--print-reply"),
                       QStringLiteral("--dest=") + kBusName, QStringLiteral("/org/orvant/dde"),
                       QStringLiteral("org.orvant.dde.Server1.") + method} +
           arguments;
}

class ServerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Items are added before the name is registered, so a client that can see the server also
        // finds them.
        m_server.addItem(QStringLiteral("Data"), QStringLiteral("Value"), QStringLiteral("42.5"),
                         ItemAccess::Writable);
        // No access is given, and the default is read-only: a poke to this item is refused below.
        m_server.addItem(QStringLiteral("Data"), QStringLiteral("Locked"), QStringLiteral("x"));
        // Also added with the default access, yet a poke to it is accepted below: this item
        // follows a rule of its own. It starts without a value.
        m_server.addItem(QStringLiteral("Data"), QStringLiteral("Handshake"));
        ASSERT_TRUE(m_server.registerServer(kServerName)) << m_server.lastError().toStdString();
    }

    DdeServer m_server;
};

TEST_F(ServerTest, StockClientsReadTheServer)
{
    const CommandResult request =
        runProgram(QStringLiteral("busctl"),
                   {QStringLiteral("--user"), QStringLiteral("call"), kBusName,
                    QStringLiteral("/org/orvant/dde"), QStringLiteral("org.orvant.dde.Server1"),
                    QStringLiteral("Request"), QStringLiteral("ss"), QStringLiteral("data"),
                    QStringLiteral("VALUE")});
    EXPECT_EQ(request.exitCode, 0) << request.err.toStdString();
    // busctl prints the type of the reply and then the value; s stands for a string.
    EXPECT_EQ(request.out.trimmed(), QStringLiteral("s \"42.5\""));

    const CommandResult items =
        runProgram(QStringLiteral("dbus-send"),
                   dbusSend(QStringLiteral("Items"), {QStringLiteral("string:DATA")}));
    EXPECT_EQ(items.exitCode, 0) << items.err.toStdString();
    EXPECT_TRUE(items.out.contains(QStringLiteral("string \"Value\""))); // own spelling
    EXPECT_TRUE(items.out.contains(QStringLiteral("string \"Handshake\"")));
}

TEST_F(ServerTest, ErrorsHaveTheProtocolNames)
{
    struct Case
    {
        QString method;
        QStringList arguments;
        // Empty for a call that must succeed.
        QString errorName;
    };
    // One byte over the limit of 65,535.
    const QString bigValue = QStringLiteral("string:") + QString(65536, QLatin1Char('x'));
    // The topic is looked up before the item, so "Nope" with the existing item "Value" still gives
    // NoTopic. Two integers match no method signature and get the standard bus error instead of
    // one from the protocol. Unadvise accepts unknown names, so a client can end a link without an
    // error even when there is nothing to end.
    const Case cases[] = {
        {QStringLiteral("Items"),
         {QStringLiteral("string:Nope")},
         QStringLiteral("org.orvant.dde.Error.NoTopic")},
        {QStringLiteral("Request"),
         {QStringLiteral("string:Nope"), QStringLiteral("string:Value")},
         QStringLiteral("org.orvant.dde.Error.NoTopic")},
        {QStringLiteral("Request"),
         {QStringLiteral("string:Data"), QStringLiteral("string:Nope")},
         QStringLiteral("org.orvant.dde.Error.NoItem")},
        {QStringLiteral("Advise"),
         {QStringLiteral("string:Data"), QStringLiteral("string:Nope")},
         QStringLiteral("org.orvant.dde.Error.NoItem")},
        {QStringLiteral("Poke"),
         {QStringLiteral("string:Data"), QStringLiteral("string:Locked"),
          QStringLiteral("string:1")},
         QStringLiteral("org.orvant.dde.Error.Refused")},
        {QStringLiteral("Poke"),
         {QStringLiteral("string:Data"), QStringLiteral("string:Value"), bigValue},
         QStringLiteral("org.orvant.dde.Error.Refused")},
        {QStringLiteral("Request"),
         {QStringLiteral("int32:1"), QStringLiteral("int32:2")},
         QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod")},
        {QStringLiteral("Unadvise"),
         {QStringLiteral("string:Nope"), QStringLiteral("string:Nope")},
         QString()},
    };
    for (const Case& c : cases) {
        const CommandResult result =
            runProgram(QStringLiteral("dbus-send"), dbusSend(c.method, c.arguments));
        if (c.errorName.isEmpty()) {
            EXPECT_EQ(result.exitCode, 0) << c.method.toStdString() << result.err.toStdString();
        } else {
            EXPECT_NE(result.exitCode, 0);
            // dbus-send writes the error name to its error stream, so the name itself is checked
            // and not merely a failed exit.
            EXPECT_TRUE(result.err.contains(c.errorName))
                << c.method.toStdString() << ": " << result.err.toStdString();
        }
    }
    // Neither the refused oversized poke nor another call in the table may have changed the stored
    // value.
    EXPECT_EQ(m_server.value(QStringLiteral("Data"), QStringLiteral("Value")),
              QStringLiteral("42.5"));
}

TEST_F(ServerTest, HandshakePokeIsAMessageNotAValue)
{
    QSignalSpy poked(&m_server, &DdeServer::poked);
    ChildProcess watcher;
    ASSERT_TRUE(watcher.start(QStringLiteral("orvant-dde"),
                              {QStringLiteral("advise"), kServerName, QStringLiteral("Data"),
                               QStringLiteral("Handshake"), QStringLiteral("Value")}));
    // The watcher must be listening before the poke; otherwise the missing Handshake line at the
    // end would prove nothing.
    ASSERT_FALSE(watcher.waitForLine(QStringLiteral("Value\t")).isEmpty());
    ASSERT_EQ(m_server.adviseCount(QStringLiteral("Data"), QStringLiteral("Handshake")), 1);

    const CommandResult poke = runProgram(
        QStringLiteral("orvant-dde"), {QStringLiteral("poke"), kServerName, QStringLiteral("Data"),
                                       QStringLiteral("handshake"), QStringLiteral("EXIT")});
    EXPECT_EQ(poke.exitCode, 0) << poke.err.toStdString();
    // The client exits after it has its reply, so the signal has already been emitted and needs no
    // further wait.
    ASSERT_EQ(poked.count(), 1);
    // The client wrote "handshake"; the signal carries the server's spelling.
    EXPECT_EQ(poked.first().at(1).toString(), QStringLiteral("Handshake"));
    EXPECT_EQ(poked.first().at(2).toString(), QStringLiteral("EXIT"));
    EXPECT_TRUE(m_server.value(QStringLiteral("Data"), QStringLiteral("Handshake")).isEmpty());

    // A later change arrives, and nothing of the EXIT came before it.
    m_server.setValue(QStringLiteral("Data"), QStringLiteral("Value"), QStringLiteral("after"));
    ASSERT_EQ(watcher.waitForLine(QStringLiteral("Value\tafter")), QStringLiteral("Value\tafter"));
    EXPECT_FALSE(watcher.allLines().contains(QStringLiteral("Handshake\tEXIT")));
}

TEST_F(ServerTest, AdvisesOfAClientEndWhenItLeaves)
{
    QSignalSpy counts(&m_server, &DdeServer::adviseCountChanged);
    ChildProcess client;
    ASSERT_TRUE(client.start(
        QStringLiteral("orvant-dde"),
        {QStringLiteral("advise"), kServerName, QStringLiteral("Data"), QStringLiteral("value")}));
    // The client prints the item as it was asked for, "value", while the server keeps "Value".
    ASSERT_EQ(client.waitForLine(QStringLiteral("value\t")), QStringLiteral("value\t42.5"));
    EXPECT_EQ(m_server.adviseCount(QStringLiteral("DATA"), QStringLiteral("VALUE")), 1);
    client.process().kill(); // no chance to unadvise
    // The bus reports the lost client some time after the kill, so the count has to be waited for.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return m_server.adviseCount(QStringLiteral("Data"), QStringLiteral("Value")) == 0; },
        kWaitMs));
    ASSERT_FALSE(counts.isEmpty());
    EXPECT_EQ(counts.last().at(1).toString(), QStringLiteral("Value"));
    EXPECT_EQ(counts.last().at(2).toInt(), 0);
}

TEST_F(ServerTest, TakenNameIsRefusedNotQueued)
{
    // A separate connection is needed, because the bus does not treat a name as taken when its
    // present owner asks for it again.
    QDBusConnection other =
        QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("second"));
    {
        // The block destroys this server before its connection is closed.
        DdeServer second(other);
        // Upper case maps to the same bus name, so this asks for the name that the first server
        // holds.
        EXPECT_FALSE(second.registerServer(kServerName.toUpper()));
        EXPECT_TRUE(second.lastError().contains(QStringLiteral("already in use")));
        EXPECT_FALSE(second.isRegistered());
        // A refused name must leave the object usable for another one.
        EXPECT_TRUE(second.registerServer(QStringLiteral("Another Server")));
    }
    QDBusConnection::disconnectFromBus(QStringLiteral("second"));
    const CommandResult request =
        runProgram(QStringLiteral("orvant-dde"), {QStringLiteral("request"), kServerName,
                                                  QStringLiteral("Data"), QStringLiteral("Value")});
    EXPECT_EQ(request.out, QStringLiteral("42.5\n")); // still served by the first
}

TEST_F(ServerTest, SetValueRefusesOversizedAndUnknownItems)
{
    EXPECT_FALSE(m_server.setValue(QStringLiteral("Data"), QStringLiteral("Value"),
                                   QString(65536, QLatin1Char('y'))));
    EXPECT_FALSE(
        m_server.setValue(QStringLiteral("Data"), QStringLiteral("Nope"), QStringLiteral("1")));
    // Exactly at the limit, and found although both names are in lower case.
    EXPECT_TRUE(m_server.setValue(QStringLiteral("data"), QStringLiteral("value"),
                                  QString(65535, QLatin1Char('y'))));
    // The stored length shows that the accepted value was kept whole and that the refused one did
    // not replace it.
    EXPECT_EQ(m_server.value(QStringLiteral("Data"), QStringLiteral("Value")).size(), 65535);
}

} // namespace
