// Linked controls against a server in another process (dde_test_server) on the
// private session bus of the test run.
#include "dde/objects/link_hub.h"
#include "dde/transport/protocol.h"
#include "dde/widgets/linked_label.h"
#include "dde/widgets/linked_text_box.h"
#include "tests/dde/server_process.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>
#include <memory>

using namespace orvant::dde;
using orvant::test::ChildProcess;
using orvant::test::kWaitMs;

namespace {

// The tests open links from controls through a hub to a separate server process, steer that server
// with text commands such as "set Value 7", and check both ends: the control's text, mode and
// signals, and the lines the server prints. Opening a link answers within the call, so its result
// is checked straight away. Later changes come back over the bus, so the tests wait for them with
// a running event loop. Topic and item have to be set before the mode, because setting the mode is
// what opens the link.
const QString kServer = orvant::test::uniqueName(QStringLiteral("Link Test"));
// The part before the bar names the server and the part after it the topic, so this must use the
// same two names that SetUp gives the server.
const QString kTopic = kServer + QStringLiteral("|Data");

// GoogleTest builds a new fixture for each test, so the hub has no links and the server its
// starting values ("initial", "other") when a test begins.
class LinkTest : public ::testing::Test
{
protected:
    // A failed ASSERT here makes GoogleTest skip the test body, so no test runs against a server
    // that did not start.
    void SetUp() override
    {
        ASSERT_TRUE(QDBusConnection::sessionBus().isConnected()) << "run under dbus-run-session";
        ASSERT_TRUE(orvant::test::startTestServer(m_server, kServer, QStringLiteral("Data")));
    }

    // Leaves the link closed, so that a test can attach its spies first and open the link itself.
    // Tests that pass a window declare it before the label. The label is then destroyed first; a
    // Qt parent destroyed earlier would delete the child that the unique_ptr still owns.
    std::unique_ptr<LinkedLabel> label(const QString& item, QWidget* window = nullptr,
                                       const QString& topic = kTopic)
    {
        auto control = std::make_unique<LinkedLabel>(m_hub, window);
        control->setLinkTopic(topic);
        control->setLinkItem(item);
        return control;
    }

    // Does not wait for the new value to reach a control; callers follow it with qWaitFor. The
    // two-argument arg() fills both places in one pass, so a "%1" inside the item would not be
    // replaced by the value.
    void setOnServer(const QString& item, const QString& value)
    {
        m_server.write(QStringLiteral("set %1 %2").arg(item, value));
    }

    // Declared before m_server, so it is destroyed after it: the hub still exists while the child
    // process object is torn down.
    LinkHub m_hub;
    ChildProcess m_server;
};

TEST_F(LinkTest, HotLinkHasCurrentValueAtOnceAndFollowsChanges)
{
    auto value = label(QStringLiteral("Value"));
    // Attached before the link opens, so that the initial value is counted too.
    QSignalSpy changed(value.get(), &LinkedLabel::changed);
    ASSERT_TRUE(value->setLinkMode(LinkAutomatic).ok());
    // No wait comes before this check: the first value must be in place when setLinkMode returns.
    EXPECT_EQ(value->text(), QStringLiteral("initial"));
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(value->linkMode(), LinkAutomatic);

    setOnServer(QStringLiteral("Value"), QStringLiteral("12.5"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return value->text() == QLatin1String("12.5"); }, kWaitMs));
    EXPECT_EQ(changed.count(), 2);
    EXPECT_TRUE(value->setLinkMode(LinkAutomatic).ok()); // 1 -> 1 changes nothing
    // Setting the same mode again must not subscribe the control a second time, or closing it once
    // would leave a count behind.
    EXPECT_EQ(m_hub.adviseCount(kTopic, QStringLiteral("Value")), 1);
}

