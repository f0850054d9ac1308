/*
 * Checks the option parser of `record` in-process, then runs `orvant-dde` as real child processes
 * and judges them by the SQLite file, the messages and the exit status they leave. Each RecordTest
 * gets its own server and archive path, and its recorder writes the file while the test polls it
 * through separate SQL queries. The order matters: a test waits for committed ticks before it
 * disturbs anything, and for the recorder's exit before it reads the final rows. Times taken just
 * before a signal or a lock's release are the yardstick for what may be missing.
 */
#include "core/string_table.h"
#include "recording/archive.h"
#include "recording/archive_reader.h"
#include "tests/dde/server_process.h"
#include "tests/recording/archive_faults.h"
#include "tests/recording/archive_file.h"
#include "tools/archive/record_command.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <gtest/gtest.h>
#include <limits>

namespace orvant::test {
namespace {

using recording::ArchiveReader;
using recording::SampleKind;
using recording::SeriesKey;

TEST(RecordOptions, WordsAndLimits)
{
    // intervalMs and items are compared when ok is true, so the zeros in refused cases are
    // fillers, not expectations.
    struct Case
    {
        QStringList args;
        bool ok;
        int intervalMs;
        qsizetype items;
    };
    // Two names and I0 to I63 make 64 items, the largest number accepted. The case that appends
    // I64 has 65 and must be refused.
    QStringList many = {QStringLiteral("S"), QStringLiteral("T")};
    for (int i = 0; i < 64; ++i)
        many << QStringLiteral("I%1").arg(i);
    // The interval is tried at or just outside both ends of its range: 100 and 10000 pass, 99 and
    // 10001 fail. "1e3" fails although it would be 1000 as a floating-point number. An option may
    // carry its value after "=" or as the next word, and an empty value is refused.
    const Case cases[] = {
        {{"S", "T", "A"}, true, 1000, 1},
        {{"--interval", "100", "--archive", "/tmp/x.sqlite", "S", "T", "A", "B"}, true, 100, 2},
        {{"--interval=10000", "S", "T", "A"}, true, 10000, 1},
        {many, true, 1000, 64},
        {QStringList(many) << QStringLiteral("I64"), false, 0, 0},
        {{"--interval", "99", "S", "T", "A"}, false, 0, 0},
        {{"--interval", "10001", "S", "T", "A"}, false, 0, 0},
        {{"--interval", "1e3", "S", "T", "A"}, false, 0, 0},
        {{"--archive", "S", "T", "A"}, false, 0, 0}, // "S" is the file: too few words left
        {{"--archive=", "S", "T", "A"}, false, 0, 0},
        {{"--historian", "service=plant", "--interval", "500", "S", "T", "A"}, true, 500, 1},
        {{"--no-historian", "S", "T", "A", "B"}, true, 1000, 2},
        {{"--historian", "S", "T", "A"}, false, 0, 0}, // "S" is the historian
        {{"--historian=", "S", "T", "A"}, false, 0, 0},
        {{"--period", "100", "S", "T", "A"}, false, 0, 0},
        {{"S", "T"}, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(u' ').toStdString());
        tools::RecordOptions options;
        // The parser returns the reason for a refusal, or nothing on success; the options are
        // looked at after success alone.
        const auto error = tools::ParseRecordOptions(c.args, &options);
        const bool ok = !error;
        EXPECT_EQ(ok, c.ok);
        if (ok) {
            EXPECT_EQ(options.intervalMs, c.intervalMs);
            EXPECT_EQ(options.items.size(), c.items);
            // The expected historian settings are derived from the arguments, not from a column of
            // the table. contains() compares whole words, so an accepted case written as
            // "--historian=..." or with another value than service=plant would need this check
            // extended.
            EXPECT_EQ(options.noHistorian, c.args.contains(QStringLiteral("--no-historian")));
            EXPECT_EQ(options.historian, c.args.contains(QStringLiteral("--historian"))
                                             ? QStringLiteral("service=plant")
                                             : QString());
        }
    }
}

TEST(RecordOptions, AlarmLimitsPerItem)
{
    struct Case
    {
        QStringList args;
        const char* error; // a word of the reason, or empty when accepted
        // In the order low, high, deadband and a fourth number. A side left blank is nullopt,
        // which is no limit at all, while a missing third or fourth number is 0.
        AlarmLimits limits; // of the first --limit, when accepted
    };
    // "A=1,5:2" shows that a comma works as a decimal sign: low is 1.5 and high is 2. The refused
    // cases cover one number without a colon, five numbers, low above high, a negative deadband,
    // an item missing from the command line and an empty item name.
    const Case cases[] = {
        {{"--limit", "A=10:70", "S", "T", "A"}, "", {10.0, 70.0, 0.0, 0.0}},
        {{"--limit", "a=:70:0.5:2", "S", "T", "A"}, "", {std::nullopt, 70.0, 0.5, 2.0}},
        {{"--limit=A=-5:", "S", "T", "A"}, "", {-5.0, std::nullopt, 0.0, 0.0}},
        {{"--limit", "A=1,5:2", "S", "T", "A"}, "", {1.5, 2.0, 0.0, 0.0}},
        {{"--limit", "A=70", "S", "T", "A"}, "LOW:HIGH", {}},
        {{"--limit", "A=1:2:3:4:5", "S", "T", "A"}, "LOW:HIGH", {}},
        {{"--limit", "A=x:2", "S", "T", "A"}, "not a number", {}},
        {{"--limit", "A=5:2", "S", "T", "A"}, "below", {}},
        {{"--limit", "A=1:2:-1", "S", "T", "A"}, "negative", {}},
        {{"--limit", "C=1:2", "S", "T", "A"}, "not recorded", {}},
        {{"--limit", "=1:2", "S", "T", "A"}, "ITEM=", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(u' ').toStdString());
        tools::RecordOptions options;
        const auto error = tools::ParseRecordOptions(c.args, &options);
        // Tests the first character: the empty string marks a case that must be accepted.
        if (*c.error) {
            ASSERT_TRUE(error);
            EXPECT_TRUE(error->contains(QLatin1String(c.error))) << error->toStdString();
            continue;
        }
        // The message dereferences an error that is empty on success. That works because the
        // streamed part of a GoogleTest assertion is evaluated on failure alone.
        ASSERT_FALSE(error) << error->toStdString();
        ASSERT_EQ(options.limits.size(), 1U);
        // The limit is tied to a position in the item list, not to a name. "a=..." yields 0 as
        // well, so the item is matched without regard to case.
        EXPECT_EQ(options.limits[0].first, 0);
        EXPECT_EQ(options.limits[0].second, c.limits);
    }
}

// A real `orvant-dde serve` holding the items, and `orvant-dde record` of them.
class RecordTest : public ::testing::Test
{
protected:
    // A fatal failure here keeps the test body from running, so the tests can rely on a started
    // server. A holds a number and B a text that is none, which gives both kinds of sample from
    // one link.
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        ASSERT_TRUE(startServe(m_server, m_serverName, QStringLiteral("T"),
                               {QStringLiteral("A=1.25"), QStringLiteral("B=N/A")}));
    }

