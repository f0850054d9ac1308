// orvant-dde mqtt end to end: a real broker, the bridge and its clients each in a process
// of their own, on the private bus of the test run.
#include "dde/objects/dde_link.h"
#include "dde/objects/link_hub.h"
#include "tests/dde/server_process.h"
#include "tests/tools/mqtt_broker.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

using orvant::test::ChildProcess;
using orvant::test::CommandResult;
using orvant::test::kWaitMs;
using orvant::test::MqttBroker;

namespace {

// Runs orvant-dde mqtt as a child process against a mosquitto broker and watches it from both
// sides: DDE through other orvant-dde commands or a DdeLink in the test itself, MQTT through the
// mosquitto clients. In the fixture tests SetUp() starts the broker, the test publishes what must
// be there beforehand, and startBridge() returns once the server name is up. That order matters,
// because a retained message that waits for the bridge is treated differently from one that
// arrives while it runs. The tests after the fixture set up brokers of their own for start
// failures, login and TLS.
const QString kServer = orvant::test::uniqueName(QStringLiteral("Mqtt Plant"));
const QString kTopic = QStringLiteral("LINE1");

// For commands that end by themselves, such as request, poke and items. An advise keeps running
// and is started as a ChildProcess instead.
CommandResult tool(const QStringList& arguments)
{
    return orvant::test::runProgram(QStringLiteral("orvant-dde"), arguments);
}

// The members are destroyed in reverse order, so the hub and the bridge go before the broker. With
// m_broker declared later, the bridge would see its broker vanish at the end of a test.
class MqttBridgeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Each case has its own prefix, so retained values of one never reach another.
        m_prefix = QStringLiteral("plant/%1")
                       .arg(QString::fromLatin1(
                           ::testing::UnitTest::GetInstance()->current_test_info()->name()));
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs without a
        // broker.
        ASSERT_TRUE(m_broker.start()) << "mosquitto did not start";
    }

    // Not part of SetUp, because several tests must publish retained values first. An ASSERT that
    // fails in here leaves this helper only; the calling test goes on.
    void startBridge()
    {
        ASSERT_TRUE(m_bridge.start(QStringLiteral("orvant-dde"),
                                   {QStringLiteral("mqtt"), QStringLiteral("--broker"),
                                    m_broker.address(), QStringLiteral("--qos"),
                                    QStringLiteral("1"), kServer, kTopic, m_prefix}));
        // The tests request values straight after this, so they count on the retained messages
        // being in by the time the name appears.
        ASSERT_TRUE(waitForServer(true)) << m_bridge.readStderr().toStdString();
    }

    // With false it waits for the name to disappear, which is how the loss of the broker is seen
    // from the DDE side.
    bool waitForServer(bool running) { return orvant::test::waitForServer(kServer, running); }

    // The item becomes the part of the topic after the prefix and may hold slashes itself:
    // Area/Flow goes to PREFIX/Area/Flow. QoS 1 has the broker acknowledge the message, but that
    // says nothing about when the bridge has taken it, so tests wait for the effect.
    bool publish(const QString& item, const QString& value, bool retained = false)
    {
        QStringList arguments = {QStringLiteral("-q"), QStringLiteral("1"),
                                 QStringLiteral("-t"), m_prefix + QLatin1Char('/') + item,
                                 QStringLiteral("-m"), value};
        if (retained)
            arguments << QStringLiteral("-r");
        return m_broker.publish(arguments);
    }

    // Puts a failure into the returned text, so it cannot be mistaken for an empty item. A value
    // comes with the newline the tool prints, so an item without a value gives "\n".
    QString request(const QString& item)
    {
        const CommandResult result = tool({QStringLiteral("request"), kServer, kTopic, item});
        return result.exitCode == 0 ? result.out : QStringLiteral("error: ") + result.err;
    }

    MqttBroker m_broker;
    ChildProcess m_bridge;
    // A DDE client inside the test process, for the tests that follow links and their closing
    // through signals.
    orvant::dde::LinkHub m_hub;
    QString m_prefix;
};

