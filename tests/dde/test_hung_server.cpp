// A server that owns its bus name but answers nothing (a stopped process): one call waits
// for it, every later call fails at once until it answers again or its name changes owner.
#include "dde/objects/link_hub.h"
#include "dde/widgets/linked_label.h"
#include "tests/dde/server_process.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

using namespace orvant::dde;
using orvant::test::ChildProcess;
using orvant::test::kWaitMs;

namespace {

// Initialised once for the whole process, so every test here starts its server under the same
// name. That is why TearDown waits for the old process to exit before the next SetUp claims the
// name again.
const QString kServer = orvant::test::uniqueName(QStringLiteral("Hung Test"));
const QString kTopic = kServer + QStringLiteral("|Data");
// Both time checks derive from this: the call that finds the server hung must take at least 900
// ms, a held call less than 500 ms, so the two cannot be mistaken for each other.
constexpr int kTimeoutMs = 1000;

class HungServerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(orvant::test::startTestServer(m_server, kServer, QStringLiteral("Data")));
        m_hub.setTimeoutMs(kTimeoutMs);
    }

    void TearDown() override
    {
        // A test that killed its server has nothing left to shut down here.
        if (m_server.process().state() == QProcess::NotRunning)
            return;
        // SIGCONT must come first: a stopped process cannot react to its input being closed, and
        // waitForExit would wait for something that cannot run.
        m_server.signal(SIGCONT);
        m_server.closeInput();
        m_server.waitForExit();
    }

    // Sets the address but not the mode, so the link stays closed and each test decides whether it
    // opens before or after hang().
    std::unique_ptr<LinkedLabel> label(const QString& item)
    {
        auto control = std::make_unique<LinkedLabel>(m_hub);
        control->setLinkTopic(kTopic);
        control->setLinkItem(item);
        return control;
    }

    // Stops the server and lets one call find out that it does not answer.
    void hang()
    {
        // Stopping, unlike killing, keeps the process and its bus connection alive, so the name
        // keeps its owner and calls get silence rather than an error.
        m_server.signal(SIGSTOP);
        QString value;
        QElapsedTimer clock;
        clock.start();
        ASSERT_EQ(m_hub.request(kTopic, QStringLiteral("Value"), &value).number, ErrTimeout);
        ASSERT_GE(clock.elapsed(), kTimeoutMs - 100);
    }

    LinkHub m_hub;
    ChildProcess m_server;
};

TEST_F(HungServerTest, EveryCallPathFailsAtOnceOnceTheServerTimedOut)
{
    auto hot = label(QStringLiteral("Other"));
    auto manual = label(QStringLiteral("Value"));
    struct Case
    {
        const char* path;
        std::function<DdeError()> call;
    };
    QString text;
    QStringList names;
    // The lambdas only run in the loop below, after hang(); building the table calls nothing.
    // Several of them ask for something other than the item that timed out, and Topics names no
    // topic at all, which shows that the hold covers the whole server.
    const Case cases[] = {
        {"Advise of a hot link", [&] { return hot->setLinkMode(LinkAutomatic); }},
        {"conversation of a manual link", [&] { return manual->setLinkMode(LinkManual); }},
        {"Request", [&] { return m_hub.request(kTopic, QStringLiteral("Value"), &text); }},
        {"Poke",
         [&] { return m_hub.poke(kTopic, QStringLiteral("Handshake"), QStringLiteral("EXIT")); }},
        {"Items", [&] { return m_hub.items(kTopic, &names); }},
        {"Topics", [&] { return m_hub.topics(kServer, &names); }},
    };
    hang();
    for (const Case& c : cases) {
        QElapsedTimer clock;
        clock.start();
        const DdeError error = c.call();
        EXPECT_EQ(error.number, ErrTimeout) << c.path;
        EXPECT_EQ(error.description, errorDescription(ErrTimeout)) << c.path;
        EXPECT_LT(clock.elapsed(), kTimeoutMs / 2) << c.path;
    }
    // A refused opening must leave nothing behind: the mode stays at none and no advise is counted
    // for the item.
    EXPECT_EQ(hot->linkMode(), LinkNone);
    EXPECT_EQ(manual->linkMode(), LinkNone);
    EXPECT_EQ(m_hub.adviseCount(kTopic, QStringLiteral("Other")), 0);
}