    QString path() const { return m_dir.filePath(QStringLiteral("recordings.sqlite")); }

    // True means that the process started, not that anything is archived yet; callers go on to
    // wait for ticks or for a message. The language is fixed because some tests compare the
    // messages. At 100 ms, the shortest interval allowed, ten ticks are due each second, and the
    // tick counts expected below rest on that.
    bool startRecorder()
    {
        return m_recorder.start(QStringLiteral("orvant-dde"),
                                {QStringLiteral("record"), QStringLiteral("--interval"),
                                 QStringLiteral("100"), QStringLiteral("--archive"), path(),
                                 m_serverName, QStringLiteral("T"), QStringLiteral("A"),
                                 QStringLiteral("B")},
                                {QStringLiteral("ORVANT_LANG=en")});
    }

    // Waits until the archive holds a committed tick of A not older than `sinceMs`.
    bool waitForTicksAfter(qint64 sinceMs)
    {
        return QTest::qWaitFor(
            [&] {
                // An empty result reads as 0 through value(0) and toInt(), so the polling goes on
                // until there is a row to count. Outage ticks count too, since the value is not
                // looked at.
                return queryArchive(path(), QStringLiteral("SELECT count(*) FROM samples WHERE "
                                                           "item = 'A' AND t_ms > %1")
                                                .arg(sinceMs))
                           .value(0)
                           .toInt() > 0;
            },
            kWaitMs);
    }

