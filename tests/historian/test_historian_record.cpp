/*
 * Runs `orvant-dde` as child processes against a live server process and a PostgreSQL historian,
 * then compares what the local archive file holds with what reached the database. The fixture
 * starts a server with items A and B. The tests start recorders on it, poll the historian with SQL
 * until enough rows are there, and stop the recorder with a signal before the final counts are
 * taken. The archive path and the historian connection stay the same throughout a test, so a
 * recorder or forwarder started later carries on from what an earlier one left.
 */
#include "core/string_ids.h"
#include "core/string_table.h"
#include "tests/dde/server_process.h"
#include "tests/historian/historian_fixture.h"
#include "tests/recording/archive_file.h"

#include <QFile>
#include <csignal>

namespace orvant::test {
namespace {

// `orvant-dde record --historian` as a real process on a real server of the private bus,
// with settings of its own.
class HistorianRecordTest : public HistorianTest
{
protected:
    void SetUp() override
    {
        HistorianTest::SetUp();
        // A fatal assertion in the base only returns from the base's own SetUp, so it has to be
        // looked for here before a server is started.
        if (HasFatalFailure())
            return;
        // The tests rely on these values: B is never written, so its samples stay 7, and A stays
        // 1.25 until a test writes it, inside the alarm limit of 1.5.
        ASSERT_TRUE(startServe(m_server, m_serverName, QStringLiteral("T"),
                               {QStringLiteral("A=1.25"), QStringLiteral("B=7")}));
    }

    QStringList environment(const QStringList& more = {}) const
    {
        // The language is fixed because tests look for English words in the program's messages.
        // Entries in `more` come after these two.
        return QStringList{QStringLiteral("XDG_CONFIG_HOME=") + m_dir.path(),
                           QStringLiteral("ORVANT_LANG=en")} +
               more;
    }

    // `options` go in before the server, topic and items. Archive and historian are the same on
    // each call, so a second recorder in one test continues the first one's file.
    bool startRecorder(ChildProcess& recorder, const QStringList& more = {},
                       const QStringList& options = {})
    {
        return recorder.start(QStringLiteral("orvant-dde"),
                              QStringList{QStringLiteral("record"), QStringLiteral("--interval"),
                                          QStringLiteral("100"), QStringLiteral("--archive"),
                                          archivePath(), QStringLiteral("--historian"), conninfo()} +
                                  options +
                                  QStringList{m_serverName, QStringLiteral("T"),
                                              QStringLiteral("A"), QStringLiteral("B")},
                              environment(more));
    }

    // Counts the samples of A in the archive, which stands for the number of ticks. An empty
    // result reads as 0, so a caller needs a lower bound of its own.
    qint64 localTicks() const
    {
        return queryArchive(archivePath(), QStringLiteral("SELECT count(*) FROM samples WHERE "
                                                          "item = 'A'"))
            .value(0)
            .toLongLong();
    }

    QString m_serverName = uniqueName(QStringLiteral("HIST"));
    ChildProcess m_server;
};

// kill -9 of the station at any moment, twice, then a station started again on the file:
// every tick of the archive is on the server once.
TEST_F(HistorianRecordTest, AStationKilledMidBatchLosesAndDoublesNothing)
{
    const QString serverTicks = QStringLiteral("SELECT count(*) FROM samples WHERE item = 'A'");
    for (int round = 0; round < 2; ++round) {
        ChildProcess recorder;
        ASSERT_TRUE(startRecorder(recorder));
        // The rows of the first round still count in the second, so the thresholds are more than
        // 10, then more than 20.
        ASSERT_TRUE(QTest::qWaitFor([&] { return count(serverTicks) > 10 * (round + 1); },
                                    kWaitMs))
            << recorder.readStderr().toStdString();
        // A becomes 2 in the first round and 3 in the second, while B keeps its 7 for the check at
        // the end.
        m_server.write(QStringLiteral("A %1").arg(round + 2));
        QTest::qWait(round == 0 ? 1700 : 2300); // a batch may be on its way
        // SIGKILL cannot be caught, so no closing code of the recorder runs; what was not yet sent
        // is left in the archive alone.
        recorder.signal(SIGKILL);
        ASSERT_TRUE(recorder.waitForExit());
    }
    // Both recorders have exited, so this number no longer grows.
    const qint64 local = localTicks();
    // Keeps the comparisons below from passing on a nearly empty file.
    ASSERT_GT(local, 30);
    auto forwarder = startForwarder(archivePath(), QStringLiteral("other name, same file"));
    // The file's own station name is the host's; what the file held is sent under the run
    // it was sent under before, and what was sent is refused twice.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            // Equality is stricter than "at least": a tick stored twice on the server would
            // overshoot and let the wait run out.
            return count(QStringLiteral("SELECT count(*) FROM ticks")) ==
                   queryArchive(archivePath(), QStringLiteral("SELECT count(*) FROM ticks"))
                       .value(0)
                       .toLongLong();
        },
        kWaitMs));
    // The forwarder ends first, so the tables hold still while they are checked.
    forwarder.reset();
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM (SELECT time FROM samples WHERE item = "
                                   "'A' GROUP BY time HAVING count(*) > 1) AS doubled")),
              0);
    // Both placeholders take the same number, so 45 local ticks must read "45|45". A lost tick
    // lowers both counts; a doubled one raises only the first.
    EXPECT_EQ(query(QStringLiteral("SELECT count(*), count(DISTINCT time) FROM samples WHERE "
                                   "item = 'B' AND value = 7")),
              QStringLiteral("%1|%1").arg(local));
}

