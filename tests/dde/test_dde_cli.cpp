// orvant-dde end to end: each command against a server in another process.
#include "dde/objects/link_hub.h"
#include "dde/transport/protocol.h"
#include "tests/dde/server_process.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <gtest/gtest.h>
#include <span>

using orvant::test::ChildProcess;
using orvant::test::CommandResult;
using orvant::test::kWaitMs;
using orvant::test::waitForServer;

namespace {

// The names contain blanks, so the tests also cover server names of several words. They can be
// built before main() because applicationPid() needs no application object.
const QString kCliServer = orvant::test::uniqueName(QStringLiteral("Cli Test"));
const QString kDemoServer = orvant::test::uniqueName(QStringLiteral("Demo Test"));

// Suits only calls that end by themselves, since runProgram() kills the tool after kWaitMs and
// then reports -1. A serve, demo or advise that is meant to stay up is run as a ChildProcess
// instead.
CommandResult tool(const QStringList& arguments, const QStringList& environment = {})
{
    return orvant::test::runProgram(QStringLiteral("orvant-dde"), arguments, environment);
}

class CliTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Each test gets a fresh server with the same two items. The value of Text holds a blank
        // and an equals sign, so it arrives whole only if the argument is split at its first
        // equals sign. If the start fails, the fatal assertion keeps the test body from running.
        ASSERT_TRUE(
            orvant::test::startServe(m_serve, kCliServer, QStringLiteral("Data"),
                                     {QStringLiteral("Value=1.5"), QStringLiteral("Text=a b=c")}));
    }

    // Its destructor kills the server when the test ends, which frees the name for the next test.
    ChildProcess m_serve;
};

struct CliCase
{
    QStringList arguments;
    int exitCode;
    QString out;
    QString err; // expected start of stderr
};

// Runs each case in turn; an empty `err` means nothing may come on stderr.
void expectResults(std::span<const CliCase> cases)
{
    // The order matters: all cases talk to the same server, so a poke changes what later requests
    // return.
    for (const CliCase& c : cases) {
        const CommandResult result = tool(c.arguments);
        const std::string what = c.arguments.join(QLatin1Char(' ')).toStdString();
        EXPECT_EQ(result.exitCode, c.exitCode) << what << ": " << result.err.toStdString();
        EXPECT_EQ(result.out, c.out) << what;
        if (c.err.isEmpty())
            EXPECT_TRUE(result.err.isEmpty()) << what << ": " << result.err.toStdString();
        else
            EXPECT_TRUE(result.err.startsWith(c.err)) << what << ": " << result.err.toStdString();
    }
}

// The closing newline is part of the text, so even a comparison of the start alone pins the whole
// first line of stderr.
const QString k282 =
    QStringLiteral("DDE error 282: No foreign application responded to a DDE initiate\n");
const QString k285 =
    QStringLiteral("DDE error 285: Foreign application won't perform DDE method or operation\n");

TEST_F(CliTest, OneShotCommands)
{
    // Exit code 1 stands for a DDE error and 2 for wrong usage. An unknown topic gives 282 just as
    // an unknown server does, while an unknown item of a known topic gives 285. The different
    // spellings of server, topic and item check that case does not matter. The poked " 2,50 " must
    // come back with its blanks and comma, so values pass as text and are not parsed as numbers.
    const CliCase cases[] = {
        {{"topics", kCliServer}, 0, "Data\n", ""},
        {{"items", kCliServer.toLower(), "DATA"}, 0, "Value\nText\n", ""},
        {{"request", kCliServer, "Data", "value"}, 0, "1.5\n", ""},
        {{"request", kCliServer, "Data", "Text"}, 0, "a b=c\n", ""},
        {{"request", kCliServer, "Data", "Nope"}, 1, "", k285},
        {{"request", kCliServer, "Nope", "Value"}, 1, "", k282},
        {{"request", "Nobody", "Data", "Value"}, 1, "", k282},
        {{"items", kCliServer, "Nope"}, 1, "", k282},
        {{"poke", kCliServer, "Data", "Value", " 2,50 "}, 0, "", ""},
        {{"request", kCliServer, "Data", "Value"}, 0, " 2,50 \n", ""},
        {{"request", kCliServer, "Data"}, 2, "", "Usage: orvant-dde request"},
        {{"poke", kCliServer, "Data", "Value"}, 2, "", "Usage: orvant-dde poke"},
        {{"frobnicate"}, 2, "", "Usage: orvant-dde COMMAND"},
        {{}, 2, "", "Usage: orvant-dde COMMAND"},
        {{"demo", "--period", "fast"}, 2, "", "Usage: orvant-dde demo"},
    };
    expectResults(cases);
    // No line was consumed before, so this is the first Value line that serve printed: it reports
    // the poke, but not the value it started with.
    EXPECT_EQ(m_serve.waitForLine(QStringLiteral("Value\t")), QStringLiteral("Value\t 2,50 "));
}