    // Declared first and therefore destroyed last, after the objects of the processes that use
    // files in it.
    QTemporaryDir m_dir;
    // A name of its own keeps the recorder from linking to a server that another test has running.
    QString m_serverName = uniqueName(QStringLiteral("REC"));
    ChildProcess m_server;
    ChildProcess m_recorder;
};

TEST_F(RecordTest, KillNineLosesAtMostTheLastSecond)
{
    ASSERT_TRUE(startRecorder());
    ASSERT_TRUE(waitForTicksAfter(0)) << m_recorder.readStderr().toStdString();
    m_server.write(QStringLiteral("A 3.75"));
    // Long enough for two of the commits made once a second, so 3.75 must be in the file before
    // the kill.
    QTest::qWait(2500);
    // Taken before the signal, so the time the process needs to die is not counted as lost data.
    const qint64 killedMs = QDateTime::currentMSecsSinceEpoch();
    m_recorder.signal(SIGKILL);
    ASSERT_TRUE(m_recorder.waitForExit());

    // SIGKILL leaves the recorder no chance to close the file; SQLite has to bring it to a
    // consistent state from what is on disk.
    EXPECT_EQ(queryArchive(path(), QStringLiteral("PRAGMA integrity_check")),
              QStringList{QStringLiteral("ok")});
    const QStringList a = queryArchive(
        path(), QStringLiteral("SELECT count(*), min(t_ms), max(t_ms), min(value), max(value) "
                               "FROM samples WHERE item = 'A'"));
    const QStringList fields = a.value(0).split(u'|');
    // An empty answer would split into a single field, so the size is checked before the fields
    // are indexed.
    ASSERT_EQ(fields.size(), 5) << a.join(u'\n').toStdString();
    const qint64 first = fields[1].toLongLong();
    const qint64 last = fields[2].toLongLong();
    // Committed once a second: a second, a tick and some slack for a busy machine.
    EXPECT_GE(last, killedMs - 2000) << killedMs - last << " ms lost";
    // Four fifths of the ticks due must be there: for 3000 ms between first and last that is 30
    // due and 24 required.
    EXPECT_GE(fields[0].toInt(), (last - first) / 100 * 8 / 10) << "ticks missing";
    EXPECT_EQ(fields[3], QStringLiteral("1.25"));
    // count(value) skips NULL, so the two sides are equal when no row of B has a number. With no
    // rows at all 0 = 0 would hold too, which is why the samples of B are also read and must not
    // be empty.
    EXPECT_EQ(fields[4], QStringLiteral("3.75"));
    // "N/A" holds no number: a gap, never a zero.
    EXPECT_EQ(queryArchive(path(), QStringLiteral("SELECT count(*) = count(*) - count(value) "
                                                  "FROM samples WHERE item = 'B'")),
              QStringList{QStringLiteral("1")});
    ArchiveReader reader(path());
    const auto b =
        reader.readSamples({m_serverName, QStringLiteral("T"), QStringLiteral("B")}, first, last);
    ASSERT_FALSE(b.empty());
    EXPECT_EQ(b.front().kind, SampleKind::NoValue);
}

TEST_F(RecordTest, ServerLeavingIsRecordedAsOutageAndSigtermWritesEverything)
{
    ASSERT_TRUE(startRecorder());
    ASSERT_TRUE(waitForTicksAfter(0)) << m_recorder.readStderr().toStdString();
    const qint64 leftMs = QDateTime::currentMSecsSinceEpoch();
    m_server.closeInput(); // serve ends with its input
    ASSERT_TRUE(m_server.waitForExit());
    QTest::qWait(1500);
    // Taken before SIGTERM. Ticks may still follow it, so the read below reaches one second
    // further.
    const qint64 stoppedMs = QDateTime::currentMSecsSinceEpoch();
    m_recorder.signal(SIGTERM);
    ASSERT_TRUE(m_recorder.waitForExit());
    EXPECT_EQ(m_recorder.exitCode(), 0) << m_recorder.readStderr().toStdString();

    ArchiveReader reader(path());
    const SeriesKey a{m_serverName, QStringLiteral("T"), QStringLiteral("A")};
    const auto samples = reader.readSamples(a, 0, stoppedMs + 1000);
    ASSERT_GT(samples.size(), 10U);
    EXPECT_EQ(samples.front().kind, SampleKind::Value);
    EXPECT_EQ(samples.back().kind, SampleKind::Outage);
    // Three ticks of slack. A recorder that dropped the ticks since its last commit could miss
    // this by up to a second.
    EXPECT_GE(samples.back().timeMs, stoppedMs - 300) << "ticks before SIGTERM were lost";
    const auto outages = std::count_if(samples.begin(), samples.end(),
                                       [&](const auto& s) { return s.kind == SampleKind::Outage; });
    // Half of the ticks due are enough, as the link takes a moment to notice the loss: 1500 ms
    // give 15 ticks and require 7.
    EXPECT_GE(outages, (stoppedMs - leftMs) / 100 / 2);
    // An outage has no value in the table. A held a number as long as the server was there, so its
    // NULL rows must be exactly the outages the reader reported.
    EXPECT_EQ(queryArchive(path(), QStringLiteral("SELECT count(*) FROM samples WHERE item = "
                                                  "'A' AND value IS NULL")),
              QStringList{QString::number(outages)});
}

// A headless recorder keeps the alarm history: the limits it was given, the alarm the value
// raised and its end, as the events view and `orvant-dde events` give them back.
TEST_F(RecordTest, AlarmsAndLimitsAreArchivedAsEvents)
{
    const qint64 startMs = QDateTime::currentMSecsSinceEpoch();
    // "A=:2:0.5" sets no low limit, a high limit of 2 and a deadband of 0.5. The item starts at
    // 1.25, so no alarm is raised until the test writes 3.75.
    ASSERT_TRUE(m_recorder.start(QStringLiteral("orvant-dde"),
                                 {QStringLiteral("record"), QStringLiteral("--interval"),
                                  QStringLiteral("100"), QStringLiteral("--archive"), path(),
                                  QStringLiteral("--limit"), QStringLiteral("A=:2:0.5"),
                                  m_serverName, QStringLiteral("T"), QStringLiteral("A")},
                                 {QStringLiteral("ORVANT_LANG=en")}));
    ASSERT_TRUE(waitForTicksAfter(0)) << m_recorder.readStderr().toStdString();
    m_server.write(QStringLiteral("A 3.75"));
    const auto eventCount = [&](const char* kind) {
        return queryArchive(path(), QStringLiteral("SELECT count(*) FROM events WHERE kind = '%1'")
                                        .arg(QLatin1String(kind)))
            .value(0)
            .toInt();
    };
    // The alarm must be archived before the next value is written. The recorder samples every 100
    // ms, and two writes in quick succession could hide the first from it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return eventCount("high") == 1; }, kWaitMs));
    m_server.write(QStringLiteral("A 1.75")); // inside, but not by more than the deadband
    // About five ticks see 1.75. The alarm ends below 2 - 0.5 = 1.5, so it must last through them;
    // an end at this point would be archived with the value 1.75 instead of 1.0.
    QTest::qWait(500);
    m_server.write(QStringLiteral("A 1"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return eventCount("end") == 1; }, kWaitMs));
    m_recorder.signal(SIGTERM);
    ASSERT_TRUE(m_recorder.waitForExit());
    EXPECT_TRUE(m_recorder.readStderr().contains("alarm high: A 3.75 (alarm limit 2)"));

