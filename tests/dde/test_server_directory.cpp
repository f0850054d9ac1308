// The lister behind the connection dialog's completion lists: names read back from bus
// names, bounded lists, and answers that never wait on a server.
#include "dde/objects/link_hub.h"
#include "dde/objects/server_directory.h"
#include "dde/transport/protocol.h"
#include "tests/dde/server_process.h"

#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <csignal>
#include <gtest/gtest.h>

namespace orvant::dde {
namespace {

using test::ChildProcess;
using test::kWaitMs;

TEST(ServerDirectoryNames, ServerNameFromBusName)
{
    // An escape is an underscore and two hex digits: in my_20srv_2d2, _20 is a space and _2d a
    // hyphen, while the final 2 stands for itself. ASCII letters come back in upper case. Whatever
    // the encoder could not have produced gives an empty name, so foreign bus names never show up
    // as servers.
    const std::pair<const char*, const char*> cases[] = {
        {"org.orvant.dde.qdsv", "QDSV"},
        {"org.orvant.dde.my_20srv_2d2", "MY SRV-2"},
        {"org.orvant.dde._31a", "1A"},
        {"org.orvant.dde.m_c3_bcller", "M\xc3\xbcLLER"}, // non-ASCII letters keep their case
        {"org.orvant.dde.", ""},
        {"org.orvant.dde.bad_zz", ""},  // not an escape
        {"org.orvant.dde.short_4", ""}, // escape cut off
        {"org.orvant.dde.1a", ""},      // a leading digit is always escaped
        {"org.orvant.dde._41", ""},     // "A" is never escaped: not a label we make
        {"org.orvant.dde.x_ff", ""},    // not UTF-8
        {"org.freedesktop.DBus", ""},
        {":1.42", ""},
    };
    for (const auto& [busName, server] : cases)
        EXPECT_EQ(ServerDirectory::serverNameFromBusName(QString::fromUtf8(busName)),
                  QString::fromUtf8(server))
            << busName;
}

TEST(ServerDirectoryNames, EveryNameRoundTrips)
{
    // The names are in upper case because that is how they are read back. X_Y shows that the
    // underscore is escaped as well; left alone, "_y" would be read as a broken escape.
    for (const char* name : {"QDSV", "MY SRV-2", "1A", "A|B", "X_Y"}) {
        const QString server = QString::fromUtf8(name);
        EXPECT_EQ(ServerDirectory::serverNameFromBusName(busNameForServer(server)), server) << name;
    }
}

TEST(ServerDirectoryNames, ListsAreBounded)
{
    // Five names shrink to two: the empty one and the one a character too long are dropped, "A"
    // and "a" count as the same name, and the rest is sorted.
    QStringList names{QStringLiteral("b"), QString(), QStringLiteral("A"), QStringLiteral("a"),
                      QString(ServerDirectory::kMaxNameLength + 1, QLatin1Char('x'))};
    EXPECT_EQ(ServerDirectory::boundedNames(names), (QStringList{"A", "b"}));
    QStringList many;
    // All these names differ, so only the limit on the number of entries can shorten the list.
    for (int i = 0; i < ServerDirectory::kMaxListed + 50; ++i)
        many.append(QStringLiteral("I%1").arg(i));
    EXPECT_EQ(ServerDirectory::boundedNames(many).size(), ServerDirectory::kMaxListed);
}

class ServerDirectoryTest : public ::testing::Test
{
protected:
    // Must be declared before m_directory, which is built from this hub's connection; members are
    // initialised in the order of declaration.
    LinkHub m_hub;
    ServerDirectory m_directory{m_hub.connection(), 500};
};

TEST_F(ServerDirectoryTest, ListsRunningServersTopicsAndItems)
{
    // The process id keeps test runs that share a bus from claiming the same name.
    const QString name = QStringLiteral("Dir%1").arg(QCoreApplication::applicationPid());
    ChildProcess server;
    ASSERT_TRUE(test::startServe(server, name, QStringLiteral("Line1"),
                                 {QStringLiteral("Temp=20"), QStringLiteral("Level=3")}));

    QSignalSpy servers(&m_directory, &ServerDirectory::serversListed);
    m_directory.listServers();
    ASSERT_TRUE(servers.wait(kWaitMs));
    // The name is read back from the bus name and so arrives in upper case. The check is
    // `contains` because other servers may be on the bus too.
    EXPECT_TRUE(servers.at(0).at(0).toStringList().contains(name.toUpper()));

    QSignalSpy topics(&m_directory, &ServerDirectory::topicsListed);
    // Asked in lower case, the server is still found, and the signal repeats the caller's spelling
    // so that the answer can be matched to the question. The topic itself keeps the spelling it
    // was served under.
    m_directory.listTopics(name.toLower());
    ASSERT_TRUE(topics.wait(kWaitMs));
    EXPECT_EQ(topics.at(0).at(0).toString(), name.toLower()) << "answers name the question";
    EXPECT_EQ(topics.at(0).at(1).toStringList(), QStringList{QStringLiteral("Line1")});

    QSignalSpy items(&m_directory, &ServerDirectory::itemsListed);
    m_directory.listItems(name, QStringLiteral("LINE1"));
    ASSERT_TRUE(items.wait(kWaitMs));
    // Sorted by name, not in the order in which the server was given its items.
    EXPECT_EQ(items.at(0).at(2).toStringList(), (QStringList{"Level", "Temp"}));
}

TEST_F(ServerDirectoryTest, MissingServerOrTopicGivesEmptyLists)
{
    QSignalSpy topics(&m_directory, &ServerDirectory::topicsListed);
    QSignalSpy items(&m_directory, &ServerDirectory::itemsListed);
    m_directory.listTopics(
        QStringLiteral("NoSuchServer%1").arg(QCoreApplication::applicationPid()));
    // An empty server name is answered as well, through the same signal, so a caller never waits
    // in vain. Two answers are due, hence the wait for a count rather than for a single signal.
    m_directory.listTopics(QString());
    ASSERT_TRUE(QTest::qWaitFor([&] { return topics.size() == 2; }, kWaitMs));
    EXPECT_TRUE(topics.at(0).at(1).toStringList().isEmpty());
    EXPECT_TRUE(topics.at(1).at(1).toStringList().isEmpty());

    const QString name = QStringLiteral("DirTopic%1").arg(QCoreApplication::applicationPid());
    ChildProcess server;
    ASSERT_TRUE(
        test::startServe(server, name, QStringLiteral("Line1"), {QStringLiteral("Temp=20")}));
    // Here the server exists and only the topic does not, which must also end in an empty list and
    // not in silence.
    m_directory.listItems(name, QStringLiteral("NoTopic"));
    ASSERT_TRUE(items.wait(kWaitMs));
    EXPECT_TRUE(items.at(0).at(2).toStringList().isEmpty());
}

// A stopped server holds its name but never answers: the answer comes after the time-out
// and the event loop runs meanwhile.
TEST_F(ServerDirectoryTest, HungServerNeverBlocks)
{
    const QString name = QStringLiteral("DirHung%1").arg(QCoreApplication::applicationPid());
    ChildProcess server;
    ASSERT_TRUE(
        test::startServe(server, name, QStringLiteral("Line1"), {QStringLiteral("Temp=20")}));
    server.signal(SIGSTOP);
    QSignalSpy topics(&m_directory, &ServerDirectory::topicsListed);
    bool loopRan = false;
    // A zero timer fires once the event loop runs, which is inside topics.wait() below. It notes
    // true only if no answer has come by then; had listTopics waited for the server and answered
    // within the call, the flag would stay false.
    QTimer::singleShot(0, [&] { loopRan = topics.isEmpty(); });
    m_directory.listTopics(name);
    EXPECT_TRUE(topics.isEmpty()) << "no answer inside the call";
    ASSERT_TRUE(topics.wait(kWaitMs));
    EXPECT_TRUE(loopRan) << "other events ran before the answer";
    EXPECT_TRUE(topics.at(0).at(1).toStringList().isEmpty());
    // Let the process run again so that it can react to being shut down when `server` goes out of
    // scope.
    server.signal(SIGCONT);
}

} // namespace
} // namespace orvant::dde