// A station whose clock runs an hour ahead: it says so once, keeps its own tick times,
// and deletes nothing on the server (retention goes by the server's clock).
TEST_F(HistorianRecordTest, AClockAnHourOffIsSaidOnceAndTheTicksKeepTheStationsTime)
{
    const QString preload = QStringLiteral("/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1");
    ASSERT_TRUE(QFile::exists(preload)) << "faketime is not installed: Debian's package faketime";
    // ASan options are joined by colons, so ours is appended to those already set. Without it, an
    // ASan build would refuse to start with another library preloaded ahead of its runtime.
    QString asanOptions = qEnvironmentVariable("ASAN_OPTIONS");
    if (!asanOptions.isEmpty())
        asanOptions += u':';
    ChildProcess recorder;
    // Only the recorder gets the shifted clock. Its monotonic clock stays real, so timers based on
    // that are not disturbed.
    ASSERT_TRUE(startRecorder(
        recorder, {QStringLiteral("LD_PRELOAD=") + preload, QStringLiteral("FAKETIME=+1h"),
                   QStringLiteral("FAKETIME_DONT_FAKE_MONOTONIC=1"),
                   QStringLiteral("ASAN_OPTIONS=") + asanOptions +
                       QStringLiteral("verify_asan_link_order=0")}));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return count(QStringLiteral("SELECT count(*) FROM samples")) > 20; }, kWaitMs));
    // Leaves time for the message to appear a second time, which the count below would catch.
    QTest::qWait(1500);
    recorder.signal(SIGTERM);
    ASSERT_TRUE(recorder.waitForExit());
    const QString said = QString::fromUtf8(recorder.readStderr());
    // Takes the text up to its first placeholder, so the search does not depend on the number
    // filled in.
    const QString clockText = ResText(text::kHistorianClockOff).section(u'%', 0, 0);
    EXPECT_EQ(said.count(clockText), 1) << said.toStdString();
    // One hour in seconds; the decimals are left open because they vary with timing.
    EXPECT_TRUE(said.contains(QStringLiteral("3600."))) << said.toStdString();
    // Ticks stamped by the station lie about 60 minutes ahead of the server. The 5 minutes of
    // slack cover the time the test itself takes; a row stamped with server time would be counted
    // here.
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM samples WHERE time < now() + interval "
                                   "'55 min'")),
              0);
}