    // The last column is 1 for the limits, which belong to no alarm, and 0 for the alarm's two
    // rows. The end has the value that ended it, 1.0, and still the worst one, 3.75. rowid settles
    // the order of events with the same time.
    EXPECT_EQ(queryArchive(path(), QStringLiteral("SELECT item, kind, limit_value, value,"
                                                  " worst_value, alarm_id IS NULL FROM events"
                                                  " ORDER BY t_ms, rowid")),
              QStringList({"A|limits|2.0|NULL|NULL|1", "A|high|2.0|3.75|3.75|0",
                           "A|end|2.0|1.0|3.75|0"}));
    // The start and the end of the alarm share one id, which is what pairs them.
    EXPECT_EQ(queryArchive(path(), QStringLiteral("SELECT count(DISTINCT alarm_id) FROM events"
                                                  " WHERE alarm_id IS NOT NULL")),
              QStringList{"1"});

    ChildProcess events;
    // Local time with milliseconds. The range asked for is a second wider at both ends, so events
    // close to its limits are not cut off.
    const auto iso = [](qint64 ms) {
        return QDateTime::fromMSecsSinceEpoch(ms).toString(Qt::ISODateWithMs);
    };
    ASSERT_TRUE(events.start(QStringLiteral("orvant-dde"),
                             {QStringLiteral("events"), QStringLiteral("--archive"), path(),
                              QStringLiteral("--from"), iso(startMs - 1000), QStringLiteral("--to"),
                              iso(QDateTime::currentMSecsSinceEpoch() + 1000)}));
    ASSERT_TRUE(events.waitForExit());
    EXPECT_EQ(events.exitCode(), 0) << events.readStderr().toStdString();
    const QStringList lines = events.allLines();
    ASSERT_EQ(lines.size(), 4) << lines.join(u'\n').toStdString();
    EXPECT_EQ(lines[0], QStringLiteral("time,server,topic,item,kind,limit,value"));
    const QRegularExpression row(QStringLiteral(
        R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}[+-]\d\d:\d\d,%1,T,A,)")
                                     .arg(m_serverName));
    EXPECT_TRUE(row.match(lines[1]).hasMatch()) << lines[1].toStdString();
    // Setting a limit involves no value, so the last column stays empty and the line ends in a
    // comma.
    EXPECT_TRUE(lines[1].endsWith(QLatin1String(",limits,2,"))) << lines[1].toStdString();
    EXPECT_TRUE(lines[2].endsWith(QLatin1String(",high,2,3.75"))) << lines[2].toStdString();
    EXPECT_TRUE(lines[3].endsWith(QLatin1String(",end,2,1"))) << lines[3].toStdString();
}