TEST_F(MqttBridgeTest, RetainedValuesAreThereAtStartAndNewOnesReachAdvise)
{
    // Published before the bridge starts, and retained, so the broker hands the values over when
    // the bridge subscribes.
    ASSERT_TRUE(publish(QStringLiteral("TEMP"), QStringLiteral("21.5"), true));
    ASSERT_TRUE(publish(QStringLiteral("Area/Flow"), QStringLiteral("3,25"), true));
    startBridge();

    EXPECT_EQ(request(QStringLiteral("TEMP")), QStringLiteral("21.5\n"));
    // Item names match without regard to case, and "3,25" comes through as the text it is, not
    // read as a number.
    EXPECT_EQ(request(QStringLiteral("area/flow")), QStringLiteral("3,25\n"));
    // The list keeps the spelling of the topic, Area/Flow, although the request above used small
    // letters. Handshake is there without a message for it.
    const CommandResult items = tool({QStringLiteral("items"), kServer, kTopic});
    EXPECT_EQ(items.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts),
              (QStringList{"Handshake", "TEMP", "Area/Flow"}));

    ChildProcess advise;
    ASSERT_TRUE(advise.start(QStringLiteral("orvant-dde"),
                             {QStringLiteral("advise"), kServer, kTopic, QStringLiteral("TEMP")}));
    // An advise starts with the present value. Waiting for it before the next publish proves that
    // the link is open; otherwise 22.0 could already be the first line.
    EXPECT_EQ(advise.waitForLine(QStringLiteral("TEMP")), QStringLiteral("TEMP\t21.5"));
    ASSERT_TRUE(publish(QStringLiteral("TEMP"), QStringLiteral("22.0")));
    // "22.0" keeps its final zero, as payloads are passed on as text.
    EXPECT_EQ(advise.waitForLine(QStringLiteral("TEMP")), QStringLiteral("TEMP\t22.0"));
}

TEST_F(MqttBridgeTest, PokesArePublishedAndHandshakeIsNotEchoed)
{
    // Gives the subscriber below a message to receive at once, which shows when its subscription
    // is in place.
    ASSERT_TRUE(publish(QStringLiteral("SP"), QStringLiteral("50"), true));
    startBridge();
    ChildProcess subscriber;
    ASSERT_TRUE(
        subscriber.start(orvant::test::systemProgram(QStringLiteral("mosquitto_sub")),
                         {QStringLiteral("-h"), QStringLiteral("127.0.0.1"), QStringLiteral("-p"),
                          QString::number(m_broker.port()), QStringLiteral("-v"),
                          QStringLiteral("-t"), m_prefix + QStringLiteral("/#")}));
    // Without this wait the poke could be published before mosquitto_sub has subscribed, and its
    // message would be missed. With -v a line is the topic, a blank and the payload.
    EXPECT_EQ(subscriber.waitForLine(m_prefix), m_prefix + QStringLiteral("/SP 50"));
    ChildProcess handshake;
    ASSERT_TRUE(
        handshake.start(QStringLiteral("orvant-dde"),
                        {QStringLiteral("advise"), kServer, kTopic, QStringLiteral("Handshake")}));
    // Handshake starts out empty, so the first line has nothing after the tab. It also shows that
    // the advise is running before anything is poked.
    EXPECT_EQ(handshake.waitForLine(QStringLiteral("Handshake")), QStringLiteral("Handshake\t"));

    EXPECT_EQ(
        tool({QStringLiteral("poke"), kServer, kTopic, QStringLiteral("SP"), QStringLiteral("60")})
            .exitCode,
        0);
    EXPECT_EQ(subscriber.waitForLine(m_prefix), m_prefix + QStringLiteral("/SP 60"));
    // A poked value is also what the bridge serves from then on.
    EXPECT_EQ(request(QStringLiteral("SP")), QStringLiteral("60\n"));

    EXPECT_EQ(tool({QStringLiteral("poke"), kServer, kTopic, QStringLiteral("Handshake"),
                    QStringLiteral("WRITE")})
                  .exitCode,
              0);
    EXPECT_EQ(subscriber.waitForLine(m_prefix), m_prefix + QStringLiteral("/Handshake WRITE"));
    // A controller's EXIT reaches the tools; the WRITE a tool sent never came back to them.
    ASSERT_TRUE(publish(QStringLiteral("Handshake"), QStringLiteral("EXIT")));
    // This advise was open during the poke of WRITE. Had that come back through the broker, it
    // would have been the next line in place of EXIT.
    EXPECT_EQ(handshake.waitForLine(QStringLiteral("Handshake")),
              QStringLiteral("Handshake\tEXIT"));
    // Handshake passes messages on but keeps none: after EXIT has been delivered, a request still
    // finds it empty.
    EXPECT_EQ(request(QStringLiteral("Handshake")), QStringLiteral("\n"));
}

TEST_F(MqttBridgeTest, RetainedHandshakeIsNotDelivered)
{
    // An EXIT left on the broker from earlier must not reach tools that connect now, so it is
    // dropped when it comes as a stored message.
    ASSERT_TRUE(publish(QStringLiteral("Handshake"), QStringLiteral("EXIT"), true));
    ASSERT_TRUE(publish(QStringLiteral("TEMP"), QStringLiteral("1"), true));
    startBridge();
    // Asked first on purpose: TEMP was published after Handshake, and its value shows that stored
    // messages have arrived. The empty Handshake below is then not just a matter of being early.
    EXPECT_EQ(request(QStringLiteral("TEMP")), QStringLiteral("1\n"));
    EXPECT_EQ(request(QStringLiteral("Handshake")), QStringLiteral("\n"));
}