// `orvant-dde historian init` makes the schema once, refuses a newer one, and says why it
// cannot reach a server; `orvant-dde export --historian` writes a span as CSV.
TEST_F(HistorianRecordTest, InitAndExportFromTheCommandLine)
{
    const QStringList init = {QStringLiteral("historian"), QStringLiteral("init"),
                              QStringLiteral("--historian"), conninfo()};
    CommandResult made = runProgram(QStringLiteral("orvant-dde"), init, environment());
    EXPECT_EQ(made.exitCode, 0) << made.err.toStdString();
    EXPECT_EQ(query(QStringLiteral("SELECT version, keep_days FROM historian_version")),
              QStringLiteral("2|365"));
    // A second run on an existing schema has to succeed as well.
    EXPECT_EQ(runProgram(QStringLiteral("orvant-dde"), init, environment()).exitCode, 0);
    // A version-1 historian is brought up to date.
    ASSERT_EQ(query(QString::fromLatin1(kDowngradeToVersion1)), QStringLiteral("1"));
    CommandResult upgraded = runProgram(QStringLiteral("orvant-dde"), init, environment());
    EXPECT_EQ(upgraded.exitCode, 0) << upgraded.err.toStdString();
    // to_regclass gives NULL for a table that does not exist, so "t" shows that `events` is there
    // after the upgrade.
    EXPECT_EQ(query(QStringLiteral("SELECT version, to_regclass('events') IS NOT NULL FROM "
                                   "historian_version")),
              QStringLiteral("2|t"));

    // libpq takes a host that is a path as a socket directory, so this fails without touching the
    // network.
    CommandResult unreachable = runProgram(
        QStringLiteral("orvant-dde"),
        {QStringLiteral("historian"), QStringLiteral("init"), QStringLiteral("--historian"),
         QStringLiteral("host=%1/none port=1 user=postgres connect_timeout=2")
             .arg(m_dir.path())},
        environment());
    EXPECT_EQ(unreachable.exitCode, 1);
    EXPECT_TRUE(unreachable.err.contains(QStringLiteral("cannot reach"))) << unreachable.err.toStdString();

    ChildProcess recorder;
    ASSERT_TRUE(startRecorder(recorder));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return count(QStringLiteral("SELECT count(*) FROM samples WHERE item = 'B'")) >= 20; },
        kWaitMs));
    recorder.signal(SIGTERM);
    ASSERT_TRUE(recorder.waitForExit());
    // First time, last time and row count in one string. The timestamps contain no spaces, so
    // splitting at spaces gives exactly three parts.
    const QString span = query(QStringLiteral(
        "SELECT to_char(min(time) AT TIME ZONE 'UTC', 'YYYY-MM-DD\"T\"HH24:MI:SS.MS\"Z\"') || ' ' ||"
        " to_char(max(time) AT TIME ZONE 'UTC', 'YYYY-MM-DD\"T\"HH24:MI:SS.MS\"Z\"') || ' ' ||"
        " count(*) FROM samples WHERE item = 'B'"));
    const QStringList parts = span.split(u' ');
    ASSERT_EQ(parts.size(), 3) << span.toStdString();
    // The server name is given in lower case to show that case does not matter, and B before A to
    // show that columns follow the command line.
    CommandResult exported = runProgram(
        QStringLiteral("orvant-dde"),
        {QStringLiteral("export"), QStringLiteral("--historian"), conninfo(),
         QStringLiteral("--from"), parts[0], QStringLiteral("--to"), parts[1],
         m_serverName.toLower(), QStringLiteral("T"), QStringLiteral("B"), QStringLiteral("A")},
        environment());
    ASSERT_EQ(exported.exitCode, 0) << exported.err.toStdString();
    const QStringList lines = exported.out.split(u'\n', Qt::SkipEmptyParts);
    EXPECT_EQ(lines.value(0), QStringLiteral("time,B,A"));
    // Less the header, there is one line per sample of B, so the ticks at both ends of the span
    // are included.
    EXPECT_EQ(lines.size() - 1, parts[2].toInt());
    EXPECT_TRUE(lines.value(1).endsWith(QStringLiteral(",7,1.25"))) << lines.value(1).toStdString();

    // RETURNING makes the update yield a value, which proves that a row was changed.
    ASSERT_EQ(query(QStringLiteral("UPDATE historian_version SET version = 3 RETURNING 1")),
              QStringLiteral("1"));
    CommandResult newer = runProgram(QStringLiteral("orvant-dde"), init, environment());
    EXPECT_EQ(newer.exitCode, 1);
    EXPECT_TRUE(newer.err.contains(QStringLiteral("version 3"))) << newer.err.toStdString();
}