// Names are matched as the links match them: a recorder that spells them in small letters
// records the server's items, and they are read back under the server's own spelling.
TEST_F(RecordTest, NamesSpelledInAnotherCaseAreRecordedAndFound)
{
    // The configuration directory is the test's own, so settings of the user who runs the tests
    // have no effect.
    ASSERT_TRUE(m_recorder.start(QStringLiteral("orvant-dde"),
                                 {QStringLiteral("record"), QStringLiteral("--interval"),
                                  QStringLiteral("100"), QStringLiteral("--archive"), path(),
                                  m_serverName.toLower(), QStringLiteral("t"), QStringLiteral("a")},
                                 {QStringLiteral("XDG_CONFIG_HOME=") + m_dir.path()}));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            // Asks for the value and names no item: outage ticks of a link that never came about
            // would not satisfy it, and the query does not depend on the spelling stored.
            return queryArchive(path(), QStringLiteral("SELECT count(*) FROM samples WHERE value "
                                                       "= 1.25"))
                       .value(0)
                       .toInt() > 0;
        },
        kWaitMs))
        << m_recorder.readStderr().toStdString();
    ArchiveReader reader(path());
    const auto samples =
        reader.readSamples({m_serverName, QStringLiteral("T"), QStringLiteral("A")}, 0,
                           std::numeric_limits<qint64>::max());
    ASSERT_FALSE(samples.empty());
    EXPECT_EQ(samples.back().kind, SampleKind::Value);
    EXPECT_EQ(samples.back().value, 1.25);
}