TEST_F(LinkTest, NamesMatchWithoutRegardToCase)
{
    // Server, topic and item are each spelled differently from the server's own "Data" and
    // "Value", in lower, upper and mixed case.
    const QString spellings[][2] = {
        {kServer.toLower() + QStringLiteral("|data"), QStringLiteral("value")},
        {kServer.toUpper() + QStringLiteral("|DATA"), QStringLiteral("VALUE")},
        {kServer + QStringLiteral("|dAtA"), QStringLiteral("vAlUe")},
    };
    for (const auto& spelling : spellings) {
        auto value = label(spelling[1], nullptr, spelling[0]);
        const DdeError error = value->setLinkMode(LinkAutomatic);
        EXPECT_TRUE(error.ok()) << spelling[0].toStdString() << " " << error.number;
        EXPECT_EQ(value->text(), QStringLiteral("initial"));
        EXPECT_EQ(value->linkTopic(), spelling[0]); // reads back as set
        EXPECT_EQ(value->linkItem(), spelling[1]);
    }
}

TEST_F(LinkTest, ControlsOnOneItemShareOneAdvise)
{
    // Two windows and two spellings of the item: neither may lead to a second Advise for the same
    // data.
    QWidget mainWindow, dialog;
    auto first = label(QStringLiteral("Value"), &mainWindow);
    auto second = label(QStringLiteral("VALUE"), &dialog);
    ASSERT_TRUE(first->setLinkMode(LinkAutomatic).ok());
    // The server prints its own count in its own spelling, so this shows what reached it, not what
    // the hub believes.
    ASSERT_EQ(m_server.waitForLine(QStringLiteral("advise Value")),
              QStringLiteral("advise Value 1"));
    // The value moves on before the second control joins. If that control showed "initial", it
    // would have been given a stale value.
    setOnServer(QStringLiteral("Value"), QStringLiteral("7"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return first->text() == QLatin1String("7"); }, kWaitMs));

    ASSERT_TRUE(second->setLinkMode(LinkAutomatic).ok());
    EXPECT_EQ(second->text(), QStringLiteral("7")); // the shared link's latest value
    // The hub counts controls, so it says 2 here, while the server still has a count of 1.
    EXPECT_EQ(m_hub.adviseCount(kTopic, QStringLiteral("Value")), 2);

    setOnServer(QStringLiteral("Value"), QStringLiteral("8"));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return first->text() == QLatin1String("8") && second->text() == "8"; }, kWaitMs));

    // The first control leaves while the second still needs the item, so no Unadvise may go out
    // yet; the "9" that follows proves that the server still sends.
    ASSERT_TRUE(first->setLinkMode(LinkNone).ok());
    setOnServer(QStringLiteral("Value"), QStringLiteral("9"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return second->text() == QLatin1String("9"); }, kWaitMs));
    EXPECT_EQ(first->text(), QStringLiteral("8")); // mode none keeps the text

    ASSERT_TRUE(second->setLinkMode(LinkNone).ok());
    // The earlier wait has already taken "advise Value 1", so the same prefix now gives the next
    // such line.
    EXPECT_EQ(m_server.waitForLine(QStringLiteral("advise Value")),
              QStringLiteral("advise Value 0"));
    // Exactly one Advise went out for both controls: no other count was reported.
    const QStringList lines = m_server.allLines().filter(QStringLiteral("advise Value"));
    EXPECT_EQ(lines,
              (QStringList{QStringLiteral("advise Value 1"), QStringLiteral("advise Value 0")}));
}