TEST_F(MqttBridgeTest, RetainedExitPublishedWhileRunningReachesTheTools)
{
    // The counterpart of the test before: here the bridge is subscribed when the retained EXIT is
    // published. MQTT brokers normally forward such a message to a standing subscription without
    // the retain flag, so it counts as new.
    startBridge();
    ChildProcess handshake;
    ASSERT_TRUE(
        handshake.start(QStringLiteral("orvant-dde"),
                        {QStringLiteral("advise"), kServer, kTopic, QStringLiteral("Handshake")}));
    // The advise must be open before EXIT is published, since Handshake keeps no value that a
    // later link could pick up.
    EXPECT_EQ(handshake.waitForLine(QStringLiteral("Handshake")), QStringLiteral("Handshake\t"));
    ASSERT_TRUE(publish(QStringLiteral("Handshake"), QStringLiteral("EXIT"), true));
    EXPECT_EQ(handshake.waitForLine(QStringLiteral("Handshake")),
              QStringLiteral("Handshake\tEXIT"));
    // Cleared as the README says: an empty retained message.
    ASSERT_TRUE(m_broker.publish({QStringLiteral("-r"), QStringLiteral("-n"), QStringLiteral("-t"),
                                  m_prefix + QStringLiteral("/Handshake")}));
}

TEST_F(MqttBridgeTest, OversizedAndMalformedPayloadsAreRefusedAndTheBridgeStaysUp)
{
    ASSERT_TRUE(publish(QStringLiteral("TEMP"), QStringLiteral("21.5"), true));
    startBridge();
    QTemporaryDir dir;
    const QString big = dir.filePath(QStringLiteral("big"));
    QFile file(big);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // 70000 bytes, over the 65535 a value may have. The payloads are passed as files because a
    // command-line argument cannot hold a NUL byte.
    file.write(QByteArray(70000, '7'));
    file.close();
    const QString bad = dir.filePath(QStringLiteral("bad"));
    QFile badFile(bad);
    ASSERT_TRUE(badFile.open(QIODevice::WriteOnly));
    // The bytes 0xFF and 0xFE do not occur in UTF-8.
    badFile.write("\xff\xfe 1.0");
    // Closing writes out the buffered bytes, so mosquitto_pub finds the whole content when it
    // opens the file.
    badFile.close();

    const QString topic = m_prefix + QStringLiteral("/TEMP");
    const QString nul = dir.filePath(QStringLiteral("nul"));
    QFile nulFile(nul);
    ASSERT_TRUE(nulFile.open(QIODevice::WriteOnly));
    // The literal is split because \0 followed by 34 would be read as one octal escape. The length
    // is given since a plain C string would end at the NUL: two digits, the NUL and three digits
    // make 6.
    nulFile.write(QByteArray("12\0"
                             "345",
                             6));
    nulFile.close();
    // Refusals are shown at most once a second: a second apart, each is shown.
    for (const QString& file : {big, bad, nul}) {
        ASSERT_TRUE(m_broker.publish({QStringLiteral("-q"), QStringLiteral("1"),
                                      QStringLiteral("-t"), topic, QStringLiteral("-f"), file}));
        QTest::qWait(1100);
    }
    // A good value on the same topic after three refused ones shows that the item still takes
    // updates.
    ASSERT_TRUE(publish(QStringLiteral("TEMP"), QStringLiteral("23.5")));
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return request(QStringLiteral("TEMP")) == "23.5\n"; }, kWaitMs));
    // Read once, after the last refusal, so that all three messages are looked up in the same
    // text.
    const QString errors = QString::fromUtf8(m_bridge.readStderr());
    EXPECT_TRUE(errors.contains(topic + QStringLiteral(" refused: 70000 bytes, over 65535")))
        << errors.toStdString();
    EXPECT_TRUE(errors.contains(topic + QStringLiteral(" refused: not UTF-8 text")))
        << errors.toStdString();
    EXPECT_TRUE(errors.contains(topic + QStringLiteral(" refused: it holds a NUL byte")))
        << errors.toStdString();
    EXPECT_EQ(m_bridge.process().state(), QProcess::Running);
}

