/*
 * Runs the built orvant-graphic program as a child process and judges it from outside, by exit
 * status, output streams, the files it leaves and what its server was poked. toolEnvironment gives
 * each run a temporary folder for settings and data, and either the offscreen platform or no
 * display at all. Runs that end by themselves go through runProgram, while the signal tests start
 * a QProcess of their own, wait until /proc shows the handlers in place, and only then send the
 * signal. Exit status 0 stands for a normal end, 1 for work that failed and 2 for a bad command
 * line.
 */
#include "core/string_table.h"
#include "tests/app/serve_process.h"
#include "tests/recording/archive_faults.h"
#include "tests/recording/archive_file.h"

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <csignal>
#include <cstring>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace orvant {
namespace {

// Where the tool runs: on the offscreen platform, or with no display at all (no
// DISPLAY, no WAYLAND_DISPLAY and no platform chosen), as from a plain ssh session.
enum class Display
{
    Offscreen,
    None
};

// Starts from the test's own environment, so whatever is not overridden here reaches the program
// unchanged. Settings and data share `configHome`, which the tests point at a temporary folder of
// their own.
QProcessEnvironment toolEnvironment(const QString& configHome, Display display)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), configHome);
    // The program archives into the data folder: keep it out of the user's.
    env.insert(QStringLiteral("XDG_DATA_HOME"), configHome);
    // An existing runtime folder is kept; the temporary one only fills the gap.
    if (!env.contains(QStringLiteral("XDG_RUNTIME_DIR")))
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), configHome);
    if (display == Display::Offscreen) {
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        return env;
    }
    // All three have to go: any one inherited from the desktop running the tests could still lead
    // the program to a window system.
    for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
        env.remove(QString::fromLatin1(name));
    return env;
}

test::CommandResult runTool(const QStringList& args, const QString& configHome,
                            Display display = Display::Offscreen)
{
    return test::runProgram(QStringLiteral("orvant-graphic"), args,
                            toolEnvironment(configHome, display));
}

// Options that need no window are answered before any window system is touched, so
// they behave the same with a display and without one.
TEST(Program, OwnOptions)
{
    QTemporaryDir config;
    // One command line with its exit status and a piece of text looked for in each stream. Only a
    // part is compared, so the version test pins "orvant-graphic 1." and leaves the rest of the
    // number open.
    struct Case
    {
        QStringList args;
        int exitCode;
        const char* expectOut;
        const char* expectErr;
    };
    const Case cases[] = {
        {{QStringLiteral("--version")}, 0, "orvant-graphic 1.", ""},
        {{QStringLiteral("--help")}, 0, "--snapshot FILE", ""},
        {{QStringLiteral("-h")}, 0, "Usage: orvant-graphic", ""},
        {{QStringLiteral("--bogus")}, 2, "", "unknown option --bogus"},
        {{QStringLiteral("--after"), QStringLiteral("soon")}, 2, "", "not a valid number"},
        {{QStringLiteral("--snapshot")}, 2, "", "--snapshot needs a file name"},
    };
    // Six command lines on two displays make twelve runs; the trace names the arguments and the
    // display of the one that failed.
    for (const Display display : {Display::Offscreen, Display::None}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.args.join(' ').toStdString() +
                         (display == Display::None ? " without a display" : " offscreen"));
            const test::CommandResult r = runTool(c.args, config.path(), display);
            EXPECT_EQ(r.exitCode, c.exitCode) << r.err.toStdString();
            EXPECT_TRUE(r.out.contains(QLatin1String(c.expectOut))) << r.out.toStdString();
            EXPECT_TRUE(r.err.contains(QLatin1String(c.expectErr))) << r.err.toStdString();
        }
    }
}

