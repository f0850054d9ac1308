// orvant-dde mqtt end to end: a real broker, the bridge and its clients each in a process
// of their own, on the private bus of the test run.
#include "dde/objects/dde_link.h"
#include "dde/objects/link_hub.h"
#include "tests/dde/server_process.h"
#include "tests/tools/mqtt_broker.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using orvant::test::ChildProcess;
using orvant::test::CommandResult;
using orvant::test::kWaitMs;
using orvant::test::MqttBroker;

namespace {

const QString kServer = orvant::test::uniqueName(QStringLiteral("Mqtt Plant"));
const QString kTopic = QStringLiteral("LINE1");

CommandResult tool(const QStringList& arguments)
{
    return orvant::test::runProgram(QStringLiteral("orvant-dde"), arguments);
}

class MqttBridgeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Each case has its own prefix, so retained values of one never reach another.
        m_prefix = QStringLiteral("plant/%1")
                       .arg(QString::fromLatin1(
                           ::testing::UnitTest::GetInstance()->current_test_info()->name()));
        ASSERT_TRUE(m_broker.start()) << "mosquitto did not start";
    }

    void startBridge()
    {
        ASSERT_TRUE(m_bridge.start(QStringLiteral("orvant-dde"),
                                   {QStringLiteral("mqtt"), QStringLiteral("--broker"),
                                    m_broker.address(), QStringLiteral("--qos"),
                                    QStringLiteral("1"), kServer, kTopic, m_prefix}));
        ASSERT_TRUE(waitForServer(true)) << m_bridge.readStderr().toStdString();
    }

    bool waitForServer(bool running)
    {
        return QTest::qWaitFor([&] { return m_hub.isServerRunning(kServer) == running; }, kWaitMs);
    }

    bool publish(const QString& item, const QString& value, bool retained = false)
    {
        QStringList arguments = {QStringLiteral("-q"), QStringLiteral("1"), QStringLiteral("-t"),
                                 m_prefix + QLatin1Char('/') + item, QStringLiteral("-m"), value};
        if (retained)
            arguments << QStringLiteral("-r");
        return m_broker.publish(arguments);
    }

    QString request(const QString& item)
    {
        const CommandResult result = tool({QStringLiteral("request"), kServer, kTopic, item});
        return result.exitCode == 0 ? result.out : QStringLiteral("error: ") + result.err;
    }

    MqttBroker m_broker;
    ChildProcess m_bridge;
    orvant::dde::LinkHub m_hub;
    QString m_prefix;
};

TEST_F(MqttBridgeTest, RetainedValuesAreThereAtStartAndNewOnesReachAdvise)
{
    ASSERT_TRUE(publish(QStringLiteral("TEMP"), QStringLiteral("21.5"), true));
    ASSERT_TRUE(publish(QStringLiteral("Area/Flow"), QStringLiteral("3,25"), true));
    startBridge();

    EXPECT_EQ(request(QStringLiteral("TEMP")), QStringLiteral("21.5\n"));
    EXPECT_EQ(request(QStringLiteral("area/flow")), QStringLiteral("3,25\n"));
    const CommandResult items = tool({QStringLiteral("items"), kServer, kTopic});
    EXPECT_EQ(items.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts),
              (QStringList{"Handshake", "TEMP", "Area/Flow"}));

    ChildProcess advise;
    ASSERT_TRUE(advise.start(QStringLiteral("orvant-dde"),
                             {QStringLiteral("advise"), kServer, kTopic, QStringLiteral("TEMP")}));
    EXPECT_EQ(advise.waitForLine(QStringLiteral("TEMP")), QStringLiteral("TEMP\t21.5"));
    ASSERT_TRUE(publish(QStringLiteral("TEMP"), QStringLiteral("22.0")));
    EXPECT_EQ(advise.waitForLine(QStringLiteral("TEMP")), QStringLiteral("TEMP\t22.0"));
}

TEST_F(MqttBridgeTest, PokesArePublishedAndHandshakeIsNotEchoed)
{
    ASSERT_TRUE(publish(QStringLiteral("SP"), QStringLiteral("50"), true));
    startBridge();
    ChildProcess subscriber;
    ASSERT_TRUE(subscriber.start(orvant::test::systemProgram(QStringLiteral("mosquitto_sub")),
                                 {QStringLiteral("-h"), QStringLiteral("127.0.0.1"),
                                  QStringLiteral("-p"), QString::number(m_broker.port()),
                                  QStringLiteral("-v"), QStringLiteral("-t"),
                                  m_prefix + QStringLiteral("/#")}));
    EXPECT_EQ(subscriber.waitForLine(m_prefix), m_prefix + QStringLiteral("/SP 50"));
    ChildProcess handshake;
    ASSERT_TRUE(handshake.start(QStringLiteral("orvant-dde"), {QStringLiteral("advise"), kServer,
                                                               kTopic, QStringLiteral("Handshake")}));
    EXPECT_EQ(handshake.waitForLine(QStringLiteral("Handshake")), QStringLiteral("Handshake\t"));

    EXPECT_EQ(tool({QStringLiteral("poke"), kServer, kTopic, QStringLiteral("SP"),
                    QStringLiteral("60")})
                  .exitCode,
              0);
    EXPECT_EQ(subscriber.waitForLine(m_prefix), m_prefix + QStringLiteral("/SP 60"));
    EXPECT_EQ(request(QStringLiteral("SP")), QStringLiteral("60\n"));

    EXPECT_EQ(tool({QStringLiteral("poke"), kServer, kTopic, QStringLiteral("Handshake"),
                    QStringLiteral("WRITE")})
                  .exitCode,
              0);
    EXPECT_EQ(subscriber.waitForLine(m_prefix), m_prefix + QStringLiteral("/Handshake WRITE"));
    // A controller's EXIT reaches the tools; the WRITE a tool sent never came back to them.
    ASSERT_TRUE(publish(QStringLiteral("Handshake"), QStringLiteral("EXIT")));
    EXPECT_EQ(handshake.waitForLine(QStringLiteral("Handshake")), QStringLiteral("Handshake\tEXIT"));
    EXPECT_EQ(request(QStringLiteral("Handshake")), QStringLiteral("\n"));
}

