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

bool runHelper(const QString& program, const QStringList& arguments)
{
    return orvant::test::runProgram(orvant::test::systemProgram(program), arguments).exitCode == 0;
}

QString writeFile(const QString& path, const QByteArray& content)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(content);
    return path;
}

bool serverRunning(const QString& name)
{
    orvant::dde::LinkHub hub;
    return hub.isServerRunning(name);
}

TEST(MqttBridgeStart, WrongUsageAndStartFailuresEndTheBridge)
{
    MqttBroker broker;
    ASSERT_TRUE(broker.start());
    ChildProcess holder;
    const QString taken = orvant::test::uniqueName(QStringLiteral("Mqtt Taken"));
    ASSERT_TRUE(holder.start(QStringLiteral("orvant-dde"), {QStringLiteral("serve"), taken, kTopic}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return serverRunning(taken); }, kWaitMs));
    const struct
    {
        QStringList args;
        int exitCode;
        const char* message;
    } cases[] = {
        {{"mqtt", "S", "T"}, 2, "Usage: orvant-dde mqtt"},
        {{"mqtt", "S", "T", "p", "q"}, 2, "SERVER, TOPIC and PREFIX are needed"},
        {{"mqtt", "--password", "x", "S", "T", "p"}, 2, "unknown option --password"},
        {{"mqtt", "--user", "op", "--password-file", "/nonexistent/pw", "S", "T", "p"}, 1,
         "cannot read the password file /nonexistent/pw"},
        {{"mqtt", "--broker", broker.address(), "--cafile", "/nonexistent/ca.pem", "S", "T", "p"},
         1, "cannot use /nonexistent/ca.pem for TLS"},
        {{"mqtt", "--broker", broker.address(), taken, kTopic, "p"}, 1, "is already in use"},
    };
    for (const auto& c : cases) {
        const CommandResult result = tool(c.args);
        EXPECT_EQ(result.exitCode, c.exitCode) << c.args.join(' ').toStdString();
        EXPECT_TRUE(result.err.contains(QLatin1String(c.message)))
            << c.args.join(' ').toStdString() << ": " << result.err.toStdString();
    }
}

TEST(MqttBridgeLogin, PasswordComesFromAFileAndIsNeverShown)
{
    MqttBroker broker(QStringLiteral("allow_anonymous false\npassword_file %DIR%/passwd\n"));
    ASSERT_TRUE(runHelper(QStringLiteral("mosquitto_passwd"),
                          {"-c", "-b", broker.dir() + "/passwd", "op", "s3cret-pw"}));
    ASSERT_TRUE(broker.start());
    broker.setClientOptions({"-u", "op", "-P", "s3cret-pw"});
    ASSERT_TRUE(broker.publish({"-r", "-t", "plant/login/TEMP", "-m", "7"}));
    const QString server = orvant::test::uniqueName(QStringLiteral("Mqtt Login"));

    ChildProcess wrong;
    ASSERT_TRUE(wrong.start(QStringLiteral("orvant-dde"),
                            {"mqtt", "--broker", broker.address(), "--user", "op", "--password-file",
                             writeFile(broker.dir() + "/wrong", "guess-pw\n"), server, kTopic,
                             "plant/login"}));
    const QString refused = wrong.waitForLine(QStringLiteral("# cannot reach broker"));
    EXPECT_FALSE(refused.isEmpty());
    EXPECT_FALSE(serverRunning(server)) << "no name without a login";
    wrong.signal(SIGTERM);
    ASSERT_TRUE(wrong.waitForExit());
    const QString shown = wrong.allLines().join('\n') + QString::fromUtf8(wrong.readStderr());
    EXPECT_FALSE(shown.contains(QLatin1String("guess-pw"))) << shown.toStdString();

    ChildProcess right;
    ASSERT_TRUE(right.start(QStringLiteral("orvant-dde"),
                            {"mqtt", "--broker", broker.address(), "--user", "op", "--password-file",
                             writeFile(broker.dir() + "/right", "s3cret-pw\n"), server, kTopic,
                             "plant/login"}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return serverRunning(server); }, kWaitMs));
    EXPECT_EQ(tool({"request", server, kTopic, "TEMP"}).out, QStringLiteral("7\n"));
}

TEST(MqttBridgeTls, CaFileTurnsOnTls)
{
    MqttBroker broker(QStringLiteral("cafile %DIR%/ca.pem\ncertfile %DIR%/server.pem\n"
                                     "keyfile %DIR%/server.key\n"));
    const QString dir = broker.dir();
    const QString openssl = QStringLiteral("openssl");
    ASSERT_TRUE(runHelper(openssl, {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1",
                                    "-subj", "/CN=Test CA", "-keyout", dir + "/ca.key", "-out",
                                    dir + "/ca.pem"}));
    ASSERT_TRUE(runHelper(openssl, {"req", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=localhost",
                                    "-keyout", dir + "/server.key", "-out", dir + "/server.csr"}));
    writeFile(dir + "/san.ext", "subjectAltName=DNS:localhost\n");
    ASSERT_TRUE(runHelper(openssl, {"x509", "-req", "-days", "1", "-in", dir + "/server.csr", "-CA",
                                    dir + "/ca.pem", "-CAkey", dir + "/ca.key", "-CAcreateserial",
                                    "-extfile", dir + "/san.ext", "-out", dir + "/server.pem"}));
    ASSERT_TRUE(broker.start());
    broker.setHost(QStringLiteral("localhost"));
    broker.setClientOptions({"--cafile", dir + "/ca.pem"});
    ASSERT_TRUE(broker.publish({"-r", "-t", "plant/tls/TEMP", "-m", "8"}));

    const QString server = orvant::test::uniqueName(QStringLiteral("Mqtt Tls"));
    ChildProcess bridge;
    ASSERT_TRUE(bridge.start(QStringLiteral("orvant-dde"),
                             {"mqtt", "--broker", QStringLiteral("localhost:%1").arg(broker.port()),
                              "--cafile", dir + "/ca.pem", server, kTopic, "plant/tls"}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return serverRunning(server); }, kWaitMs))
        << bridge.allLines().join('\n').toStdString() << bridge.readStderr().toStdString();
    EXPECT_EQ(tool({"request", server, kTopic, "TEMP"}).out, QStringLiteral("8\n"));
}

} // namespace
