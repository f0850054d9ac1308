// orvant-dde modbus end to end: pymodbus as the device, the bridge and its clients each in
// a process of their own, on the private bus of the test run.
#include "dde/objects/dde_link.h"
#include "dde/objects/link_hub.h"
#include "tests/dde/server_process.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <vector>

using orvant::test::ChildProcess;
using orvant::test::CommandResult;
using orvant::test::kWaitMs;

namespace {

const QString kTopic = QStringLiteral("LINE1");

// The registers modbus_server.py serves (protocol addresses from 0).
const char kMap[] = "# the test device\n"
                    "I16 holding 0\n"
                    "U16 holding 1 uint16\n"
                    "I32 holding 2 int32\n"
                    "U32 holding 4 uint32\n"
                    "F32 holding 6 float32\n"
                    "FLOW holding 10 int16 0.1\n"
                    "W16 holding 11\n"
                    "WF holding 12 float32 2 1\n"
                    "F14 holding 14 float32\n"
                    "BAD holding 20\n"
                    "NEAR holding 21\n"
                    "IN0 input 0\n"
                    "INF input 1 float32 1 -1.5\n"
                    "C0 coil 0\n"
                    "C1 coil 1\n"
                    "D0 discrete 0\n";

// For commands that end by themselves. The device, the bridge and an advise keep running and are
// ChildProcess objects instead.
CommandResult tool(const QStringList& arguments)
{
    return orvant::test::runProgram(QStringLiteral("orvant-dde"), arguments);
}

// SetUp provides a server name, the default map and a running device, but no bridge: each test
// calls startBridge() itself, after it has chosen its options and, where needed, put another map
// into m_mapFile.
class ModbusBridgeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_server = orvant::test::uniqueName(QStringLiteral("Plc %1").arg(
            QString::fromLatin1(::testing::UnitTest::GetInstance()->current_test_info()->name())));
        m_mapFile = writeMap(kMap);
        startDevice(0);
    }

    // Port 0 leaves the choice to the device, which reports it in a line such as "port 15020"; the
    // part after the space becomes m_port. Text that is no number turns into 0 and fails the last
    // check. An ASSERT in a helper like this leaves only the helper, not the test that called it.
    void startDevice(int port)
    {
        ASSERT_TRUE(
            m_device.start(QStringLiteral("/usr/bin/python3"),
                           {QStringLiteral(ORVANT_MODBUS_SERVER_SCRIPT), QString::number(port)}));
        const QString line = m_device.waitForLine(QStringLiteral("port "));
        ASSERT_FALSE(line.isEmpty()) << m_device.readStderr().toStdString();
        m_port = line.section(QLatin1Char(' '), 1).toInt();
        ASSERT_GT(m_port, 0);
    }

    void stopDevice()
    {
        // The device is killed without a chance to close down in order, as in a real failure. The
        // wait makes sure it is gone before startDevice() asks for the same port.
        m_device.process().kill();
        ASSERT_TRUE(m_device.waitForExit());
    }

    QString writeMap(const QByteArray& text)
    {
        // The counter gives each map a file of its own: SetUp writes map1.txt, a test's own map
        // becomes map2.txt.
        const QString path = m_dir.filePath(QStringLiteral("map%1.txt").arg(++m_maps));
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write(text);
        return path;
    }

    QString device() const { return QStringLiteral("127.0.0.1:%1").arg(m_port); }

    void startBridge(const QStringList& options)
    {
        // The device is polled every 100 ms, and the fixed waits in the tests are chosen to span
        // several such periods. m_port and m_mapFile are read here, so later changes to them do
        // not reach a running bridge.
        ASSERT_TRUE(m_bridge.start(QStringLiteral("orvant-dde"),
                                   QStringList{QStringLiteral("modbus"), QStringLiteral("--device"),
                                               device(), QStringLiteral("--period"),
                                               QStringLiteral("100")} +
                                       options + QStringList{m_mapFile, m_server, kTopic}));
        // A request sent before the server's name is there would fail, so no test goes on until it
        // has appeared.
        ASSERT_TRUE(waitForServer(true)) << m_bridge.readStderr().toStdString();
    }

    bool waitForServer(bool running) { return orvant::test::waitForServer(m_server, running); }

    // A failure comes back as text starting with "error: ", so a comparison with the expected
    // value fails and shows the reason. An item without a value gives an empty string, which stays
    // distinct from a failure.
    QString request(const QString& item)
    {
        const CommandResult result = tool({QStringLiteral("request"), m_server, kTopic, item});
        return result.exitCode == 0 ? result.out.trimmed() : QStringLiteral("error: ") + result.err;
    }

    CommandResult poke(const QString& item, const QString& value)
    {
        return tool({QStringLiteral("poke"), m_server, kTopic, item, value});
    }

    QTemporaryDir m_dir;
    int m_maps = 0;
    QString m_mapFile;
    QString m_server;
    ChildProcess m_device;
    int m_port = 0;
    ChildProcess m_bridge;
};