TEST_F(LinkTest, PokeIsAcceptedOrRefused)
{
    struct Case
    {
        QString item;
        // 0 stands for success; any other number is the expected error.
        int number;
    };
    // "other" differs in case from the server's "Other", and the final check expects the server's
    // spelling in its report.
    const Case cases[] = {
        {QStringLiteral("Value"), 0},    {QStringLiteral("other"), 0},
        {QStringLiteral("Locked"), 285},                                   // read-only: Refused
        {QStringLiteral("Busy"), 288},   {QStringLiteral("Missing"), 285}, // NoItem
    };
    LinkedTextBox box(m_hub);
    box.setLinkTopic(kTopic);
    for (const Case& c : cases) {
        box.setLinkItem(c.item);
        // A manual link opens even for "Missing": the item is not checked until the poke, which
        // then gives 285. An automatic link to the same item fails on opening.
        ASSERT_TRUE(box.setLinkMode(LinkManual).ok()) << c.item.toStdString();
        box.setText(QStringLiteral("poked %1").arg(c.item));
        const DdeError error = box.linkPoke();
        EXPECT_EQ(error.number, c.number) << c.item.toStdString();
        if (c.number)
            EXPECT_EQ(error.description, errorDescription(c.number));
        else
            EXPECT_FALSE(m_server.waitForLine(QStringLiteral("poke ")).isEmpty());
        ASSERT_TRUE(box.setLinkMode(LinkNone).ok());
    }
    // The item "Value" gives the text "poked Value", which the server reports behind "poke" and
    // the item name.
    EXPECT_TRUE(m_server.allLines().contains(QStringLiteral("poke Value poked Value")));
    EXPECT_TRUE(m_server.allLines().contains(QStringLiteral("poke Other poked other")));
}

// A server that ends while it handles a write leaves the call unanswered. The bus says
// "no reply", as it does when a time-out runs out, but the server did not hang: it went away.
TEST_F(LinkTest, ServerLeavingDuringAWriteIsReportedAsGoneNotAsATimeOut)
{
    // A long time-out separates the two outcomes: a call that waited it out would take twice the
    // time allowed below.
    m_hub.setTimeoutMs(kWaitMs);
    QElapsedTimer clock;
    clock.start();
    // Goes straight to the hub, so the result does not depend on a control or an open link.
    const DdeError error = m_hub.poke(kTopic, QStringLiteral("Quit"), QStringLiteral("1"));
    EXPECT_LT(clock.elapsed(), kWaitMs / 2) << "no time-out was waited for";
    EXPECT_EQ(error.number, 282);
    // Shares number 282 with the standard text but has a description of its own, so the number
    // alone cannot tell the two apart.
    EXPECT_EQ(error.description, serverWentAway().description);
    EXPECT_TRUE(error.description.contains(QLatin1String("went away")));
    // The process must be gone before the next poke, which expects to find no server under the
    // name.
    ASSERT_TRUE(m_server.waitForExit());

    // Not held as a server that does not answer: the next call says it is not there.
    const DdeError next = m_hub.poke(kTopic, QStringLiteral("Value"), QStringLiteral("2"));
    EXPECT_EQ(next.number, 282);
    EXPECT_EQ(next.description, errorDescription(282));
}

TEST_F(LinkTest, TextBoxReportsTypingAndLinkChanges)
{
    QWidget window;
    LinkedTextBox box(m_hub, &window);
    QSignalSpy changed(&box, &LinkedTextBox::changed);
    box.setLinkTopic(kTopic);
    box.setLinkItem(QStringLiteral("Other"));
    ASSERT_TRUE(box.setLinkMode(LinkAutomatic).ok());
    EXPECT_EQ(box.text(), QStringLiteral("other"));
    QTest::keyClicks(&box, QStringLiteral("!"));
    // One signal for the value that came with the link and one for the typed character.
    EXPECT_EQ(changed.count(), 2);
    setOnServer(QStringLiteral("Other"), QStringLiteral("from server"));
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return box.text() == QLatin1String("from server"); }, kWaitMs));
    EXPECT_EQ(changed.count(), 3);
}

TEST_F(LinkTest, OpeningFailuresGiveTableNumbersAndLeaveModeNone)
{
    struct Case
    {
        QString topic;
        QString item;
        int mode;
        int number;
    };
    // The topics without a bar and the empty topic fail like an absent server. The two manual rows
    // show that a manual link still needs an existing server and topic, though it does not check
    // the item.
    const Case cases[] = {
        {QStringLiteral("Nobody|Data"), QStringLiteral("Value"), LinkAutomatic, 282},
        {kServer + QStringLiteral("|Nothing"), QStringLiteral("Value"), LinkAutomatic, 282},
        {kTopic, QStringLiteral("Missing"), LinkAutomatic, 285},
        {kServer, QStringLiteral("Value"), LinkAutomatic, 282},
        {QString(), QStringLiteral("Value"), LinkAutomatic, 282},
        {QStringLiteral("Nobody|Data"), QStringLiteral("Value"), LinkManual, 282},
        {kServer + QStringLiteral("|Nothing"), QStringLiteral("Value"), LinkManual, 282},
    };
    for (const Case& c : cases) {
        auto control = label(c.item, nullptr, c.topic);
        // A known text shows whether a failed opening clears or replaces what the control
        // displayed.
        control->setText(QStringLiteral("before"));
        const DdeError error = control->setLinkMode(c.mode);
        EXPECT_EQ(error.number, c.number) << c.topic.toStdString() << " " << c.item.toStdString();
        EXPECT_EQ(error.description, errorDescription(c.number));
        EXPECT_EQ(control->linkMode(), LinkNone);
        EXPECT_EQ(control->text(), QStringLiteral("before"));
    }
}