TEST(Program, SnapshotRecordsAndClosesThroughNormalShutdown)
{
    QTemporaryDir dir;
    const QString server = test::uniqueServerName("SNAP");
    test::ServeProcess srv(server, QStringLiteral("PID1"),
                           {QStringLiteral("A=5"), QStringLiteral("Handshake=")});
    ASSERT_TRUE(srv.start());
    const QString png = dir.filePath(QStringLiteral("window.png"));
    const test::CommandResult r =
        runTool({QStringLiteral("--snapshot"), png, QStringLiteral("--after"),
                 QStringLiteral("1.5"), server, QStringLiteral("PID1"), QStringLiteral("A")},
                dir.path());
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    QImage shot(png);
    // An assertion, since the width of a picture that was not written would say nothing.
    ASSERT_FALSE(shot.isNull());
    EXPECT_GE(shot.width(), 533) << "at least the minimum window width";
    // Polled instead of checked once, because the poke reaches the test by way of the server and
    // may be seen later than the program's exit.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return srv.pokes().contains(QStringLiteral("Handshake\tEXIT")); }, 5000))
        << "the snapshot run closes like the user would";
    // The settings folder of this run is `dir`, so a file saved at exit would turn up here.
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("Orvant/GraphicTool.ini"))))
        << "nothing is saved at exit";
}

TEST(Program, UnwritableSnapshotFails)
{
    // The temporary folder is new and nobody creates missing/dir in it, so the picture has no
    // folder to go into. The status is 1, not the 2 of a bad option: the command line itself was
    // fine.
    QTemporaryDir dir;
    const test::CommandResult r =
        runTool({QStringLiteral("--snapshot"), dir.filePath(QStringLiteral("missing/dir/x.png")),
                 QStringLiteral("--after"), QStringLiteral("0.2")},
                dir.path());
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains(QLatin1String("cannot write the snapshot")));
}

// --export and --snapshot write a pipe or a device in place: standard output, /dev/null,
// a FIFO that a reader holds open; a full device and a FIFO nobody reads fail with the cause.
TEST(Program, ExportAndSnapshotIntoPipesAndDevices)
{
    QTemporaryDir dir;
    QProcessEnvironment env = toolEnvironment(dir.path(), Display::Offscreen);
    // The error texts below are compared in English, whatever language the tests run under.
    env.insert(QStringLiteral("ORVANT_LANG"), QStringLiteral("en"));
    // Each run gets the same short --after, so the calls below differ only in their targets.
    const auto run = [&](const QStringList& args) {
        return test::runProgram(QStringLiteral("orvant-graphic"),
                                args + QStringList{"--after", "0.3"}, env);
    };

    // No variable is named, so the header line of the export is just "time"; the picture goes to
    // /dev/null and does not mix with it.
    test::CommandResult r = run({"--export", "/dev/stdout", "--snapshot", "/dev/null"});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.startsWith(QStringLiteral("time\n"))) << r.out.left(200).toStdString();
    // Writing to a temporary file and renaming it over the target would, given the rights, turn
    // the device into a regular file.
    EXPECT_FALSE(QFileInfo(QStringLiteral("/dev/null")).isFile());

    // /dev/full accepts being opened and fails writes with "no space left", so the error comes
    // from writing, not from opening.
    r = run({"--export", "/dev/full"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains(QLatin1String("No space left on device"))) << r.err.toStdString();

    const QString fifo = dir.filePath(QStringLiteral("pipe"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // A plain blocking open of a FIFO for writing waits until someone reads it. Here nobody does,
    // so the run has to give up by itself with status 1.
    r = run({"--snapshot", fifo, "--link-timeout", "300"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains(QLatin1String("No program opened it for reading")))
        << r.err.toStdString();

    // cat blocks while opening the FIFO until a writer comes, and ends once the writer has closed
    // it.
    QProcess reader;
    reader.start(QStringLiteral("/bin/cat"), {fifo});
    ASSERT_TRUE(reader.waitForStarted());
    r = run({"--snapshot", fifo});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    // waitForFinished() returns false for a process that has already ended, so the state is asked
    // first.
    ASSERT_TRUE(reader.state() == QProcess::NotRunning || reader.waitForFinished(10000));
    // These are the first six bytes of the PNG signature.
    EXPECT_TRUE(reader.readAllStandardOutput().startsWith("\x89PNG\r\n"))
        << "the picture came through";
    EXPECT_FALSE(QFileInfo(fifo).isFile()) << "the pipe stays a pipe";
}

// True once the process catches every one of the signals (SigCgt of /proc/PID/status).
bool catchesSignals(qint64 pid, std::initializer_list<int> numbers)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    // A process that is gone has no status file. The callers poll, so false just means another
    // try.
    if (!status.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (!line.startsWith("SigCgt:"))
            continue;
        bool ok = false;
        // The mask is hexadecimal, and signal n is bit n - 1: SIGHUP (1) is 0x1, SIGINT (2) is 0x2
        // and SIGTERM (15) is 0x4000, so all three together need 0x4003. A mask that cannot be
        // parsed leaves `ok` false, and with it the result.
        const qulonglong mask = line.mid(7).trimmed().toULongLong(&ok, 16);
        for (const int n : numbers)
            ok = ok && (mask & (1ULL << (n - 1))) != 0;
        return ok;
    }
    return false;
}

// A logout (SIGHUP), Ctrl+C (SIGINT) or kill (SIGTERM) closes the window the normal way:
// links closed and EXIT poked into the handshake, then a normal exit.
TEST(Program, TerminationSignalClosesLikeTheUser)
{
    // Each signal gets a new server, folder and process, so the pokes counted at the end belong to
    // this run alone.
    for (const int number : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(strsignal(number));
        QTemporaryDir dir;
        const QString server = test::uniqueServerName("SIG");
        test::ServeProcess srv(server, QStringLiteral("PID1"),
                               {QStringLiteral("A=5"), QStringLiteral("Handshake=")});
        ASSERT_TRUE(srv.start());
        QProcess tool;
        tool.setProcessEnvironment(toolEnvironment(dir.path(), Display::Offscreen));
        tool.start(test::binPath(QStringLiteral("orvant-graphic")),
                   {server, QStringLiteral("PID1"), QStringLiteral("A")});
        ASSERT_TRUE(tool.waitForStarted(test::kWaitMs));
        // Until the handlers are installed a signal takes its default action and kills the
        // process, which would fail the test for the wrong reason.
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                return catchesSignals(tool.processId(), {SIGTERM, SIGINT, SIGHUP});
            },
            5000));
        // Handlers in place do not mean that start-up is complete, so it gets a little longer.
        QTest::qWait(300);
        ::kill(pid_t(tool.processId()), number);
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return tool.state() == QProcess::NotRunning; }, test::kWaitMs));
        // QProcess reports death by an uncaught signal as CrashExit, so NormalExit shows that the
        // handler did its work.
        EXPECT_EQ(tool.exitStatus(), QProcess::NormalExit)
            << tool.readAllStandardError().toStdString();
        EXPECT_EQ(tool.exitCode(), 0);
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return srv.pokes().contains(QStringLiteral("Handshake\tEXIT")); }, 5000));
        // The wait above is satisfied by one poke or more; this makes sure that signal and window
        // closing do not each send one.
        EXPECT_EQ(srv.pokes().count(QStringLiteral("Handshake\tEXIT")), 1);
    }
}