TEST_F(ModbusBridgeTest, ValuesOfEachTypeAreServedScaledAndAnUnchangedValueRaisesNoChanged)
{
    startBridge({});
    // A value is the register times the map's factor plus its offset: FLOW 21.5 is 215 * 0.1, WF 1
    // is 0 * 2 + 1, and INF 20 is 21.5 * 1 - 1.5. BAD, which the device refuses, is served empty,
    // while NEAR at the very next address must still get its 7.
    const struct
    {
        const char* item;
        const char* value;
    } cases[] = {
        {"I16", "-5"},   {"U16", "65000"}, {"I32", "-100000"}, {"U32", "3000000000"},
        {"F32", "21.5"}, {"FLOW", "21.5"}, {"W16", "0"},       {"WF", "1"},
        {"BAD", ""},     {"NEAR", "7"},    {"IN0", "1234"},    {"INF", "20"},
        {"C0", "1"},     {"C1", "0"},      {"D0", "1"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(request(QLatin1String(c.item)), QLatin1String(c.value)) << c.item;

    // An advise prints the current value first and then a line for each change it is told of.
    ChildProcess advise;
    ASSERT_TRUE(advise.start(QStringLiteral("orvant-dde"),
                             {QStringLiteral("advise"), m_server, kTopic, QStringLiteral("NEAR")}));
    EXPECT_EQ(advise.waitForLine(QStringLiteral("NEAR")), QStringLiteral("NEAR\t7"));
    QTest::qWait(1000); // ten periods of the same value
    // The device takes commands on its standard input; this one changes the holding register
    // behind NEAR.
    m_device.write(QStringLiteral("set h 21 8"));
    EXPECT_EQ(advise.waitForLine(QStringLiteral("NEAR")), QStringLiteral("NEAR\t8"));
    // Leaves time for a repeated 8 to show up. The full list of lines then proves that neither
    // value was reported twice.
    QTest::qWait(500);
    EXPECT_EQ(advise.allLines(), (QStringList{"NEAR\t7", "NEAR\t8"}));

    // Every period asks for the bad address again; it is reported once.
    const QString errors = QString::fromUtf8(m_bridge.readStderr());
    EXPECT_EQ(errors.count(QLatin1String("BAD (holding register 20, map line 11): Illegal data "
                                         "address (exception 2)")),
              1)
        << errors.toStdString();
}

// The map's UNIT LOW HIGH reach a client through ItemInfo, beside the value they describe.
TEST_F(ModbusBridgeTest, UnitAndRangeOfTheMapAreTheItemsInformation)
{
    // The literal is split after the degree sign's UTF-8 bytes because the C that follows is a hex
    // digit and would be taken into the escape. Factor and offset are written out, even as 1 and
    // 0, since the unit comes after them.
    m_mapFile = writeMap("F32 holding 6 float32 1 0 \xc2\xb0"
                         "C 0 120\n"
                         "FLOW holding 10 int16 0.1 0 m3/h\n"
                         "I16 holding 0\n");
    startBridge({});
    orvant::dde::LinkHub hub;
    orvant::ItemInfo f32;
    f32.unit = QStringLiteral("\u00B0C");
    f32.low = 0.0;
    f32.high = 120.0;
    orvant::ItemInfo flow;
    flow.unit = QStringLiteral("m3/h");
    // "flow" in small letters must find the map's FLOW. I16 has neither unit nor range, yet an
    // answer is expected for it too, an empty one.
    const std::pair<const char*, orvant::ItemInfo> cases[] = {
        {"F32", f32}, {"flow", flow}, {"I16", {}}};
    for (const auto& [item, expected] : cases) {
        orvant::dde::DdeLink link(hub);
        std::vector<orvant::ItemInfo> answers;
        QObject::connect(&link, &orvant::dde::DdeLink::itemInfoArrived,
                         [&answers](const orvant::ItemInfo& info) { answers.push_back(info); });
        // Everything is set before setLinkMode(), which makes the link. The answer arrives as a
        // signal, so the wait below has to keep the event loop running.
        link.setAsksItemInfo(true);
        link.setLinkTopic(m_server + u'|' + kTopic);
        link.setLinkItem(QLatin1String(item));
        ASSERT_TRUE(link.setLinkMode(orvant::dde::LinkAutomatic).ok()) << item;
        ASSERT_TRUE(QTest::qWaitFor([&answers] { return !answers.empty(); }, kWaitMs)) << item;
        EXPECT_EQ(answers.front(), expected) << item;
    }
    // The unit stays out of the value itself: a plain request still gives the bare number.
    EXPECT_EQ(request(QStringLiteral("F32")), QStringLiteral("21.5"));
}

TEST_F(ModbusBridgeTest, WordOrderLowReadsTheLowWordFirst)
{
    // LOWF's registers hold 0.1 with the low word first. I32 covers the same two registers as in
    // the default map, where high word first they read -100000, or 0xFFFE7960.
    m_mapFile = writeMap("LOWF holding 8 float32\nI32 holding 2 int32\n");
    startBridge({QStringLiteral("--word-order"), QStringLiteral("low")});
    EXPECT_EQ(request(QStringLiteral("LOWF")), QStringLiteral("0.1"));
    // 0xFFFE 0x7960 read low word first is 0x7960FFFE.
    EXPECT_EQ(request(QStringLiteral("I32")), QString::number(0x7960FFFE));
}

TEST_F(ModbusBridgeTest, WithoutAllowWritesEveryPokeIsRefusedAndNothingIsSent)
{
    startBridge({});
    const CommandResult refused = poke(QStringLiteral("W16"), QStringLiteral("5"));
    EXPECT_EQ(refused.exitCode, 1);
    // Not 285, which the write dialog passes over: the user must learn why.
    EXPECT_TRUE(
        refused.err.startsWith(QLatin1String("DDE error 282: Writes are off at the bridge")))
        << refused.err.toStdString();
    // Handshake is not an item of the map. A poke to it succeeds even with writes off, but it must
    // not reach the device either.
    EXPECT_EQ(poke(QStringLiteral("Handshake"), QStringLiteral("WRITE")).exitCode, 0);
    // There is no line to wait for when none should come, so three periods are given for a stray
    // write to show.
    QTest::qWait(300);
    EXPECT_FALSE(m_device.allLines().join('\n').contains(QLatin1String("write")))
        << m_device.allLines().join('\n').toStdString();
    EXPECT_EQ(request(QStringLiteral("W16")), QStringLiteral("0"));
}

TEST_F(ModbusBridgeTest, AllowedWritesReachTheDeviceAndRefusedOnesSendNothing)
{
    startBridge({QStringLiteral("--allow-writes")});
    // The device logs registers as unsigned words: -7 becomes 65536 - 7 = 65529. A float fills
    // two, high word first, so 0.1 = 0x3DCCCCCD is logged as 15820 52429.
    const struct
    {
        const char* item;
        const char* value;
        const char* written; // the device's line, or the tool's error
    } cases[] = {
        {"W16", "-7", "write h 11 65529"},
        {"WF", "22.5", "write h 12 16684 0"}, // (22.5 - 1) / 2 = 10.75 = 0x412C0000
        {"F14", "0.1", "write h 14 15820 52429"},
        {"C1", "1", "write c 1 1"},
        {"W16", "40000", "DDE error 282: 40000 is out of range: W16 takes -32768 to 32767"},
        {"C1", "2", "DDE error 282: \"2\" is not 0 or 1"},
        // Still 285, which the write dialog passes over, but saying why.
        {"IN0", "5",
         "DDE error 285: Foreign application won't perform DDE method or operation (IN0 is an "
         "input register and read-only)\n"},
        {"D0", "1",
         "DDE error 285: Foreign application won't perform DDE method or operation (D0 is a "
         "discrete input and read-only)\n"},
        {"BAD", "1", "DDE error 282: The device did not take BAD: Illegal data address"},
    };
    for (const auto& c : cases) {
        const CommandResult result = poke(QLatin1String(c.item), QLatin1String(c.value));
        const QString expected = QLatin1String(c.written);
        // The expected text also selects the check: one that begins with "write" is an accepted
        // poke and must match the device's line exactly, any other is compared with the start of
        // the tool's error.
        if (expected.startsWith(QLatin1String("write"))) {
            EXPECT_EQ(result.exitCode, 0) << c.item << ": " << result.err.toStdString();
            EXPECT_EQ(m_device.waitForLine(QStringLiteral("write")), expected) << c.item;
        } else {
            EXPECT_EQ(result.exitCode, 1) << c.item;
            EXPECT_TRUE(result.err.startsWith(expected))
                << c.item << ": " << result.err.toStdString();
        }
    }
    // The refused pokes sent nothing: the next write line is the next accepted poke.
    EXPECT_EQ(poke(QStringLiteral("W16"), QStringLiteral("3")).exitCode, 0);
    // Had a refused poke been written after all, its line would come first and be returned here
    // instead.
    EXPECT_EQ(m_device.waitForLine(QStringLiteral("write")), QStringLiteral("write h 11 3"));
    // The float written reads back from the device as written.
    EXPECT_TRUE(QTest::qWaitFor([&] { return request(QStringLiteral("F14")) == "0.1"; }, kWaitMs));
    // The refused "2" must not have disturbed the 1 written before it.
    EXPECT_EQ(request(QStringLiteral("C1")), QStringLiteral("1"));
    EXPECT_EQ(m_bridge.process().state(), QProcess::Running);
}

TEST_F(ModbusBridgeTest, StoppedDeviceGivesUpTheNameAndARestartedOneTakesItBack)
{
    startBridge({});
    EXPECT_EQ(request(QStringLiteral("I16")), QStringLiteral("-5"));
    // The bridge keeps the address it was started with, so the device has to come back on this
    // very port; startDevice() overwrites m_port.
    const int port = m_port;
    stopDevice();
    // Without its device the bridge withdraws the server name, so clients see the server gone
    // instead of old values.
    EXPECT_TRUE(waitForServer(false));
    EXPECT_TRUE(m_bridge.waitForLine(QStringLiteral("# lost device")).contains(device()));

    startDevice(port);
    EXPECT_TRUE(waitForServer(true)) << m_bridge.allLines().join('\n').toStdString();
    EXPECT_EQ(request(QStringLiteral("I16")), QStringLiteral("-5"));
}

// Needs no device and so no fixture: each of these starts has to end with an error before any
// values are served.
TEST(ModbusBridgeStart, MapFileErrorsAndWrongUsageEndTheBridgeAtStart)
{
    QTemporaryDir dir;
    const QString badMap = dir.filePath(QStringLiteral("bad.txt"));
    QFile file(badMap);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("TEMP holding 0 float32\nFLOW holding 1 real\n");
    file.close();
    const QString server = orvant::test::uniqueName(QStringLiteral("Plc Start"));
    const struct
    {
        QStringList args;
        int exitCode;
        QString message;
    } cases[] = {
        {{"modbus", "--device", "127.0.0.1:1", badMap, server, kTopic},
         78,
         QStringLiteral("map file %1: line 2: \"real\" is not int16").arg(badMap)},
        {{"modbus", "--device", "127.0.0.1:1", dir.filePath("none.txt"), server, kTopic},
         78,
         QStringLiteral("cannot read the map file %1").arg(dir.filePath("none.txt"))},
        {{"modbus", badMap, server, kTopic}, 2, QStringLiteral("--device HOST[:PORT] is needed")},
        {{"modbus", "--device", "h", "--period", "10", badMap, server, kTopic},
         2,
         QStringLiteral("--period is 50 to 60000 ms")},
    };
    for (const auto& c : cases) {
        const CommandResult result = tool(c.args);
        EXPECT_EQ(result.exitCode, c.exitCode) << c.args.join(' ').toStdString();
        EXPECT_TRUE(result.err.contains(c.message))
            << c.args.join(' ').toStdString() << ": " << result.err.toStdString();
    }
}

} // namespace