TEST_F(CliTest, EveryCommandHasHelp)
{
    for (const char* command :
         {"topics", "items", "request", "poke", "advise", "serve", "demo", "record"}) {
        // Help that was asked for goes to stdout with status 0, whereas the usage text after a
        // mistake goes to stderr with status 2.
        const CommandResult result = tool({QLatin1String(command), QStringLiteral("--help")});
        EXPECT_EQ(result.exitCode, 0) << command;
        EXPECT_TRUE(
            result.out.startsWith(QStringLiteral("Usage: orvant-dde ") + QLatin1String(command)))
            << result.out.toStdString();
    }
    EXPECT_EQ(tool({QStringLiteral("--help")}).exitCode, 0);
}

// The version as orvant-graphic gives it, and the hidden lists behind the shell's
// completion: what runs on the bus, found as the connection dialog finds it.
TEST_F(CliTest, VersionAndCompletionLists)
{
    const QString version = QStringLiteral("orvant-dde %1.%2.%3\n")
                                .arg(ORVANT_VERSION_MAJOR)
                                .arg(ORVANT_VERSION_MINOR)
                                .arg(ORVANT_VERSION_PATCH);
    // Completion lists the items by name, Text before Value, while the items command keeps the
    // order in which they were created. An unknown server or topic gives an empty list with status
    // 0 and nothing on stderr, so no error text gets into the shell's prompt. Only a wrong number
    // of arguments is an error.
    const CliCase cases[] = {
        {{"--version"}, 0, version, ""},
        {{"complete", "topics", kCliServer.toLower()}, 0, "Data\n", ""},
        {{"complete", "items", kCliServer, "data"}, 0, "Text\nValue\n", ""},
        {{"complete", "items", "Nobody", "Data"}, 0, "", ""},
        {{"complete", "items", kCliServer, "Nope"}, 0, "", ""},
        {{"complete"}, 2, "", "Usage: orvant-dde complete"},
        {{"complete", "servers", "extra"}, 2, "", "Usage: orvant-dde complete"},
        {{"complete", "items", kCliServer}, 2, "", "Usage: orvant-dde complete"},
    };
    expectResults(cases);
    const CommandResult servers = tool({QStringLiteral("complete"), QStringLiteral("servers")});
    EXPECT_EQ(servers.exitCode, 0);
    // Other servers may be on the same bus, so the test looks for its own name among the lines and
    // does not compare the whole list. The name is listed in capitals.
    EXPECT_TRUE(servers.out.split(QLatin1Char('\n')).contains(kCliServer.toUpper()))
        << servers.out.toStdString();
}