// A signal that comes while a start-up message is open still ends the program.
TEST(Program, TerminationSignalDuringAStartUpMessage)
{
    QTemporaryDir dir;
    QProcess tool;
    tool.setProcessEnvironment(toolEnvironment(dir.path(), Display::Offscreen));
    // No server is started here; the forty-letter server name is what brings up the message.
    tool.start(test::binPath(QStringLiteral("orvant-graphic")),
               {QStringLiteral("S").repeated(40), QStringLiteral("PID1"), QStringLiteral("A")});
    ASSERT_TRUE(tool.waitForStarted(test::kWaitMs));
    EXPECT_TRUE(QTest::qWaitFor([&] { return catchesSignals(tool.processId(), {SIGTERM}); }, 5000));
    QTest::qWait(500);
    // Without this a program that had already given up on its arguments would pass the checks
    // below without any signal.
    ASSERT_EQ(tool.state(), QProcess::Running) << "waits for the message to be read";
    ::kill(pid_t(tool.processId()), SIGTERM);
    EXPECT_TRUE(QTest::qWaitFor([&] { return tool.state() == QProcess::NotRunning; }, 5000));
    EXPECT_EQ(tool.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(tool.exitCode(), 0);
}

// A signal while a message of the archive is open (a file that cannot be used, reported
// before the application's own event loop runs) ends the program.
TEST(Program, TerminationSignalDuringAnArchiveMessage)
{
    QTemporaryDir dir;
    const QString notes = dir.filePath(QStringLiteral("notes.txt"));
    {
        // The inner block closes the file, and so flushes it, before the program opens it.
        QFile file(notes);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("not an archive\n");
    }
    const QString server = test::uniqueServerName("ARCSIG");
    test::ServeProcess srv(server, QStringLiteral("PID1"), {QStringLiteral("PV=5")});
    ASSERT_TRUE(srv.start());
    // Two archives that fail differently: one exists but is plain text, the other cannot be
    // created because /proc takes no new files. With two signals each that makes four runs, all
    // against the one server.
    for (const QString& archive : {notes, QStringLiteral("/proc/recordings.sqlite")}) {
        for (const int number : {SIGTERM, SIGINT}) {
            SCOPED_TRACE(archive.toStdString() + " " + strsignal(number));
            QProcess tool;
            tool.setProcessEnvironment(toolEnvironment(dir.path(), Display::Offscreen));
            tool.start(test::binPath(QStringLiteral("orvant-graphic")),
                       {QStringLiteral("--archive"), archive, server, QStringLiteral("PID1"),
                        QStringLiteral("PV")});
            ASSERT_TRUE(tool.waitForStarted(test::kWaitMs));
            EXPECT_TRUE(
                QTest::qWaitFor([&] { return catchesSignals(tool.processId(), {number}); }, 5000));
            QTest::qWait(2000); // the message is up
            ASSERT_EQ(tool.state(), QProcess::Running) << "waits for the message to be read";
            ::kill(pid_t(tool.processId()), number);
            const bool ended =
                QTest::qWaitFor([&] { return tool.state() == QProcess::NotRunning; }, 10000);
            // A program that ignored the signal is killed here so that the next run starts without
            // it. Its exit status is then CrashExit, so the checks below fail too.
            if (!ended) {
                tool.kill();
                tool.waitForFinished(test::kWaitMs);
            }
            EXPECT_TRUE(ended) << "lives on after the signal";
            EXPECT_EQ(tool.exitStatus(), QProcess::NormalExit);
            EXPECT_EQ(tool.exitCode(), 0);
        }
    }
}

// Closing while the archive cannot be written (another program holds it): the window says
// how much of the recording is lost and ends with exit status 1.
TEST(Program, TerminationThatCannotWriteTheArchiveSaysWhatIsLost)
{
    QTemporaryDir dir;
    const QString archive = dir.filePath(QStringLiteral("recordings.sqlite"));
    const QString server = test::uniqueServerName("ARCLOST");
    test::ServeProcess srv(server, QStringLiteral("PID1"), {QStringLiteral("PV=5")});
    ASSERT_TRUE(srv.start());
    QProcess tool;
    QProcessEnvironment env = toolEnvironment(dir.path(), Display::Offscreen);
    // Fixes the language so that the message can be compared with the built-in text.
    env.insert(QStringLiteral("ORVANT_LANG"), QStringLiteral("en"));
    tool.setProcessEnvironment(env);
    tool.start(test::binPath(QStringLiteral("orvant-graphic")),
               {QStringLiteral("--archive"), archive, server, QStringLiteral("PID1"),
                QStringLiteral("PV")});
    ASSERT_TRUE(tool.waitForStarted(test::kWaitMs));
    // Recording has to be under way before the archive is locked: one stored sample proves that
    // the program opened the file and writes to it.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return test::queryArchive(archive, QStringLiteral("SELECT count(*) FROM samples"))
                       .value(0)
                       .toInt() > 0;
        },
        test::kWaitMs));
    // BEGIN IMMEDIATE takes SQLite's write lock at once, and the shell holds it without committing
    // while the program tries to close.
    test::SqliteShell other;
    ASSERT_TRUE(other.start(archive, QStringLiteral("BEGIN IMMEDIATE;"))) << other.errors().data();
    // Time for samples to gather that cannot reach the locked archive, so that there is something
    // to lose.
    QTest::qWait(3000);
    ::kill(pid_t(tool.processId()), SIGTERM);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return tool.state() == QProcess::NotRunning; }, test::kWaitMs));
    const QString errors = QString::fromUtf8(tool.readAllStandardError());
    EXPECT_EQ(tool.exitCode(), 1) << errors.toStdString();
    // section() keeps the text before the first '%', so the comparison does not depend on the
    // values filled in after it.
    EXPECT_TRUE(
        errors.contains(QStringLiteral("orvant-graphic: ") + BuiltInText(322).section(u'%', 0, 0)))
        << errors.toStdString();
}

} // namespace
} // namespace orvant
