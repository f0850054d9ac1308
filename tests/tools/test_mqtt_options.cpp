// The command line of orvant-dde mqtt and the mapping between MQTT topics and items.
#include "tools/bridges/mqtt/mqtt_options.h"
#include "tools/bridges/common/bridge_common.h"
#include "tools/common/option_words.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using orvant::tools::MqttOptions;

namespace {

// Mixes both spellings of a value, after '=' for --client-id and in the next word for the other
// options, and puts the three names last: an option that used up one word too many or too few
// would shift SERVER, TOPIC and PREFIX.
TEST(MqttOptions, ReadsEveryOptionAndTheThreeNames)
{
    MqttOptions options;
    QString error;
    ASSERT_TRUE(orvant::tools::parseMqttOptions(
        {"--broker", "plant.example:1884", "--client-id=rec1", "--user", "op", "--password-file",
         "/tmp/pw", "--cafile", "/tmp/ca.pem", "--qos", "1", "PLANT", "LINE1", "plant/line1/"},
        &options, &error))
        << error.toStdString();
    EXPECT_EQ(options.host, "plant.example");
    EXPECT_EQ(options.brokerPort(), 1884);
    EXPECT_EQ(options.clientId, "rec1");
    EXPECT_EQ(options.user, "op");
    EXPECT_EQ(options.passwordFile, "/tmp/pw");
    EXPECT_EQ(options.caFile, "/tmp/ca.pem");
    EXPECT_EQ(options.qos, 1);
    EXPECT_EQ(options.server, "PLANT");
    EXPECT_EQ(options.topic, "LINE1");
    // The slash at the end of "plant/line1/" is dropped, since mqttTopicForItem puts its own
    // between prefix and item.
    EXPECT_EQ(options.prefix, "plant/line1");
}

TEST(MqttOptions, DefaultPortFollowsTls)
{
    MqttOptions options;
    QString error;
    ASSERT_TRUE(orvant::tools::parseMqttOptions({"S", "T", "p"}, &options, &error));
    EXPECT_EQ(options.host, "localhost");
    EXPECT_EQ(options.brokerPort(), 1883);
    // Set on the parsed options without parsing again, so brokerPort() has to choose the default
    // when it is called: 1883 for plain MQTT, 8883 once a CA file is set.
    options.caFile = "/tmp/ca.pem";
    EXPECT_EQ(options.brokerPort(), 8883);
}

TEST(MqttOptions, WrongUsageIsRefusedWithAReason)
{
    // A prefix of "/" counts as empty, '#' and '+' are the wildcards of MQTT filters, and ports 0
    // and 70000 lie outside 1 to 65535. --user and --password-file are each refused when given
    // alone.
    const struct
    {
        QStringList args;
        const char* reason;
    } cases[] = {
        {{"S", "T"}, "SERVER, TOPIC and PREFIX"},
        {{"S", "T", "p", "extra"}, "SERVER, TOPIC and PREFIX"},
        {{"S", "T", "/"}, "must not be empty"},
        {{"S", "T", "plant/#"}, "not a filter"},
        {{"S", "T", "plant/+/x"}, "not a filter"},
        {{"--qos", "2", "S", "T", "p"}, "--qos"},
        {{"--broker", "host:0", "S", "T", "p"}, "HOST:PORT"},
        {{"--broker", "host:70000", "S", "T", "p"}, "HOST:PORT"},
        {{"--broker", ":1883", "S", "T", "p"}, "HOST:PORT"},
        {{"--password", "secret", "S", "T", "p"}, "unknown option --password"},
        {{"--user", "op", "S", "T", "p"}, "go together"},
        {{"--password-file", "/tmp/pw", "S", "T", "p"}, "go together"},
        {{"S", "T", "p", "--broker"}, "needs a value"},
    };
    for (const auto& c : cases) {
        // Fresh for each case, so that a reason left by one cannot satisfy the check of the next.
        MqttOptions options;
        QString error;
        EXPECT_FALSE(orvant::tools::parseMqttOptions(c.args, &options, &error))
            << c.args.join(' ').toStdString();
        EXPECT_TRUE(error.contains(QLatin1String(c.reason)))
            << c.args.join(' ').toStdString() << ": " << error.toStdString();
    }
}

TEST(MqttOptions, BrokerAddressForms)
{
    const struct
    {
        QString text;
        QString host;
        // 0 where the text names no port
        int port;
    } cases[] = {
        {"localhost", "localhost", 0},
        {"10.0.0.5:1884", "10.0.0.5", 1884},
        {"[::1]", "::1", 0},
        {"[::1]:8883", "::1", 8883},
    };
    for (const auto& c : cases) {
        QString host;
        // Starts at -1 so that an expected 0 shows the port was written, not left untouched.
        int port = -1;
        ASSERT_TRUE(orvant::tools::parseHostAndPort(c.text, &host, &port)) << c.text.toStdString();
        EXPECT_EQ(host, c.host);
        EXPECT_EQ(port, c.port);
    }
    QString host;
    int port = 0;
    // Brackets keep the colons of an IPv6 address apart from the one before the port, so an
    // unclosed bracket, or text other than a port after it, is refused.
    EXPECT_FALSE(orvant::tools::parseHostAndPort("[::1", &host, &port));
    EXPECT_FALSE(orvant::tools::parseHostAndPort("[::1]x", &host, &port));
}

TEST(MqttOptions, PasswordIsTheFirstLineOfASmallFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("pw");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Both characters of the CRLF are cut off, while the space inside the password stays.
    file.write("s3cret word\r\nsecond line\n");
    // Closing flushes QFile's buffer, so the bytes are on disk before the path is read.
    file.close();
    QByteArray password;
    QString error;
    ASSERT_TRUE(orvant::tools::readPasswordFile(path, &password, &error));
    EXPECT_EQ(password, "s3cret word");

    // WriteOnly truncates, so the file now holds just the 5000 bytes, 904 over the limit.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(5000, 'x'));
    file.close();
    EXPECT_FALSE(orvant::tools::readPasswordFile(path, &password, &error));
    EXPECT_TRUE(error.contains("over 4096 bytes"));
    EXPECT_FALSE(orvant::tools::readPasswordFile(dir.filePath("none"), &password, &error));
}

TEST(MqttOptions, TopicsAndItems)
{
    using orvant::tools::itemForMqttTopic;
    EXPECT_EQ(itemForMqttTopic("plant/l1", "plant/l1/TEMP"), "TEMP");
    EXPECT_EQ(itemForMqttTopic("plant/l1", "plant/l1/a/b"), "a/b");
    // An empty result means no item: neither the prefix itself nor the prefix with a bare slash
    // names one.
    EXPECT_EQ(itemForMqttTopic("plant/l1", "plant/l1"), "");
    EXPECT_EQ(itemForMqttTopic("plant/l1", "plant/l1/"), "");
    // The prefix has to end at a topic level: "plant/l10" starts with the same characters but is
    // another branch.
    EXPECT_EQ(itemForMqttTopic("plant/l1", "plant/l10/TEMP"), "");
    EXPECT_EQ(itemForMqttTopic("plant/l1", "plant/l1/" + QString(255, 'x')), QString(255, 'x'));
    // 255 characters is the longest item taken; a longer one gives no item instead of a shortened
    // name.
    EXPECT_EQ(itemForMqttTopic("plant/l1", "plant/l1/" + QString(256, 'x')), "");
    EXPECT_EQ(orvant::tools::mqttTopicForItem("plant/l1", "SP"), "plant/l1/SP");
}

// An option's value stands after '=' or in the next word, which is then used up.
TEST(OptionWords, ValueAfterEqualsOrInTheNextWord)
{
    struct Case
    {
        QStringList args;
        const char* name;
        const char* value;
        // Tells "--topic=", whose value is given but empty, from a closing "--period" that has
        // none.
        bool hasValue;
        qsizetype next; // where the caller goes on
    };
    // The first '=' after the name splits the word, so "--topic==a=b" keeps "=a=b"; a leading '='
    // does not split, so "=x" is a name and takes "y".
    const Case cases[] = {
        {{"--period=50", "x"}, "--period", "50", true, 1},
        {{"--period", "50", "x"}, "--period", "50", true, 2},
        {{"--period"}, "--period", "", false, 1},
        {{"--topic=", "x"}, "--topic", "", true, 1},
        {{"--topic==a=b"}, "--topic", "=a=b", true, 1},
        {{"=x", "y"}, "=x", "y", true, 2},
    };
    for (const Case& c : cases) {
        qsizetype at = 0;
        const orvant::tools::OptionWord word = orvant::tools::takeOption(c.args, &at);
        EXPECT_EQ(word.name, QString::fromUtf8(c.name)) << c.args.join(' ').toStdString();
        EXPECT_EQ(word.value, QString::fromUtf8(c.value)) << c.args.join(' ').toStdString();
        EXPECT_EQ(word.hasValue, c.hasValue) << c.args.join(' ').toStdString();
        // takeOption leaves the index on the last word it used, so that the caller's own ++i goes
        // on after it: "--period", "50" ends at 1 and the next word is 2.
        EXPECT_EQ(at + 1, c.next) << c.args.join(' ').toStdString();
    }
}

} // namespace