TEST_F(CliTest, AdviseFollowsChangesAndEndsOnInterrupt)
{
    ChildProcess advise;
    ASSERT_TRUE(advise.start(QStringLiteral("orvant-dde"),
                             {QStringLiteral("advise"), kCliServer, QStringLiteral("Data"),
                              QStringLiteral("Value"), QStringLiteral("text")}));
    // The current values come first, without any change on the server. They must come in the order
    // of the arguments: waiting for Value consumes the lines before it, so a text line printed
    // earlier would be lost to the next wait. The item is printed as it was typed, here "text" for
    // Text.
    EXPECT_EQ(advise.waitForLine(QStringLiteral("Value\t")), QStringLiteral("Value\t1.5"));
    EXPECT_EQ(advise.waitForLine(QStringLiteral("text\t")), QStringLiteral("text\ta b=c"));
    // On serve's stdin the first blank ends the item name and the rest is the value, here "3.25
    // units".
    m_serve.write(QStringLiteral("Text 3.25 units"));
    EXPECT_EQ(advise.waitForLine(QStringLiteral("text\t")), QStringLiteral("text\t3.25 units"));
    advise.signal(SIGINT);
    ASSERT_TRUE(advise.waitForExit());
    // The interrupt must be handled by the program. Death by the signal itself would show up as
    // CrashExit.
    EXPECT_EQ(advise.process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(advise.exitCode(), 0);
}

TEST_F(CliTest, AdviseEndsWithStatusOneWhenTheServerLeaves)
{
    ChildProcess advise;
    ASSERT_TRUE(advise.start(
        QStringLiteral("orvant-dde"),
        {QStringLiteral("advise"), kCliServer, QStringLiteral("Data"), QStringLiteral("Value")}));
    // The first value proves that the link is up. Without this wait the server could be gone
    // before advise connects, and the test would see a failed connection instead of a lost one.
    ASSERT_FALSE(advise.waitForLine(QStringLiteral("Value\t")).isEmpty());
    m_serve.closeInput(); // serve ends with its input
    ASSERT_TRUE(m_serve.waitForExit());
    EXPECT_EQ(m_serve.exitCode(), 0);
    ASSERT_TRUE(advise.waitForExit());
    EXPECT_EQ(advise.exitCode(), 1);
    EXPECT_TRUE(advise.readStderr().contains("left the bus"));
}

TEST_F(CliTest, AdviseOfAMissingItemFails)
{
    // A missing item ends advise at once, so the tool can be run to its end here. The whole of
    // stderr is compared, which rules out any further message.
    const CommandResult result = tool(
        {QStringLiteral("advise"), kCliServer, QStringLiteral("Data"), QStringLiteral("Nope")});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.err, k285);
}

TEST_F(CliTest, ServeRefusesATakenName)
{
    // The name is taken in any spelling, and a different topic does not make it free.
    const CommandResult result =
        tool({QStringLiteral("serve"), kCliServer.toUpper(), QStringLiteral("Other")});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_TRUE(result.err.contains(QStringLiteral("already in use"))) << result.err.toStdString();
}

// Resident memory of a process in KiB, or -1 if it cannot be read. From a line such as "VmRSS:
// 5120 kB", mid(6) drops the label, trimming leaves "5120 kB", and the part before the blank gives
// 5120.
long residentKiB(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return -1;
}

// The newline that the tool prints is kept, so an empty value gives "\n" and a failed request
// gives an empty text.
QString requestValue(const QString& item)
{
    return tool({QStringLiteral("request"), kCliServer, QStringLiteral("Data"), item}).out;
}