TEST_F(MqttBridgeTest, RetainedHandshakeIsNotDelivered)
{
    ASSERT_TRUE(publish(QStringLiteral("Handshake"), QStringLiteral("EXIT"), true));
    ASSERT_TRUE(publish(QStringLiteral("TEMP"), QStringLiteral("1"), true));
    startBridge();
    EXPECT_EQ(request(QStringLiteral("TEMP")), QStringLiteral("1\n"));
    EXPECT_EQ(request(QStringLiteral("Handshake")), QStringLiteral("\n"));
}

TEST_F(MqttBridgeTest, OversizedAndMalformedPayloadsAreRefusedAndTheBridgeStaysUp)
{
    ASSERT_TRUE(publish(QStringLiteral("TEMP"), QStringLiteral("21.5"), true));
    startBridge();
    QTemporaryDir dir;
    const QString big = dir.filePath(QStringLiteral("big"));
    QFile file(big);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(70000, '7'));
    file.close();
    const QString bad = dir.filePath(QStringLiteral("bad"));
    QFile badFile(bad);
    ASSERT_TRUE(badFile.open(QIODevice::WriteOnly));
    badFile.write("\xff\xfe 1.0");
    badFile.close();

    const QString topic = m_prefix + QStringLiteral("/TEMP");
    ASSERT_TRUE(m_broker.publish({QStringLiteral("-q"), QStringLiteral("1"), QStringLiteral("-t"),
                                  topic, QStringLiteral("-f"), big}));
    ASSERT_TRUE(m_broker.publish({QStringLiteral("-q"), QStringLiteral("1"), QStringLiteral("-t"),
                                  topic, QStringLiteral("-f"), bad}));
    ASSERT_TRUE(publish(QStringLiteral("TEMP"), QStringLiteral("23.5")));
    EXPECT_TRUE(QTest::qWaitFor([&] { return request(QStringLiteral("TEMP")) == "23.5\n"; },
                                kWaitMs));
    const QString errors = QString::fromUtf8(m_bridge.readStderr());
    EXPECT_TRUE(errors.contains(topic + QStringLiteral(" refused: 70000 bytes, over 65535")))
        << errors.toStdString();
    EXPECT_TRUE(errors.contains(topic + QStringLiteral(" refused: not UTF-8 text")))
        << errors.toStdString();
    EXPECT_EQ(m_bridge.process().state(), QProcess::Running);
}

TEST_F(MqttBridgeTest, BrokerLossGivesUpTheNameAndLinksResumeAfterRestart)
{
    ASSERT_TRUE(publish(QStringLiteral("TEMP"), QStringLiteral("21.5"), true));
    startBridge();
    orvant::dde::DdeLink link(m_hub);
    QStringList values;
    QObject::connect(&link, &orvant::dde::DdeLink::valueArrived,
                     [&](const QString& value) { values.append(value); });
    link.setLinkTopic(kServer + QStringLiteral("|") + kTopic);
    link.setLinkItem(QStringLiteral("TEMP"));
    const orvant::dde::DdeError opened = link.setLinkMode(orvant::dde::LinkAutomatic);
    ASSERT_TRUE(opened.ok()) << opened.number << " " << opened.description.toStdString();
    int closed = 0;
    QObject::connect(&m_hub, &orvant::dde::LinkHub::linksClosed, [&] { ++closed; });
    // The tool re-opens its links when the server is back; this client does the same.
    QObject::connect(&m_hub, &orvant::dde::LinkHub::serverAppeared, [&](const QString&) {
        (void)link.setLinkMode(orvant::dde::LinkAutomatic);
    });

    m_broker.kill();
    EXPECT_TRUE(waitForServer(false));
    EXPECT_TRUE(QTest::qWaitFor([&] { return closed == 1; }, kWaitMs));

    ASSERT_TRUE(m_broker.start());
    EXPECT_TRUE(waitForServer(true));
    // The restarted broker kept nothing; the item exists but holds no stale value.
    EXPECT_EQ(request(QStringLiteral("TEMP")), QStringLiteral("\n"));
    ASSERT_TRUE(publish(QStringLiteral("TEMP"), QStringLiteral("24.0")));
    EXPECT_TRUE(QTest::qWaitFor([&] { return values.contains(QStringLiteral("24.0")); }, kWaitMs))
        << values.join(QLatin1Char(',')).toStdString();
    EXPECT_EQ(values.constFirst(), QStringLiteral("21.5"));
    EXPECT_TRUE(m_bridge.waitForLine(QStringLiteral("# lost broker")).contains(m_broker.address()));
}

} // namespace