TEST_F(LinkTest, HungServerCostsAtMostTheTimeOut)
{
    auto value = label(QStringLiteral("Value"));
    m_hub.setTimeoutMs(1000);
    // A stopped process keeps its bus connection and its name, so the call is delivered but not
    // answered. That gives 286; a killed server would give 282.
    m_server.signal(SIGSTOP);
    QElapsedTimer clock;
    clock.start();
    const DdeError error = value->setLinkMode(LinkAutomatic);
    const qint64 elapsed = clock.elapsed();
    // Resumed before the checks, so the server can run again whatever they find.
    m_server.signal(SIGCONT);
    EXPECT_EQ(error.number, 286);
    EXPECT_EQ(error.description, errorDescription(286));
    EXPECT_EQ(value->linkMode(), LinkNone);
    // Slightly under the 1000 ms set above, to allow for timer tolerance while still proving that
    // the call waited.
    EXPECT_GE(elapsed, 900);
    EXPECT_LT(elapsed, 6000); // generous: a behaviour check on a loaded machine
    // Held as not answering until it answers again, which it does once it runs.
    m_hub.setTimeoutMs(kWaitMs);
    // The predicate itself tries to open the link on each poll. A failed try leaves the mode at
    // none, so the next one starts afresh.
    EXPECT_TRUE(QTest::qWaitFor([&] { return value->setLinkMode(LinkAutomatic).ok(); }, kWaitMs));
}

TEST_F(LinkTest, ServerLeavingClosesLinksOncePerWindowAndTheyReopen)
{
    QWidget mainWindow, dialog;
    auto a1 = label(QStringLiteral("Value"), &mainWindow);
    auto a2 = label(QStringLiteral("Other"), &mainWindow);
    auto a3 = label(QStringLiteral("Handshake"), &mainWindow);
    auto b1 = label(QStringLiteral("Value"), &dialog);
    // Three links belong to mainWindow and one to dialog, so a count per window (2) differs from a
    // count per link (4).
    for (auto* control : {a1.get(), a2.get(), a3.get(), b1.get()})
        ASSERT_TRUE(control->setLinkMode(LinkAutomatic).ok());
    QSignalSpy closed(&m_hub, &LinkHub::linksClosed);
    QSignalSpy appeared(&m_hub, &LinkHub::serverAppeared);

    // The process gets no chance to say goodbye; the hub has to learn of its end from the bus.
    m_server.process().kill();
    ASSERT_TRUE(closed.wait(kWaitMs));
    QTest::qWait(200); // a second emission would come from the same event
    ASSERT_EQ(closed.count(), 2);
    QSet<QObject*> owners;
    for (const QList<QVariant>& call : closed) {
        owners.insert(call.at(0).value<QObject*>());
        EXPECT_EQ(call.at(1).toString(), kServer);
    }
    EXPECT_EQ(owners, (QSet<QObject*>{&mainWindow, &dialog}));
    for (auto* control : {a1.get(), a2.get(), a3.get(), b1.get()})
        EXPECT_EQ(control->linkMode(), LinkNone);
    EXPECT_EQ(a1->text(), QStringLiteral("initial"));
    // With nobody under the name, reopening fails at once with 282, and the control can be opened
    // again later.
    EXPECT_EQ(a1->setLinkMode(LinkAutomatic).number, 282);

    // The old process has to be gone before a new one takes the same name.
    m_server.waitForExit();
    ChildProcess restarted;
    ASSERT_TRUE(orvant::test::startTestServer(restarted, kServer, QStringLiteral("Data")));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !appeared.isEmpty(); }, kWaitMs));
    EXPECT_EQ(appeared.first().at(0).toString(), kServer);
    // The return of the server is only announced; the test opens the links again itself.
    ASSERT_TRUE(a1->setLinkMode(LinkAutomatic).ok());
    ASSERT_TRUE(b1->setLinkMode(LinkAutomatic).ok());
    // Written to the new process directly, because setOnServer writes to m_server, which has
    // ended.
    restarted.write(QStringLiteral("set Value again"));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return a1->text() == QLatin1String("again") && b1->text() == "again"; }, kWaitMs));
}