TEST_F(HungServerTest, PokeOfAnOpenLinkIsHeldToo)
{
    auto handshake = label(QStringLiteral("Handshake"));
    // Opened while the server still answers, so the poke below goes through an established link
    // and not through a new one.
    ASSERT_TRUE(handshake->setLinkMode(LinkAutomatic).ok());
    hang();
    // As at shutdown: manual, then the poke of EXIT.
    ASSERT_TRUE(handshake->setLinkMode(LinkManual).ok());
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(handshake->link().poke(QStringLiteral("EXIT")).number, ErrTimeout);
    EXPECT_LT(clock.elapsed(), kTimeoutMs / 2);
}

TEST_F(HungServerTest, ASecondLinkOnAnAdvisedItemNeedsNoCall)
{
    auto first = label(QStringLiteral("Value"));
    ASSERT_TRUE(first->setLinkMode(LinkAutomatic).ok());
    // By now the first link has the item advised and its value delivered. The second can only get
    // "initial" from what the hub already holds, since the server is stopped.
    hang();
    auto second = label(QStringLiteral("Value"));
    QElapsedTimer clock;
    clock.start();
    EXPECT_TRUE(second->setLinkMode(LinkAutomatic).ok());
    EXPECT_LT(clock.elapsed(), kTimeoutMs / 2);
    EXPECT_EQ(second->text(), QStringLiteral("initial"));
    // The count is per link, so the shared advise counts 2.
    EXPECT_EQ(m_hub.adviseCount(kTopic, QStringLiteral("Value")), 2);
}

TEST_F(HungServerTest, AnsweringAgainEndsTheHold)
{
    QSignalSpy answering(&m_hub, &LinkHub::serverAppeared);
    hang();
    QString value;
    // Still inside the hold; this failed call must not stop the hub from noticing the recovery.
    EXPECT_EQ(m_hub.request(kTopic, QStringLiteral("Value"), &value).number, ErrTimeout);
    m_server.signal(SIGCONT);
    // No call is made after SIGCONT, so the hub has to announce the return by itself. qWaitFor
    // runs the event loop that delivers it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !answering.isEmpty(); }, kWaitMs));
    EXPECT_EQ(answering.first().at(0).toString(), kServer);
    ASSERT_TRUE(m_hub.request(kTopic, QStringLiteral("Value"), &value).ok());
    EXPECT_EQ(value, QStringLiteral("initial"));
    auto hot = label(QStringLiteral("Value"));
    EXPECT_TRUE(hot->setLinkMode(LinkAutomatic).ok());
    EXPECT_EQ(hot->text(), QStringLiteral("initial"));
}

TEST_F(HungServerTest, ANewOwnerOfTheNameEndsTheHold)
{
    QSignalSpy appeared(&m_hub, &LinkHub::serverAppeared);
    hang();
    // SIGKILL also ends a stopped process. Its exit is awaited so that the name is free before the
    // second server asks for it.
    m_server.process().kill();
    ASSERT_TRUE(m_server.waitForExit());
    ChildProcess restarted;
    ASSERT_TRUE(orvant::test::startTestServer(restarted, kServer, QStringLiteral("Data")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !appeared.isEmpty(); }, kWaitMs));
    QString value;
    EXPECT_TRUE(m_hub.request(kTopic, QStringLiteral("Value"), &value).ok());
    EXPECT_EQ(value, QStringLiteral("initial"));
    // TearDown looks only at m_server, which has already exited, so this second process is ended
    // here.
    restarted.closeInput();
    restarted.waitForExit();
}

} // namespace