TEST_F(MqttBridgeTest, BrokerLossGivesUpTheNameAndLinksResumeAfterRestart)
{
    ASSERT_TRUE(publish(QStringLiteral("TEMP"), QStringLiteral("21.5"), true));
    startBridge();
    // A link in the test process, so that its closing and reopening can be followed through
    // signals, which the command-line tool does not offer.
    orvant::dde::DdeLink link(m_hub);
    QStringList values;
    QObject::connect(&link, &orvant::dde::DdeLink::valueArrived,
                     [&](const QString& value) { values.append(value); });
    // Topic and item are set first; setting the mode to LinkAutomatic is what opens the link with
    // them.
    link.setLinkTopic(kServer + QStringLiteral("|") + kTopic);
    link.setLinkItem(QStringLiteral("TEMP"));
    const orvant::dde::DdeError opened = link.setLinkMode(orvant::dde::LinkAutomatic);
    ASSERT_TRUE(opened.ok()) << opened.number << " " << opened.description.toStdString();
    // Counted from here on, after the link is open, so the count covers the loss of the broker
    // only.
    int closed = 0;
    QObject::connect(&m_hub, &orvant::dde::LinkHub::linksClosed, [&] { ++closed; });
    // The tool re-opens its links when the server is back; this client does the same.
    QObject::connect(&m_hub, &orvant::dde::LinkHub::serverAppeared,
                     [&](const QString&) { (void)link.setLinkMode(orvant::dde::LinkAutomatic); });

    // The bridge must give up its DDE name without a broker, so that clients see the server as
    // gone instead of reading old values. The link closes once, not repeatedly while the bridge
    // tries to reconnect.
    m_broker.kill();
    EXPECT_TRUE(waitForServer(false));
    EXPECT_TRUE(QTest::qWaitFor([&] { return closed == 1; }, kWaitMs));

    // The bridge still has the address from its command line, so it comes back only if the
    // restarted broker listens on the same one.
    ASSERT_TRUE(m_broker.start());
    EXPECT_TRUE(waitForServer(true));
    // The restarted broker kept nothing; the item exists but holds no stale value.
    EXPECT_EQ(request(QStringLiteral("TEMP")), QStringLiteral("\n"));
    ASSERT_TRUE(publish(QStringLiteral("TEMP"), QStringLiteral("24.0")));
    // 24.0 can reach the list only through the link reopened by the serverAppeared handler.
    // qWaitFor runs the event loop, which the signals need.
    EXPECT_TRUE(QTest::qWaitFor([&] { return values.contains(QStringLiteral("24.0")); }, kWaitMs))
        << values.join(QLatin1Char(',')).toStdString();
    // The first entry comes from the first opening, before the broker was killed.
    EXPECT_EQ(values.constFirst(), QStringLiteral("21.5"));
    EXPECT_TRUE(m_bridge.waitForLine(QStringLiteral("# lost broker")).contains(m_broker.address()));
}

TEST_F(MqttBridgeTest, ItemsNamedBeforeTheirFirstMessageAreCreatedAndServed)
{
    startBridge();
    ChildProcess subscriber;
    ASSERT_TRUE(
        subscriber.start(orvant::test::systemProgram(QStringLiteral("mosquitto_sub")),
                         {QStringLiteral("-h"), QStringLiteral("127.0.0.1"), QStringLiteral("-p"),
                          QString::number(m_broker.port()), QStringLiteral("-v"),
                          QStringLiteral("-t"), m_prefix + QStringLiteral("/#")}));
    ChildProcess advise;
    ASSERT_TRUE(advise.start(QStringLiteral("orvant-dde"),
                             {QStringLiteral("advise"), kServer, kTopic, QStringLiteral("Late")}));
    // Naming an unknown item in an advise creates it with an empty value instead of failing, so a
    // tool may be started before the device has sent anything.
    EXPECT_EQ(advise.waitForLine(QStringLiteral("Late")), QStringLiteral("Late\t"));
    ASSERT_TRUE(publish(QStringLiteral("Late"), QStringLiteral("42")));
    EXPECT_EQ(advise.waitForLine(QStringLiteral("Late")), QStringLiteral("Late\t42"));

    // A poke creates the item too, and the slash in its name becomes a topic level.
    EXPECT_EQ(tool({QStringLiteral("poke"), kServer, kTopic, QStringLiteral("Area/New"),
                    QStringLiteral("5")})
                  .exitCode,
              0);
    // The subscriber also receives the message for Late, so the wait asks for the longer beginning
    // /Area.
    EXPECT_EQ(subscriber.waitForLine(m_prefix + QStringLiteral("/Area")),
              m_prefix + QStringLiteral("/Area/New 5"));
    EXPECT_EQ(request(QStringLiteral("area/new")), QStringLiteral("5\n"));

    // A name no publication can reach, or one over the limit, is not created.
    const QString tooLong(256, QLatin1Char('L'));
    // # and + are wildcards in MQTT subscriptions and are not allowed in a topic that is published
    // to. The third name has 256 characters.
    for (const QString& name : {QStringLiteral("A/#"), QStringLiteral("+/B"), tooLong}) {
        const CommandResult result =
            tool({QStringLiteral("poke"), kServer, kTopic, name, QStringLiteral("1")});
        EXPECT_EQ(result.exitCode, 1) << name.toStdString();
        EXPECT_TRUE(result.err.startsWith(QLatin1String("DDE error 285")))
            << result.err.toStdString();
    }
    // The refused names left no entry behind, and the request for area/new did not add a second
    // spelling of Area/New.
    const CommandResult items = tool({QStringLiteral("items"), kServer, kTopic});
    EXPECT_EQ(items.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts),
              (QStringList{"Handshake", "Late", "Area/New"}));
}