// A line without end must not grow the server: it is dropped as it is read, once told.
TEST_F(CliTest, ServeDropsAnOverlongLineAsItIsReadAndGoesOn)
{
    m_serve.write(QStringLiteral("Value 2"));
    ASSERT_TRUE(QTest::qWaitFor([] { return requestValue("Value") == "2\n"; }, kWaitMs));
    const long before = residentKiB(m_serve.pid());
    const QByteArray chunk(1024 * 1024, 'x');
    QProcess& process = m_serve.process();
    // Written straight to the process, because ChildProcess::write() would add a newline and end
    // the line. The 48 chunks of 1 MiB then form one line that is still open.
    process.write("Big ");
    for (int i = 0; i < 48; ++i) {
        process.write(chunk);
        process.waitForBytesWritten(kWaitMs);
    }
    // Once nothing is left to write on this side, the server has read all but what the pipe holds.
    // The second measurement therefore falls in the middle of the line, when a server that stored
    // it would hold nearly 48 MiB.
    ASSERT_TRUE(QTest::qWaitFor([&] { return process.bytesToWrite() == 0; }, kWaitMs));
    const long during = residentKiB(m_serve.pid());
    // An empty text sends just the newline that ends the overlong line. The line after it must be
    // read as usual.
    m_serve.write(QString());
    m_serve.write(QStringLiteral("Value 3"));
    ASSERT_TRUE(QTest::qWaitFor([] { return requestValue("Value") == "3\n"; }, kWaitMs));
    // The limit is 8 MiB of growth for 48 MiB of input.
    EXPECT_LT(during - before, 8 * 1024)
        << "resident KiB before " << before << ", during " << during;
    EXPECT_EQ(requestValue("Big"), QString()) << "nothing of the dropped line is served";
    const QString err = QString::fromUtf8(m_serve.readStderr());
    EXPECT_EQ(err.count(QStringLiteral("line 2 ")), 1) << err.toStdString();
    // One newline in all of stderr means one message for the whole line, not one for each chunk
    // read.
    EXPECT_EQ(err.count(QLatin1Char('\n')), 1) << err.toStdString();
}

TEST_F(CliTest, ServeTakesItemNamesUpTo255Bytes)
{
    const QString longest(255, QLatin1Char('n'));
    const QString tooLong(256, QLatin1Char('n'));
    // Only 128 characters, but two bytes each: this name is refused only if the limit counts bytes
    // and not characters.
    const QString umlauts(128, QChar(0xE4)); // 256 bytes in UTF-8
    // The two refused names go first. Lines are handled in order, so once the last name answers,
    // both refusals are behind it.
    m_serve.write(tooLong + QStringLiteral(" 1"));
    m_serve.write(umlauts + QStringLiteral(" 1"));
    m_serve.write(longest + QStringLiteral(" 1"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return requestValue(longest) == "1\n"; }, kWaitMs));
    const QString items = tool({QStringLiteral("items"), kCliServer, QStringLiteral("Data")}).out;
    EXPECT_EQ(items, QStringLiteral("Value\nText\n") + longest + QLatin1Char('\n'));
    const QString err = QString::fromUtf8(m_serve.readStderr());
    EXPECT_EQ(err.count(QStringLiteral("over 255 bytes")), 2) << err.toStdString();

    // A name that is too long ends serve with status 1 when it is given as an argument. On stdin
    // it is only reported, and serve goes on.
    const CommandResult atStart = tool({QStringLiteral("serve"), QStringLiteral("Other Server"),
                                        QStringLiteral("T"), tooLong + QStringLiteral("=1")});
    EXPECT_EQ(atStart.exitCode, 1);
    EXPECT_TRUE(atStart.err.contains(QStringLiteral("over 255 bytes")))
        << atStart.err.toStdString();
    EXPECT_TRUE(tool({QStringLiteral("serve"), QStringLiteral("--help")})
                    .out.contains(QStringLiteral("255 bytes")));
}

// Whoever writes to standard input names the items; their number is bounded, and the
// items already served go on taking values.
TEST_F(CliTest, ServeCreatesAtMost4096Items)
{
    QByteArray lines;
    // With Value and Text there is room for 4094 more items, n0 to n4093. The last two lines,
    // n4094 and n4095, go over the limit and must give one message each.
    for (int i = 0; i < 4096; ++i) // two are served from the start
        lines += "n" + QByteArray::number(i) + " 1\n";
    m_serve.process().write(lines);
    // Sent last, this line shows that an existing item still takes values at the limit. It also
    // marks the point where all lines before it have been handled.
    m_serve.write(QStringLiteral("Value 7"));
    ASSERT_TRUE(QTest::qWaitFor([] { return requestValue("Value") == "7\n"; }, kWaitMs));
    const QStringList items = tool({QStringLiteral("items"), kCliServer, QStringLiteral("Data")})
                                  .out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    EXPECT_EQ(items.size(), 4096);
    EXPECT_TRUE(items.contains(QStringLiteral("n4093")));
    EXPECT_FALSE(items.contains(QStringLiteral("n4094")));
    EXPECT_EQ(requestValue("n4095"), QString());
    const QString err = QString::fromUtf8(m_serve.readStderr());
    EXPECT_EQ(err.count(QStringLiteral("not created")), 2) << err.toStdString();
    EXPECT_TRUE(err.contains(QStringLiteral("\"n4094\" not created"))) << err.toStdString();
    EXPECT_TRUE(tool({QStringLiteral("serve"), QStringLiteral("--help")})
                    .out.contains(QStringLiteral("at most 4096")));
}