// A recorder's alarms, with kill -9 of the station just after an alarm ended, twice, and a
// third run ended normally: each event is on the server once, and `orvant-dde events
// --historian` writes the same CSV as `--archive` from the station's own file.
TEST_F(HistorianRecordTest, AlarmEventsOfAKilledStationArriveOnceAndExportAsFromItsArchive)
{
    // Nothing stands before the colon, so only the high limit of 1.5 is set.
    const QStringList limit = {QStringLiteral("--limit"), QStringLiteral("A=:1.5")};
    const auto serverCount = [this](const char* kind) {
        return count(QStringLiteral("SELECT count(*) FROM events WHERE kind = '%1'")
                         .arg(QLatin1String(kind)));
    };
    const auto localEvents = [this] {
        return queryArchive(archivePath(), QStringLiteral("SELECT count(*) FROM alarm_events"))
            .value(0)
            .toLongLong();
    };
    for (int round = 0; round < 2; ++round) {
        ChildProcess recorder;
        ASSERT_TRUE(startRecorder(recorder, {}, limit));
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return count(QStringLiteral("SELECT count(*) FROM samples WHERE item = 'A'")) >
                         10 * (round + 1); },
            kWaitMs))
            << recorder.readStderr().toStdString();
        m_server.write(QStringLiteral("A 2")); // beyond the high limit: an alarm starts
        // The alarm has to be on the server before A goes back; otherwise the value could return
        // between two ticks and no alarm would be seen. The count runs on over the rounds: 1, then
        // 2.
        ASSERT_TRUE(QTest::qWaitFor([&] { return serverCount("high") == round + 1; }, kWaitMs))
            << recorder.readStderr().toStdString();
        m_server.write(QStringLiteral("A 1")); // back inside: it ends
        QTest::qWait(round == 0 ? 400 : 1100); // its end may be on its way, or not yet stored
        recorder.signal(SIGKILL);
        ASSERT_TRUE(recorder.waitForExit());
    }
    // A is still 1, so this run raises no new high alarm; it delivers what the killed ones left
    // behind.
    ChildProcess recorder;
    ASSERT_TRUE(startRecorder(recorder, {}, limit));
    ASSERT_TRUE(QTest::qWaitFor([&] { return count(QStringLiteral("SELECT count(*) FROM events")) ==
                                             localEvents(); },
                                kWaitMs))
        << recorder.readStderr().toStdString();
    // The counts can match for a moment while events are still to come, so they are taken again
    // after this pause.
    QTest::qWait(1500);
    recorder.signal(SIGTERM);
    ASSERT_TRUE(recorder.waitForExit());
    const qint64 local = localEvents();
    EXPECT_GE(local, 3); // two alarms' starts and the limits at least
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM events")), local);
    // If an event had been sent twice, the distinct count would fall below the total.
    EXPECT_EQ(count(QStringLiteral("SELECT count(DISTINCT (t_ms, kind, item)) FROM events")), local);
    EXPECT_EQ(serverCount("high"), 2);

    // Wide enough to hold all events of the test, whatever the time of the run.
    const QStringList span = {QStringLiteral("--from"), QStringLiteral("2000-01-01T00:00Z"),
                              QStringLiteral("--to"), QStringLiteral("2100-01-01T00:00Z")};
    const CommandResult fromArchive =
        runProgram(QStringLiteral("orvant-dde"),
                   QStringList{QStringLiteral("events"), QStringLiteral("--archive"), archivePath()} + span,
                   environment());
    const CommandResult fromHistorian =
        runProgram(QStringLiteral("orvant-dde"),
                   QStringList{QStringLiteral("events"), QStringLiteral("--historian"), conninfo()} + span,
                   environment());
    ASSERT_EQ(fromArchive.exitCode, 0) << fromArchive.err.toStdString();
    ASSERT_EQ(fromHistorian.exitCode, 0) << fromHistorian.err.toStdString();
    const QStringList lines = fromHistorian.out.split(u'\n', Qt::SkipEmptyParts);
    EXPECT_EQ(lines.value(0), QStringLiteral("time,server,topic,item,kind,limit,value"));
    EXPECT_EQ(lines.size(), local + 1);
    // The whole output is compared, so order and number format must agree too.
    EXPECT_EQ(fromHistorian.out, fromArchive.out);
    EXPECT_TRUE(fromHistorian.out.contains(QStringLiteral(",T,A,high,1.5,2\n")))
        << fromHistorian.out.toStdString();

    // A historian that cannot be read is said, with status 1.
    const CommandResult unreachable = runProgram(
        QStringLiteral("orvant-dde"),
        QStringList{QStringLiteral("events"), QStringLiteral("--historian"),
                    QStringLiteral("host=%1/none port=1 user=postgres connect_timeout=2")
                        .arg(m_dir.path())} +
            span,
        environment());
    EXPECT_EQ(unreachable.exitCode, 1);
    EXPECT_TRUE(unreachable.err.contains(QStringLiteral("cannot read the historian")))
        << unreachable.err.toStdString();
}

} // namespace
} // namespace orvant::test