TEST_F(MqttBridgeTest, AFloodKeepsTheNameAndEndsWithTheLastValueOfEveryTopic)
{
    startBridge();
    int closed = 0;
    // Connected before the link is opened, so that a closing at any later point of the test is
    // counted.
    QObject::connect(&m_hub, &orvant::dde::LinkHub::linksClosed, [&] { ++closed; });
    orvant::dde::DdeLink link(m_hub);
    link.setLinkTopic(kServer + QStringLiteral("|") + kTopic);
    link.setLinkItem(QStringLiteral("T0"));
    QString advised;
    QObject::connect(&link, &orvant::dde::DdeLink::valueArrived,
                     [&](const QString& value) { advised = value; });
    ASSERT_TRUE(link.setLinkMode(orvant::dde::LinkAutomatic).ok());

    // Ten publishers, 3,000 messages each, as fast as the broker takes them.
    constexpr int kTopics = 10;
    // The numbers make values unique over all topics: topic 3 sends 300001 to 303000. A value that
    // landed on the wrong item would show at once.
    constexpr int kMessages = 3000;
    std::vector<std::unique_ptr<QProcess>> publishers;
    for (int t = 0; t < kTopics; ++t) {
        auto publisher = std::make_unique<QProcess>();
        // With -l mosquitto_pub sends one message for each line of its standard input, so a single
        // process and connection can send all 3,000.
        publisher->start(orvant::test::systemProgram(QStringLiteral("mosquitto_pub")),
                         {QStringLiteral("-h"), QStringLiteral("127.0.0.1"), QStringLiteral("-p"),
                          QString::number(m_broker.port()), QStringLiteral("-t"),
                          m_prefix + QStringLiteral("/T%1").arg(t), QStringLiteral("-l")});
        ASSERT_TRUE(publisher->waitForStarted(kWaitMs));
        QByteArray lines;
        for (int i = 1; i <= kMessages; ++i)
            lines += QByteArray::number(t * 100000 + i) + '\n';
        publisher->write(lines);
        // The channel closes after the buffered lines are written. The end of input is what makes
        // mosquitto_pub finish.
        publisher->closeWriteChannel();
        publishers.push_back(std::move(publisher));
    }
    // Waited for only after all have been started, so that the ten send side by side. The event
    // loop inside qWaitFor also moves the buffered lines into the processes.
    for (auto& publisher : publishers) {
        EXPECT_TRUE(
            QTest::qWaitFor([&] { return publisher->state() == QProcess::NotRunning; }, kWaitMs));
    }
    // Values in between may be skipped under load, but the last one must arrive: for T3 that is
    // 303000. A bridge that dropped the newest message when busy would stay on an older value
    // here.
    for (int t = 0; t < kTopics; ++t) {
        const QString last = QString::number(t * 100000 + kMessages) + QLatin1Char('\n');
        const QString item = QStringLiteral("T%1").arg(t);
        EXPECT_TRUE(QTest::qWaitFor([&] { return request(item) == last; }, kWaitMs))
            << item.toStdString() << " = " << request(item).toStdString();
    }
    // The open link must end on the last value as well, not just requests. For T0 that is 0 *
    // 100000 + 3000, without the newline that request() returns.
    EXPECT_TRUE(QTest::qWaitFor([&] { return advised == QStringLiteral("3000"); }, kWaitMs))
        << advised.toStdString();
    EXPECT_EQ(closed, 0) << "the name was given up during the flood";
    // The connection to the broker must hold too; a quick reconnect would be reported with a line
    // that starts with "# lost".
    EXPECT_TRUE(m_bridge.allLines().filter(QStringLiteral("# lost")).isEmpty());
}