TEST_F(LinkTest, OversizedValueIsALinkErrorAndKeepsTheText)
{
    QWidget window;
    auto value = label(QStringLiteral("Value"), &window);
    ASSERT_TRUE(value->setLinkMode(LinkAutomatic).ok());
    // Both spies start after the link is open, so the initial value is not among the changes
    // counted below.
    QSignalSpy errors(value.get(), &LinkedLabel::linkError);
    QSignalSpy changed(value.get(), &LinkedLabel::changed);
    // One more than the limit of 65,535.
    m_server.write(QStringLiteral("big Value 65536"));
    ASSERT_TRUE(errors.wait(kWaitMs));
    EXPECT_EQ(errors.first().at(0).toInt(), 290);
    EXPECT_EQ(value->text(), QStringLiteral("initial"));
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(value->linkMode(), LinkAutomatic); // the link stays
    setOnServer(QStringLiteral("Value"), QStringLiteral("small"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return value->text() == QLatin1String("small"); }, kWaitMs));
}

TEST_F(LinkTest, ChangedFromAnotherSenderIsIgnored)
{
    auto value = label(QStringLiteral("Value"));
    ASSERT_TRUE(value->setLinkMode(LinkAutomatic).ok());
    QSignalSpy changed(value.get(), &LinkedLabel::changed);
    {
        // A second connection of this process has a unique bus name of its own, so its signals
        // carry a different sender from the server's.
        QDBusConnection intruder =
            QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("intruder"));
        // Path, interface, signal name and arguments match a real change of "Value"; the sender is
        // the difference under test.
        QDBusMessage forged = QDBusMessage::createTargetedSignal(
            QDBusConnection::sessionBus().baseService(), QLatin1String(kObjectPath),
            QLatin1String(kInterface), QLatin1String(kChangedSignal));
        forged << QStringLiteral("Data") << QStringLiteral("Value") << QStringLiteral("forged");
        ASSERT_TRUE(intruder.send(forged));
        // A round trip on the same connection: the forged signal is routed before this returns.
        intruder.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.DBus"));
    }
    QDBusConnection::disconnectFromBus(QStringLiteral("intruder"));
    // Sent after the forged signal has been routed, so once "genuine" shows, the forged one has
    // already arrived. A count of 1 then means it was dropped, not that it was late.
    setOnServer(QStringLiteral("Value"), QStringLiteral("genuine"));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return value->text() == QLatin1String("genuine"); }, kWaitMs));
    EXPECT_EQ(changed.count(), 1);
}

TEST_F(LinkTest, ChangingTheItemOfAnOpenLinkEndsIt)
{
    auto value = label(QStringLiteral("Value"));
    ASSERT_TRUE(value->setLinkMode(LinkAutomatic).ok());
    value->setLinkItem(QStringLiteral("Other"));
    EXPECT_EQ(value->linkMode(), LinkNone);
    EXPECT_EQ(value->text(), QStringLiteral("initial"));
    // The full line with its 0 is awaited, so the earlier "advise Value 1" does not match.
    EXPECT_EQ(m_server.waitForLine(QStringLiteral("advise Value 0")),
              QStringLiteral("advise Value 0"));
}

} // namespace