// `record` with its clock 400 days ahead on a file that another run recorded into over the
// last 29 days: what that run recorded stays, and the recorder's own ticks are written.
TEST_F(RecordTest, ClockFarAheadDeletesNothingThatAnotherRunRecorded)
{
    const QString preload = QStringLiteral("/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1");
    // Checked up front because the dynamic loader merely warns about a preload it cannot find; the
    // recorder would then run on the real clock and the wait below would time out without a clear
    // reason.
    ASSERT_TRUE(QFile::exists(preload)) << "faketime is not installed: Debian's package faketime";
    const qint64 nowMs = QDateTime::currentMSecsSinceEpoch();
    constexpr qint64 kDayMs = 86'400'000;
    {
        recording::Archive other;
        ASSERT_TRUE(other.open(path()));
        // One tick a day with its age in days as the value: 30 rows whose sum is 29 + 28 + ... + 0
        // = 435. The sum would reveal a changed value that the count alone would not. The block
        // closes this archive before the recorder opens the file.
        for (int day = 29; day >= 0; --day) {
            other.append(
                nowMs - day * kDayMs,
                {{SeriesKey{QStringLiteral("OTHER"), QStringLiteral("T"), QStringLiteral("A")},
                  {nowMs - day * kDayMs, SampleKind::Value, double(day)}}});
            other.flush();
        }
    }
    const QString others = QStringLiteral("SELECT count(*), sum(value) FROM samples WHERE "
                                          "server = 'OTHER'");
    ASSERT_EQ(queryArchive(path(), others), QStringList{QStringLiteral("30|435.0")});

    // The child's ASAN_OPTIONS is set anew below, so options already in the environment are
    // carried over, separated by a colon.
    QString asanOptions = qEnvironmentVariable("ASAN_OPTIONS");
    if (!asanOptions.isEmpty())
        asanOptions += u':';
    // FAKETIME moves the wall clock, while the monotonic clock is left alone so that timers run at
    // their normal pace.
    ASSERT_TRUE(m_recorder.start(
        QStringLiteral("orvant-dde"),
        {QStringLiteral("record"), QStringLiteral("--interval"), QStringLiteral("100"),
         QStringLiteral("--archive"), path(), m_serverName, QStringLiteral("T"),
         QStringLiteral("A")},
        {QStringLiteral("XDG_CONFIG_HOME=") + m_dir.path(), QStringLiteral("LD_PRELOAD=") + preload,
         QStringLiteral("FAKETIME=+400d"), QStringLiteral("FAKETIME_DONT_FAKE_MONOTONIC=1"),
         // Under AddressSanitizer its runtime must otherwise come first in the preload list.
         QStringLiteral("ASAN_OPTIONS=") + asanOptions + QStringLiteral("verify_asan_link_order=0")}));
    // One day short of the 400 the clock is ahead: the recorder's ticks lie beyond this mark, and
    // ticks stamped with the real time would lie far before it.
    const qint64 aheadMs = nowMs + 399 * kDayMs;
    ASSERT_TRUE(waitForTicksAfter(aheadMs)) << m_recorder.readStderr().toStdString();
    QTest::qWait(2500); // a few more commits, each with its pruning step
    m_recorder.signal(SIGTERM);
    ASSERT_TRUE(m_recorder.waitForExit());

    EXPECT_EQ(queryArchive(path(), others), QStringList{QStringLiteral("30|435.0")});
    // The 2500 ms of waiting make about 25 ticks due; more than 20 leaves room for a slow machine.
    EXPECT_GT(
        queryArchive(path(),
                     QStringLiteral("SELECT count(*) FROM samples WHERE t_ms > %1").arg(aheadMs))
            .value(0)
            .toInt(),
        20);
    EXPECT_EQ(queryArchive(path(), QStringLiteral("PRAGMA integrity_check")),
              QStringList{QStringLiteral("ok")});
}