TEST_F(MqttBridgeTest, RefusedMessagesAreReportedAtMostOnceASecondWithACount)
{
    startBridge();
    QProcess publisher;
    publisher.start(orvant::test::systemProgram(QStringLiteral("mosquitto_pub")),
                    {QStringLiteral("-h"), QStringLiteral("127.0.0.1"), QStringLiteral("-p"),
                     QString::number(m_broker.port()), QStringLiteral("-t"),
                     m_prefix + QStringLiteral("/BAD"), QStringLiteral("-l")});
    ASSERT_TRUE(publisher.waitForStarted(kWaitMs));
    constexpr int kRefused = 500;
    // 0xFF makes the payload invalid UTF-8, and -l turns the 500 lines into 500 messages.
    for (int i = 0; i < kRefused; ++i)
        publisher.write("\xff not text\n");
    publisher.closeWriteChannel();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return publisher.state() == QProcess::NotRunning; }, kWaitMs));
    // A valid message after the refused ones shows that the bridge is still serving, and waiting
    // for it gives the bridge time to work through the rest.
    ASSERT_TRUE(publish(QStringLiteral("GOOD"), QStringLiteral("1")));
    EXPECT_TRUE(QTest::qWaitFor([&] { return request(QStringLiteral("GOOD")) == "1\n"; }, kWaitMs));
    QTest::qWait(1500); // the count of the last second comes out
    const QStringList lines =
        QString::fromUtf8(m_bridge.readStderr()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Messages are either shown one by one or summed up in a count, and the two together must give
    // 500. With one line shown, for instance, the counts have to add up to 499.
    int shown = 0;
    int counted = 0;
    for (const QString& line : lines) {
        if (line.contains(QLatin1String("refused: not UTF-8 text")))
            ++shown;
        else if (line.contains(QLatin1String("more messages refused or ignored within a second")))
            counted += line.section(QLatin1Char(' '), 1, 1).toInt();
    }
    EXPECT_EQ(shown + counted, kRefused) << lines.join('\n').toStdString();
    // Limits all of stderr, not only the refusals: 500 bad messages must not turn into hundreds of
    // lines.
    EXPECT_LE(lines.size(), 10) << lines.join('\n').toStdString();
}

TEST_F(MqttBridgeTest, AConnectionTheBrokerDropsIsReportedAsSo)
{
    // The id must be known to the test so that a second client can use it. The blanks are replaced
    // to give one plain word.
    const QString clientId = orvant::test::uniqueName(QStringLiteral("bridge")).replace(' ', '-');
    // Started by hand instead of with startBridge(), which passes no client id.
    ASSERT_TRUE(
        m_bridge.start(QStringLiteral("orvant-dde"),
                       {QStringLiteral("mqtt"), QStringLiteral("--broker"), m_broker.address(),
                        QStringLiteral("--client-id"), clientId, kServer, kTopic, m_prefix}));
    ASSERT_TRUE(waitForServer(true)) << m_bridge.readStderr().toStdString();
    // Another client with the same id takes the session over: the broker sends the
    // bridge away.
    orvant::test::runProgram(orvant::test::systemProgram(QStringLiteral("mosquitto_sub")),
                             {QStringLiteral("-h"), QStringLiteral("127.0.0.1"),
                              QStringLiteral("-p"), QString::number(m_broker.port()),
                              QStringLiteral("-i"), clientId, QStringLiteral("-t"),
                              QStringLiteral("x"), QStringLiteral("-W"), QStringLiteral("1")});
    const QString line = m_bridge.waitForLine(QStringLiteral("# lost broker"));
    EXPECT_TRUE(line.contains(QLatin1String("the broker closed the connection")))
        << line.toStdString();
    // Being sent away is no reason to end: the bridge connects again and takes its name back.
    EXPECT_TRUE(waitForServer(true));
}

// For programs whose exit code is all that matters; their output is dropped. A caller wraps it in
// ASSERT_TRUE, since the later steps need the files it makes.
bool runHelper(const QString& program, const QStringList& arguments)
{
    return orvant::test::runProgram(orvant::test::systemProgram(program), arguments).exitCode == 0;
}

// Replaces what the file held and returns the path, so the call can stand inside an argument list.
// The path is returned even if the file cannot be opened; that shows later, when a program tries
// to read it.
QString writeFile(const QString& path, const QByteArray& content)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(content);
    return path;
}

// Looks once, without waiting, through a hub of its own. That suits a check that a name is absent
// after the process has ended; for a name that is still to come, waitForServer is the one to use.
bool serverRunning(const QString& name)
{
    orvant::dde::LinkHub hub;
    return hub.isServerRunning(name);
}