// A bus of its own for one test, so that it can be taken away under the programs.
class PrivateBus
{
public:
    PrivateBus()
    {
        // Without forking, the daemon stays the direct child of this process, so stop() really
        // ends the bus. It prints its address on stdout, where the constructor reads it as the
        // first line.
        m_daemon.start(QStringLiteral("dbus-daemon"),
                       {QStringLiteral("--session"), QStringLiteral("--nofork"),
                        QStringLiteral("--print-address=1")});
        // If the daemon does not start or stays silent, the address remains empty and isUp()
        // returns false.
        if (m_daemon.waitForStarted(kWaitMs) && m_daemon.waitForReadyRead(kWaitMs))
            m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
    }
    ~PrivateBus() { stop(); }
    QStringList environment() const
    {
        // Handed to start() or tool() as an extra entry, this replaces the inherited session bus
        // for that child alone. The test process stays on its own bus.
        return {QStringLiteral("DBUS_SESSION_BUS_ADDRESS=") + m_address};
    }
    bool isUp() const { return !m_address.isEmpty(); }
    void stop()
    {
        // The destructor calls this again after a test has stopped the bus; with no process
        // running, both calls then do nothing.
        m_daemon.kill();
        m_daemon.waitForFinished(kWaitMs);
    }

private:
    QProcess m_daemon;
    QString m_address;
};

TEST(CliBusLoss, ServeDemoAndAdviseSayItAndExitWithOne)
{
    // Declared before the programs, so it is destroyed after them.
    PrivateBus bus;
    ASSERT_TRUE(bus.isUp());
    ChildProcess serve;
    ChildProcess demo;
    ChildProcess advise;
    // startServe() takes no environment and waits on the bus of the test process, so serve is
    // started by hand here and its readiness is checked further down with a request over the
    // private bus.
    ASSERT_TRUE(serve.start(QStringLiteral("orvant-dde"),
                            {QStringLiteral("serve"), QStringLiteral("Lost"), QStringLiteral("T"),
                             QStringLiteral("V=1")},
                            bus.environment()));
    ASSERT_TRUE(
        demo.start(QStringLiteral("orvant-dde"), {QStringLiteral("demo")}, bus.environment()));
    ASSERT_FALSE(demo.waitForLine(QStringLiteral("# serving")).isEmpty());
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return tool({QStringLiteral("request"), QStringLiteral("Lost"), QStringLiteral("T"),
                         QStringLiteral("V")},
                        bus.environment())
                       .exitCode == 0;
        },
        kWaitMs));
    // Without --service, demo serves under the name QDSV, which advise uses here.
    ASSERT_TRUE(advise.start(QStringLiteral("orvant-dde"),
                             {QStringLiteral("advise"), QStringLiteral("QDSV"),
                              QStringLiteral("PID1"), QStringLiteral("PID1.SP")},
                             bus.environment()));
    // By now all three programs are known to be at work on the bus, so what follows tests its loss
    // and not a failed start.
    ASSERT_FALSE(advise.waitForLine(QStringLiteral("PID1.SP\t")).isEmpty());
    bus.stop();
    for (ChildProcess* program : {&serve, &demo, &advise}) {
        // Nobody signals the programs or closes their input: they must notice the loss themselves
        // and end within the wait.
        ASSERT_TRUE(program->waitForExit()) << "still running without a bus";
        EXPECT_EQ(program->exitCode(), 1);
        const QByteArray err = program->readStderr();
        EXPECT_TRUE(err.contains("lost the connection to the D-Bus session bus"))
            << err.constData();
    }
}