// The [Archive] keys are read as the window reads them: each that cannot be read or lies
// outside its range is named once, and the default stands.
TEST(RecordCommand, ArchiveSettingsOutsideTheirRangeAreNamedOnce)
{
    QTemporaryDir dir;
    // The settings file is looked for in this subdirectory of XDG_CONFIG_HOME, which the recorder
    // is given below.
    ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("Orvant"))));
    QFile ini(dir.filePath(QStringLiteral("Orvant/GraphicTool.ini")));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    // Days is a number below its range and MaxMB no number at all, which lead to two different
    // messages. The bad Interval in [Graph] must go unmentioned.
    ini.write("[Graph]\nInterval=abc\n[Archive]\nDays=0\nMaxMB=abc\n");
    ini.close();
    const QString archive = dir.filePath(QStringLiteral("recordings.sqlite"));
    ChildProcess recorder;
    ASSERT_TRUE(recorder.start(
        QStringLiteral("orvant-dde"),
        {QStringLiteral("record"), QStringLiteral("--interval"), QStringLiteral("100"),
         QStringLiteral("--archive"), archive, uniqueName(QStringLiteral("NOBODY")),
         QStringLiteral("T"), QStringLiteral("A")},
        {QStringLiteral("XDG_CONFIG_HOME=") + dir.path(), QStringLiteral("ORVANT_LANG=en")}));
    // Ticks are archived although no server answers, so their presence shows that the recorder got
    // past its settings and is running.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return queryArchive(archive, QStringLiteral("SELECT count(*) FROM samples"))
                       .value(0)
                       .toInt() > 2;
        },
        kWaitMs));
    recorder.signal(SIGTERM);
    ASSERT_TRUE(recorder.waitForExit());
    const QString err = QString::fromUtf8(recorder.readStderr());
    // The message names the key, the value found and the range allowed, while the one for an
    // unreadable value names the key alone. Both are counted, since a second reading of the
    // settings could repeat them.
    const QString outOfRange = BuiltInText(310) + QStringLiteral("Archive/Days=0 (1 - 1000000000)");
    const QString unreadable = BuiltInText(214) + QStringLiteral("Archive/MaxMB");
    EXPECT_EQ(err.count(outOfRange), 1) << err.toStdString();
    EXPECT_EQ(err.count(unreadable), 1) << err.toStdString();
    EXPECT_FALSE(err.contains(QStringLiteral("Graph/Interval"))) << "not a key record reads";
    EXPECT_EQ(queryArchive(archive, QStringLiteral("SELECT count(*) FROM samples WHERE value IS "
                                                   "NOT NULL")),
              QStringList{QStringLiteral("0")})
        << "the server is not there: outages";
}

// Another program holds a lock on the archive when `record` starts: it records anyway,
// says that it waits, and says when archiving starts.
TEST_F(RecordTest, LockHeldAtStartIsWaitedOut)
{
    // The lock is taken before the recorder starts, so the recorder cannot set up its tables and
    // has to keep its ticks in memory.
    SqliteShell other;
    ASSERT_TRUE(other.start(path(), QStringLiteral("BEGIN EXCLUSIVE;"))) << other.errors().data();
    ASSERT_TRUE(startRecorder());
    // Output is gathered across the polls and decoded as a whole each time, so a message, or a
    // single UTF-8 character, that arrives in two pieces is still recognised.
    QByteArray errors;
    auto said = [&](const QString& text) {
        return QTest::qWaitFor(
            [&] {
                errors += m_recorder.readStderr();
                return QString::fromUtf8(errors).contains(text);
            },
            kWaitMs);
    };
    EXPECT_TRUE(said(BuiltInText(320).arg(path()))) << errors.data();
    // Makes the wait long enough for ticks more than a second older than the release, which the
    // check of min(t_ms) looks for.
    QTest::qWait(1500);
    const qint64 releasedMs = QDateTime::currentMSecsSinceEpoch();
    ASSERT_TRUE(other.release());
    EXPECT_TRUE(said(BuiltInText(321).arg(path()))) << errors.data();
    // Once a tick from after the release is in the file, those kept from the wait can be looked
    // for.
    ASSERT_TRUE(waitForTicksAfter(releasedMs));
    // The ticks of the wait were kept and written.
    EXPECT_LT(
        queryArchive(path(), QStringLiteral("SELECT min(t_ms) FROM samples")).value(0).toLongLong(),
        releasedMs - 1000);
    m_recorder.signal(SIGTERM);
    ASSERT_TRUE(m_recorder.waitForExit());
    EXPECT_EQ(m_recorder.exitCode(), 0) << errors.data();
}