TEST(MqttBridgeStart, WrongUsageAndStartFailuresEndTheBridge)
{
    MqttBroker broker;
    ASSERT_TRUE(broker.start());
    // Holds the name for the last case for as long as the test runs.
    ChildProcess holder;
    const QString taken = orvant::test::uniqueName(QStringLiteral("Mqtt Taken"));
    ASSERT_TRUE(orvant::test::startServe(holder, taken, kTopic));
    // Has the PEM markers but no valid content, so the file can be read and is refused for what it
    // holds.
    const QString notCertificate =
        writeFile(broker.dir() + "/ca.txt", "-----BEGIN CERTIFICATE-----\nnot base64!\n"
                                            "-----END CERTIFICATE-----\n");
    // The exit codes tell the causes apart: 2 for a wrong command line, 78 (EX_CONFIG in
    // sysexits.h) for a password or CA file that cannot be used, 1 for a server name already
    // taken. The last case names the running broker, so the name is the only obstacle.
    const struct
    {
        QStringList args;
        int exitCode;
        QByteArray message;
    } cases[] = {
        {{"mqtt", "S", "T"}, 2, "Usage: orvant-dde mqtt"},
        {{"mqtt", "S", "T", "p", "q"}, 2, "SERVER, TOPIC and PREFIX are needed"},
        {{"mqtt", "--password", "x", "S", "T", "p"}, 2, "unknown option --password"},
        {{"mqtt", "--user", "op", "--password-file", "/nonexistent/pw", "S", "T", "p"},
         78,
         "cannot read the password file /nonexistent/pw"},
        {{"mqtt", "--broker", broker.address(), "--cafile", "/nonexistent/ca.pem", "S", "T", "p"},
         78,
         "cannot read the CA file /nonexistent/ca.pem"},
        {{"mqtt", "--broker", broker.address(), "--cafile", notCertificate, "S", "T", "p"},
         78,
         "the CA file " + notCertificate.toUtf8() + " holds no PEM certificate"},
        {{"mqtt", "--broker", broker.address(), "--cafile", broker.dir(), "S", "T", "p"},
         78,
         "cannot read the CA file " + broker.dir().toUtf8()},
        {{"mqtt", "--broker", broker.address(), taken, kTopic, "p"}, 1, "is already in use"},
    };
    for (const auto& c : cases) {
        // tool() waits for the program to end, so these cases also show that the bridge does not
        // keep retrying after such an error.
        const CommandResult result = tool(c.args);
        EXPECT_EQ(result.exitCode, c.exitCode) << c.args.join(' ').toStdString();
        EXPECT_TRUE(result.err.contains(QString::fromUtf8(c.message)))
            << c.args.join(' ').toStdString() << ": " << result.err.toStdString();
    }
}

TEST(MqttBridgeLogin, PasswordComesFromAFileAndIsNeverShown)
{
    // %DIR% stands for the broker's own directory, where mosquitto_passwd writes the file below.
    // It has to exist before start(), because mosquitto reads it then.
    MqttBroker broker(QStringLiteral("allow_anonymous false\npassword_file %DIR%/passwd\n"));
    ASSERT_TRUE(runHelper(QStringLiteral("mosquitto_passwd"),
                          {"-c", "-b", broker.dir() + "/passwd", "op", "s3cret-pw"}));
    ASSERT_TRUE(broker.start());
    // Anonymous clients are refused here, so the test's own publishing must log in as well.
    broker.setClientOptions({"-u", "op", "-P", "s3cret-pw"});
    ASSERT_TRUE(broker.publish({"-r", "-t", "plant/login/TEMP", "-m", "7"}));
    const QString server = orvant::test::uniqueName(QStringLiteral("Mqtt Login"));

    ChildProcess wrong;
    ASSERT_TRUE(wrong.start(QStringLiteral("orvant-dde"),
                            {"mqtt", "--broker", broker.address(), "--user", "op",
                             "--password-file", writeFile(broker.dir() + "/wrong", "guess-pw\n"),
                             server, kTopic, "plant/login"}));
    // A wrong password is not tried again for ever: the bridge ends, as configured wrong.
    ASSERT_TRUE(wrong.waitForExit());
    // The same code as for a password file that cannot be read.
    EXPECT_EQ(wrong.exitCode(), 78);
    EXPECT_FALSE(serverRunning(server)) << "no name without a login";
    // Both outputs are joined, because the password must appear in neither of them.
    const QString shown = wrong.allLines().join('\n') + QString::fromUtf8(wrong.readStderr());
    // mosquitto answers a wrong password with 135 (not authorized), others with 134.
    EXPECT_TRUE(shown.contains(
        QStringLiteral("the broker %1 refused the user name or password (reason code 13")
            .arg(broker.address())))
        << shown.toStdString();
    EXPECT_FALSE(shown.contains(QLatin1String("next try"))) << shown.toStdString();
    EXPECT_FALSE(shown.contains(QLatin1String("guess-pw"))) << shown.toStdString();

    // Uses the same server name as the failed bridge, which never took it. The password file ends
    // with a newline and the login still works, so the line end is not taken as part of the
    // password.
    ChildProcess right;
    ASSERT_TRUE(right.start(QStringLiteral("orvant-dde"),
                            {"mqtt", "--broker", broker.address(), "--user", "op",
                             "--password-file", writeFile(broker.dir() + "/right", "s3cret-pw\n"),
                             server, kTopic, "plant/login"}));
    EXPECT_TRUE(orvant::test::waitForServer(server));
    EXPECT_EQ(tool({"request", server, kTopic, "TEMP"}).out, QStringLiteral("7\n"));
}