TEST(CliWithoutBus, ReportsTheBusMessage)
{
    // The address names a socket that does not exist, so the tool fails before any server matters.
    // The message must begin with error 282 and also name the path, which tells the user which bus
    // was tried.
    const CommandResult result =
        tool({QStringLiteral("topics"), QStringLiteral("QDSV")},
             {QStringLiteral("DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/bus")});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_TRUE(result.err.startsWith(QStringLiteral("DDE error 282: ")))
        << result.err.toStdString();
    EXPECT_TRUE(result.err.contains(QStringLiteral("/nonexistent/bus")))
        << result.err.toStdString();
}

TEST(CliDemo, SetpointMovesProcessValueAndExitReachesHandshake)
{
    ChildProcess demo;
    ASSERT_TRUE(demo.start(QStringLiteral("orvant-dde"),
                           {QStringLiteral("demo"), QStringLiteral("--service"), kDemoServer,
                            QStringLiteral("--period"), QStringLiteral("50")}));
    ASSERT_TRUE(waitForServer(kDemoServer));
    const auto request = [](const char* item) {
        return tool(
            {QStringLiteral("request"), kDemoServer, QStringLiteral("PID1"), QLatin1String(item)});
    };
    // The setpoint is 50.00 at the start, which the checks below rely on when they move it to 80.
    EXPECT_EQ(request("PID1.SP").out, QStringLiteral("50.00\n"));
    EXPECT_EQ(
        tool({QStringLiteral("items"), kDemoServer, QStringLiteral("PID1")}).out,
        QStringLiteral("PID1.PV\nPID1.SP\nPID1.OUT\nPID1.ERR\nPID1.KP\nPID1.TI\nHandshake\n"));
    const QStringList poke = {QStringLiteral("poke"), kDemoServer, QStringLiteral("PID1")};
    // Both pokes must be refused: PID1.PV takes no value from clients, and PID1.SP takes no text
    // that is not a number.
    EXPECT_EQ(tool(poke + QStringList{QStringLiteral("PID1.PV"), QStringLiteral("1")}).exitCode, 1);
    EXPECT_EQ(tool(poke + QStringList{QStringLiteral("PID1.SP"), QStringLiteral("hot")}).exitCode,
              1);
    ASSERT_EQ(tool(poke + QStringList{QStringLiteral("PID1.SP"), QStringLiteral("80")}).exitCode,
              0);
    // This is the first PID1.SP line that demo printed, so the refused "hot" left no trace. The
    // value is shown as it was poked, 80 and not 80.00.
    EXPECT_EQ(demo.waitForLine(QStringLiteral("PID1.SP\t")), QStringLiteral("PID1.SP\t80"));
    // From a setpoint of 50, a process value above 70 is reached only if it follows the new one. A
    // request that fails gives an empty text, which converts to 0, and the wait simply goes on.
    EXPECT_TRUE(QTest::qWaitFor([&] { return request("PID1.PV").out.toDouble() > 70.0; }, kWaitMs));

    ChildProcess handshake;
    ASSERT_TRUE(handshake.start(QStringLiteral("orvant-dde"),
                                {QStringLiteral("advise"), kDemoServer, QStringLiteral("PID1"),
                                 QStringLiteral("Handshake")}));
    // The empty start value shows that the link stands before exit is sent; otherwise EXIT could
    // pass before anyone listens.
    ASSERT_EQ(handshake.waitForLine(QStringLiteral("Handshake\t")), QStringLiteral("Handshake\t"));
    demo.write(QStringLiteral("exit"));
    EXPECT_EQ(handshake.waitForLine(QStringLiteral("Handshake\t")),
              QStringLiteral("Handshake\tEXIT"));
    // The item is empty again while demo still answers. A lone newline is an empty value, whereas
    // a failed request would print nothing.
    EXPECT_EQ(request("Handshake").out, QStringLiteral("\n")); // not left for later clients
}

} // namespace