// SIGTERM while the file cannot be written (another program holds it): the end says how
// many ticks are lost and the exit status says that it failed.
TEST_F(RecordTest, SigtermThatCannotWriteSaysWhatIsLost)
{
    ASSERT_TRUE(startRecorder());
    ASSERT_TRUE(waitForTicksAfter(0)) << m_recorder.readStderr().toStdString();
    SqliteShell other;
    // An IMMEDIATE transaction takes SQLite's write lock. Unlike the test above, the recorder has
    // its tables already and fails at a later commit.
    ASSERT_TRUE(other.start(path(), QStringLiteral("BEGIN IMMEDIATE;"))) << other.errors().data();
    QByteArray errors;
    // SIGTERM is held back until the failed write has been reported, so the busy wait has run out
    // and its ticks are still unwritten.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            errors += m_recorder.readStderr();
            return QString::fromUtf8(errors).contains(BuiltInText(236).arg(path()));
        },
        kWaitMs))
        << errors.data();
    m_recorder.signal(SIGTERM);
    ASSERT_TRUE(m_recorder.waitForExit());
    // The count of lost ticks is reported on the way out, so the rest of the output is collected
    // after the exit.
    errors += m_recorder.readStderr();
    EXPECT_EQ(m_recorder.exitCode(), 1) << errors.data();
    const QString lost = BuiltInText(322);
    // The expected text is cut at its first placeholder and escaped, so that its punctuation is
    // taken literally; the digits that follow are the number of lost ticks.
    const QRegularExpression said(
        QRegularExpression::escape(QStringLiteral("orvant-dde: ") + lost.section(u'%', 0, 0)) +
        QStringLiteral("(\\d+)"));
    const QRegularExpressionMatch match = said.match(QString::fromUtf8(errors));
    ASSERT_TRUE(match.hasMatch()) << errors.data();
    // Five seconds at one tick per 100 ms are 50 ticks.
    EXPECT_GE(match.captured(1).toInt(), 50) << "at least the five seconds of the busy wait";
}

// A mistyped --archive could name a file of the user's, so a file that is no database must be
// refused, never overwritten.
TEST(RecordCommand, ArchiveThatIsNoDatabaseEndsTheCommandAndStaysAsItIs)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("export.csv"));
    QFile csv(file);
    ASSERT_TRUE(csv.open(QIODevice::WriteOnly));
    csv.write("time,A\n");
    csv.close();
    const CommandResult result =
        runProgram(QStringLiteral("orvant-dde"),
                   {QStringLiteral("record"), QStringLiteral("--archive"), file,
                    QStringLiteral("S"), QStringLiteral("T"), QStringLiteral("A")},
                   {QStringLiteral("ORVANT_LANG=en")});
    EXPECT_EQ(result.exitCode, 1);
    // Compared in full: the refusal is the sole output on stderr, with no word about the link to
    // S.
    EXPECT_EQ(result.err, QStringLiteral("orvant-dde: ") + BuiltInText(232).arg(file) + u'\n');
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    EXPECT_EQ(csv.readAll(), QByteArray("time,A\n"));
}

TEST(RecordCommand, BadIntervalIsWrongUsage)
{
    const CommandResult result =
        runProgram(QStringLiteral("orvant-dde"),
                   {QStringLiteral("record"), QStringLiteral("--interval"), QStringLiteral("50"),
                    QStringLiteral("S"), QStringLiteral("T"), QStringLiteral("A")});
    // Status 2 stands for wrong usage, as against 1 for a command that was understood but failed.
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_TRUE(
        result.err.startsWith(QStringLiteral("orvant-dde: --interval takes 100 to 10000 ms\n")))
        << result.err.toStdString();
}

} // namespace
} // namespace orvant::test