TEST(MqttBridgeTls, CaFileTurnsOnTls)
{
    // The broker speaks TLS with files that are made below, so start() has to wait until they are
    // there.
    MqttBroker broker(QStringLiteral("cafile %DIR%/ca.pem\ncertfile %DIR%/server.pem\n"
                                     "keyfile %DIR%/server.key\n"));
    const QString dir = broker.dir();
    const QString openssl = QStringLiteral("openssl");
    // A CA that signs itself and is valid for one day. -nodes leaves the keys without a
    // passphrase, so no program stops to ask for one.
    ASSERT_TRUE(
        runHelper(openssl, {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1", "-subj",
                            "/CN=Test CA", "-keyout", dir + "/ca.key", "-out", dir + "/ca.pem"}));
    ASSERT_TRUE(
        runHelper(openssl, {"req", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=localhost",
                            "-keyout", dir + "/server.key", "-out", dir + "/server.csr"}));
    // TLS clients compare the host they connect to with this name. That is why the broker is
    // addressed as localhost from here on and not as 127.0.0.1.
    writeFile(dir + "/san.ext", "subjectAltName=DNS:localhost\n");
    // Signs the server's request with the CA. The extension file must be given here, as openssl
    // x509 does not take the name over from the request by itself.
    ASSERT_TRUE(runHelper(openssl, {"x509", "-req", "-days", "1", "-in", dir + "/server.csr", "-CA",
                                    dir + "/ca.pem", "-CAkey", dir + "/ca.key", "-CAcreateserial",
                                    "-extfile", dir + "/san.ext", "-out", dir + "/server.pem"}));
    ASSERT_TRUE(broker.start());
    broker.setHost(QStringLiteral("localhost"));
    // The publishing client needs the CA as well, or it could not verify the broker.
    broker.setClientOptions({"--cafile", dir + "/ca.pem"});
    ASSERT_TRUE(broker.publish({"-r", "-t", "plant/tls/TEMP", "-m", "8"}));

    const QString server = orvant::test::uniqueName(QStringLiteral("Mqtt Tls"));
    ChildProcess bridge;
    // --cafile is the only TLS option given: naming a CA is enough to switch the connection over.
    ASSERT_TRUE(bridge.start(QStringLiteral("orvant-dde"),
                             {"mqtt", "--broker", QStringLiteral("localhost:%1").arg(broker.port()),
                              "--cafile", dir + "/ca.pem", server, kTopic, "plant/tls"}));
    EXPECT_TRUE(orvant::test::waitForServer(server))
        << bridge.allLines().join('\n').toStdString() << bridge.readStderr().toStdString();
    EXPECT_EQ(tool({"request", server, kTopic, "TEMP"}).out, QStringLiteral("8\n"));

    // A CA that did not sign the broker's certificate: the message says verification failed.
    ASSERT_TRUE(runHelper(openssl, {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1",
                                    "-subj", "/CN=Other CA", "-keyout", dir + "/other.key", "-out",
                                    dir + "/other.pem"}));
    // Gets a server name of its own, since the first bridge still runs and holds the other one.
    // Only the CA differs between the two, so the failure can only come from verification.
    ChildProcess wrongCa;
    ASSERT_TRUE(wrongCa.start(
        QStringLiteral("orvant-dde"),
        {"mqtt", "--broker", QStringLiteral("localhost:%1").arg(broker.port()), "--cafile",
         dir + "/other.pem", orvant::test::uniqueName(QStringLiteral("Mqtt Other Ca")), kTopic,
         "plant/tls"}));
    // The reason must be named in the line about the unreachable broker; otherwise a wrong CA
    // would look like a broker that is down.
    const QString refused = wrongCa.waitForLine(QStringLiteral("# cannot reach broker"));
    EXPECT_TRUE(refused.contains(QLatin1String("the broker's certificate failed verification")))
        << refused.toStdString();
}

} // namespace