namespace {

// Returns the first Python block of the notes without its fences, or an empty text if the file or
// the block is missing; the test asserts that it is not empty.
QString pythonExampleFromDocs()
{
    QFile doc(QStringLiteral(ORVANT_DOCS_DIR "/dde-protocol.md"));
    if (!doc.open(QIODevice::ReadOnly))
        return {};
    const QString text = QString::fromUtf8(doc.readAll());
    const qsizetype start = text.indexOf(QStringLiteral("```python\n"));
    // The opening fence with its newline is 10 characters long, so the search for the closing one
    // starts behind it, and the same 10 are left out of the returned text.
    const qsizetype end = text.indexOf(QStringLiteral("```"), start + 10);
    return start < 0 || end < 0 ? QString() : text.mid(start + 10, end - start - 10);
}

// The Python server printed in the protocol notes works with the tool as printed.
TEST(ProtocolNotes, PythonExampleServesTheTool)
{
    // The suite installs python3-dbus and python3-gi (scripts/packages.txt) for Debian's
    // own interpreter, not whichever python3 comes first on PATH; without them this check
    // must fail, not pass unseen.
    const QString python = QStringLiteral("/usr/bin/python3");
    ASSERT_TRUE(QFileInfo(python).isExecutable()) << "python3 is not installed";
    const CommandResult modules =
        orvant::test::runProgram(python, {QStringLiteral("-c"), QStringLiteral("import dbus, gi")});
    ASSERT_EQ(modules.exitCode, 0)
        << "python3-dbus and python3-gi are needed: " << modules.err.toStdString();
    QTemporaryDir dir;
    QFile script(dir.filePath(QStringLiteral("server.py")));
    const QString server = orvant::test::uniqueName(QStringLiteral("PyData"));
    // Only the bus name is replaced, so that test runs side by side do not collide; all other code
    // runs as printed.
    const QString code = pythonExampleFromDocs().replace(QStringLiteral("org.orvant.dde.mydata"),
                                                         orvant::dde::busNameForServer(server));
    ASSERT_FALSE(code.isEmpty());
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write(code.toUtf8());
    // Closing writes the buffered text to disk before Python opens the file.
    script.close();
    ChildProcess pythonServer;
    ASSERT_TRUE(pythonServer.start(python, {script.fileName()}));
    ASSERT_TRUE(waitForServer(server));

    // The example must ignore case in server and topic names as the C++ server does, and below it
    // must give the same error for a missing item.
    EXPECT_EQ(tool({QStringLiteral("items"), server.toLower(), QStringLiteral("PLANT")}).out,
              QStringLiteral("Level\n"));
    EXPECT_EQ(
        tool({QStringLiteral("request"), server, QStringLiteral("Plant"), QStringLiteral("Nope")})
            .err,
        k285);
    ChildProcess advise;
    ASSERT_TRUE(advise.start(
        QStringLiteral("orvant-dde"),
        {QStringLiteral("advise"), server, QStringLiteral("Plant"), QStringLiteral("Level")}));
    EXPECT_EQ(advise.waitForLine(QStringLiteral("Level\t")), QStringLiteral("Level\t12.5"));
    EXPECT_EQ(tool({QStringLiteral("poke"), server, QStringLiteral("Plant"),
                    QStringLiteral("level"), QStringLiteral("13")})
                  .exitCode,
              0);
    // The new value reaches advise only if the example announces changes to its clients. The poke
    // spells the item "level", while the line keeps the spelling given to advise.
    EXPECT_EQ(advise.waitForLine(QStringLiteral("Level\t")), QStringLiteral("Level\t13"));
}

} // namespace
