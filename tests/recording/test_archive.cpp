/*
 * Exercises the archive from the outside: ticks go in through Archive::append, a flush or the end
 * of the Archive writes them, and the result is read back over other connections, by plain SQL, by
 * the sqlite3 shell or pandas, or through ArchiveReader. The ArchiveTest fixture gives each test a
 * temporary folder of its own; two fixtures derived from it record an hour and five hours to
 * compare column reads with known values and with each other. Faults are made on purpose with
 * locks, a file size limit, a small tmpfs or overwritten bytes. Tests that count signals flush
 * first, then run processEvents(), then look at the spy.
 */
#include "core/string_table.h"
#include "recording/archive.h"
#include "recording/archive_reader.h"
#include "recording/archive_writer.h"
#include "tests/recording/archive_faults.h"
#include "tests/recording/archive_file.h"
#include "tests/support/file_size_limit.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <random>
#include <unistd.h>

namespace orvant::recording {
namespace {

using test::queryArchive;
using Tick = std::vector<std::pair<SeriesKey, Sample>>;

constexpr qint64 kT0 = 1'781'000'000'000; // a time in 2026, ms
constexpr qint64 kDayMs = 86'400'000;

// Tests that name only the item share one server and topic, so their series differ by item alone.
// The QString conversions copy the bytes, which lets callers pass the text of a temporary
// QByteArray.
SeriesKey key(const char* item, const char* server = "QDSV", const char* topic = "PID1")
{
    return {QString::fromUtf8(server), QString::fromUtf8(topic), QString::fromUtf8(item)};
}

// The time stays 0 because append() is given the tick's time separately; readSamples() returns
// samples that carry that time.
Sample value(double v)
{
    return {0, SampleKind::Value, v};
}
// Both kinds are NULL in the samples view. They can be told apart only through ArchiveReader,
// which gives back the kind.
const Sample kNoValue{0, SampleKind::NoValue, 0.0};
const Sample kOutage{0, SampleKind::Outage, 0.0};

// One tick of the given series, each with the same sample.
Tick tickOf(const std::vector<SeriesKey>& keys, const Sample& sample)
{
    Tick tick;
    for (const SeriesKey& k : keys)
        tick.emplace_back(k, sample);
    return tick;
}

// Covers the whole content, so equal hashes show that not a byte was changed. A file that cannot
// be opened gives an empty array instead of a hash.
QByteArray fileHash(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

// Each test works on one file in its own folder. The folder is a member of the fixture, so it
// outlives the archives and readers that a test body declares and is removed after they have
// closed the file.
class ArchiveTest : public ::testing::Test
{
protected:
    QString path() const { return m_dir.filePath(QStringLiteral("recordings.sqlite")); }
    // Opens and closes a connection for each call, so it sees what has been committed and nothing
    // that is still queued in an Archive. That is why tests flush, or let the Archive end, before
    // they query.
    QStringList query(const QString& sql) const { return queryArchive(path(), sql); }
    QString integrity() const
    {
        // SQLite answers with the single row "ok" for a sound file and with one row per problem
        // otherwise; joined, the problems all appear in the failure text.
        return query(QStringLiteral("PRAGMA integrity_check")).join(u'\n');
    }

    QTemporaryDir m_dir;
};

TEST_F(ArchiveTest, SamplesViewGivesBackEveryTickWithGapsAsNull)
{
    struct Case
    {
        Sample sample;
        const char* stored; // as the view shows it
        SampleKind kind;
    };
    // The view is compared as text and the reader as doubles. SQLite turns a real into text with
    // 15 significant digits, hence 0.333333333333333 for 1/3, while the reader must return exactly
    // the double that went in. The zero at the end stands beside the two gaps to show that a
    // recorded 0 is not NULL.
    const Case cases[] = {
        {value(52.34), "52.34", SampleKind::Value},
        {value(-0.07), "-0.07", SampleKind::Value},
        {value(1.0 / 3.0), "0.333333333333333", SampleKind::Value}, // more than two decimals
        {value(123456789.5), "123456789.5", SampleKind::Value},
        {value(1e300), "1.0e+300", SampleKind::Value},
        {kNoValue, "NULL", SampleKind::NoValue},
        {kOutage, "NULL", SampleKind::Outage},
        {value(0.0), "0.0", SampleKind::Value},
    };
    const SeriesKey pv = key("PID1.PV");
    const SeriesKey sp = key("PID1.SP");
    {
        // No flush() here: the Archive ends with this block, and its end writes what is still
        // queued before the file is read.
        Archive archive;
        ASSERT_TRUE(archive.open(path())) << archive.errorText().toStdString();
        qint64 t = kT0;
        for (const Case& c : cases) {
            // The second series stays at 50.0 in each tick, so the last query can show that the
            // gaps of PID1.PV did not leak into it: eight rows, all 50.0.
            archive.append(t, {{pv, c.sample}, {sp, value(50.0)}});
            t += 100;
        }
    }
    const QStringList rows = query(QStringLiteral("SELECT t_ms, server, topic, item, value FROM "
                                                  "samples WHERE item = 'PID1.PV' ORDER BY t_ms"));
    ASSERT_EQ(rows.size(), std::size(cases)) << rows.join(u'\n').toStdString();
    ArchiveReader reader(path());
    const auto samples = reader.readSamples(pv, kT0, kT0 + 10000);
    ASSERT_EQ(samples.size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const qint64 t = kT0 + 100 * qint64(i);
        EXPECT_EQ(
            rows[qsizetype(i)],
            QStringLiteral("%1|QDSV|PID1|PID1.PV|%2").arg(t).arg(QLatin1String(cases[i].stored)));
        EXPECT_EQ(samples[i].timeMs, t);
        EXPECT_EQ(samples[i].kind, cases[i].kind) << i;
        if (cases[i].kind == SampleKind::Value) {
            EXPECT_EQ(samples[i].value, cases[i].sample.value) << i; // exactly
        }
    }
    EXPECT_EQ(query(QStringLiteral("SELECT count(*), min(value), max(value) FROM samples "
                                   "WHERE item = 'PID1.SP'")),
              QStringList{QStringLiteral("8|50.0|50.0")});
}

TEST_F(ArchiveTest, PlainSqliteProgramReadsTheView)
{
    {
        Archive archive;
        ASSERT_TRUE(archive.open(path()));
        archive.append(kT0, {{key("A"), value(1.25)}, {key("B"), kNoValue}});
        archive.append(kT0 + 1000, {{key("A"), value(2.5)}, {key("B"), value(-3)}});
    }
    QProcess sqlite;
    sqlite.start(QStringLiteral("sqlite3"),
                 {QStringLiteral("-readonly"), path(),
                  QStringLiteral("SELECT item, count(*), count(value), min(value), max(value), "
                                 "min(t_ms) FROM samples GROUP BY item ORDER BY item")});
    // Also false when the program could not be started, so a machine without the sqlite3 shell
    // fails here and not in the comparison of the output.
    ASSERT_TRUE(sqlite.waitForFinished(20000));
    EXPECT_EQ(sqlite.exitCode(), 0) << sqlite.readAllStandardError().toStdString();
    // count(*) counts rows and count(value) skips NULL, so B has two rows but one value. A single
    // arg() fills both places marked %1, as QString::arg replaces every occurrence of the lowest
    // marker.
    EXPECT_EQ(QString::fromUtf8(sqlite.readAllStandardOutput()),
              QStringLiteral("A|2|2|1.25|2.5|%1\nB|2|1|-3.0|-3.0|%1\n").arg(kT0));
}

// Fills in the one limit the event is about. The set of limits in force, `limits`, and the worst
// value keep their defaults; the test sets them itself on the events that carry them.
AlarmEvent alarmEvent(AlarmEventKind kind, qint64 t, qint64 id, std::optional<double> limit,
                      std::optional<double> v)
{
    AlarmEvent e;
    e.kind = kind;
    e.timeMs = t;
    e.alarmId = id;
    e.limit = limit;
    e.value = v;
    return e;
}

// The events view as a user's script sees it, and the reader giving back the limits in force
// at each moment; a file from before the events gains the table when opened for writing.
TEST_F(ArchiveTest, AlarmEventsAreArchivedBesideTheSamples)
{
    const SeriesKey pv = key("PID1.PV");
    {
        Archive archive;
        ASSERT_TRUE(archive.open(path()));
        archive.append(kT0, {{pv, value(50.0)}});
        // An archive of an older build: no event tables yet.
        archive.flush();
        ASSERT_EQ(query(QStringLiteral("DROP VIEW events; DROP VIEW alarm_limits;"
                                       " DROP TABLE alarm_events")),
                  QStringList{});
    }
    {
        Archive archive;
        ASSERT_TRUE(archive.open(path()));
        AlarmEvent limits;
        limits.timeMs = kT0 + 1000;
        limits.limits = {std::nullopt, 70.0, 0.5, 2.0};
        // The end of the alarm also tells how bad it became: 80.5 at 6000 ms, between its start at
        // 5000 and its end at 9000. The number 42 ties the start, the acknowledgement and the end
        // together.
        AlarmEvent worse = alarmEvent(AlarmEventKind::End, kT0 + 9000, 42, 70.0, 65.0);
        worse.worstValue = 80.5;
        worse.worstTimeMs = kT0 + 6000;
        archive.appendEvents({{pv, limits},
                              {pv, alarmEvent(AlarmEventKind::High, kT0 + 5000, 42, 70.0, 71.0)},
                              {pv, alarmEvent(AlarmEventKind::Ack, kT0 + 7000, 42, 70.0, {})},
                              {pv, worse}});
        AlarmEvent lowered;
        lowered.timeMs = kT0 + 20000;
        lowered.limits = {10.0, 60.0, 0.0, 0.0};
        AlarmEvent spLimits = limits;
        spLimits.timeMs = lowered.timeMs;
        archive.appendEvents({{key("PID1.SP"), spLimits}, {pv, lowered}});
    }
    // Times are shown relative to kT0 to keep the rows readable. In a row of kind "limits" the low
    // limit appears in the value column: NULL at first, 10.0 after the later change.
    EXPECT_EQ(query(QStringLiteral("SELECT t_ms - %1, item, kind, alarm_id, limit_value, value,"
                                   " worst_value, worst_t_ms - %1 FROM events ORDER BY rowid")
                        .arg(kT0)),
              QStringList({"1000|PID1.PV|limits|NULL|70.0|NULL|NULL|NULL",
                           "5000|PID1.PV|high|42|70.0|71.0|NULL|NULL",
                           "7000|PID1.PV|ack|42|70.0|NULL|NULL|NULL",
                           "9000|PID1.PV|end|42|70.0|65.0|80.5|6000",
                           "20000|PID1.SP|limits|NULL|70.0|NULL|NULL|NULL",
                           "20000|PID1.PV|limits|NULL|60.0|10.0|NULL|NULL"}));
    EXPECT_EQ(integrity(), QStringLiteral("ok"));

    ArchiveReader reader(path());
    EXPECT_FALSE(reader.limitsAt(pv, kT0 + 999).hasAny()) << "before the first change";
    // The last change at or before the asked time counts: the second one comes at 20000 ms, so
    // 19999 still gives the first set.
    EXPECT_EQ(reader.limitsAt(key("pid1.pv", "qdsv", "pid1"), kT0 + 19999),
              (AlarmLimits{std::nullopt, 70.0, 0.5, 2.0}))
        << "names match without regard to case";
    EXPECT_EQ(reader.limitsAt(pv, kT0 + 30000), (AlarmLimits{10.0, 60.0, 0.0, 0.0}));
    // Both ends of the span count. The limits at 1000 ms fall outside it, the change at exactly
    // 20000 is in, and the event of PID1.SP at that same time is left out by the list of series;
    // four remain.
    const std::vector<ArchivedEvent> events = reader.readEvents(kT0 + 2000, kT0 + 20000, {pv});
    ASSERT_EQ(events.size(), 4U);
    EXPECT_EQ(events[0].event.kind, AlarmEventKind::High);
    EXPECT_EQ(events[2].event.worstTimeMs, kT0 + 6000);
    EXPECT_EQ(events[3].event.limits.low, 10.0);
    // Without a list of series the events of all series come back, the one of PID1.SP included:
    // six.
    EXPECT_EQ(reader.readEvents(kT0, kT0 + 30000).size(), 6U);
}

TEST_F(ArchiveTest, PandasReadsTheViewWithoutExtensions)
{
    {
        Archive archive;
        ASSERT_TRUE(archive.open(path()));
        archive.append(kT0, {{key("A"), value(1.25)}, {key("B"), kOutage}});
        archive.append(kT0 + 100, {{key("A"), value(-2.5)}, {key("B"), value(0.01)}});
    }
    const QString script = QStringLiteral(
        "import sqlite3, sys\n"
        "import pandas as pd\n"
        "db = sqlite3.connect('file:' + sys.argv[1] + '?mode=ro', uri=True)\n"
        "f = pd.read_sql_query('select t_ms, item, value from samples order by item, t_ms', db)\n"
        "print(f['t_ms'].dtype, f['value'].dtype)\n"
        "print(f['value'].tolist())\n");
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), script, path()});
    ASSERT_TRUE(python.waitForFinished(60000));
    EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    // pandas makes NULL a nan and the column stays float64. The rows are sorted by item and then
    // time: A's 1.25 and -2.5, then B's outage and 0.01.
    EXPECT_EQ(QString::fromUtf8(python.readAllStandardOutput()),
              QStringLiteral("int64 float64\n[1.25, -2.5, nan, 0.01]\n"));
}

TEST_F(ArchiveTest, ChangedItemStartsItsOwnSeries)
{
    {
        Archive archive;
        ASSERT_TRUE(archive.open(path()));
        for (int i = 0; i < 5; ++i)
            archive.append(kT0 + i * 100, {{key("PV"), value(10)}, {key("TEMP"), value(20)}});
        // Slot 2 is linked to another item: no sample of it may appear under the old name.
        for (int i = 5; i < 10; ++i)
            archive.append(kT0 + i * 100, {{key("PV"), value(11)}, {key("LEVEL"), value(30)}});
    }
    // The change falls between the ticks at 400 and 500 ms: TEMP ends with the one and LEVEL
    // begins with the other, while PV runs through both parts with ten samples.
    EXPECT_EQ(query(QStringLiteral("SELECT item, count(*), min(value), max(value), min(t_ms), "
                                   "max(t_ms) FROM samples GROUP BY item ORDER BY item")),
              QStringList({QStringLiteral("LEVEL|5|30.0|30.0|%1|%2").arg(kT0 + 500).arg(kT0 + 900),
                           QStringLiteral("PV|10|10.0|11.0|%1|%2").arg(kT0).arg(kT0 + 900),
                           QStringLiteral("TEMP|5|20.0|20.0|%1|%2").arg(kT0).arg(kT0 + 400)}));
    ArchiveReader reader(path());
    const auto series = reader.series();
    ASSERT_EQ(series.size(), 3U);
    // PV comes first although LEVEL would by name, so callers must not expect an alphabetical
    // list.
    EXPECT_EQ(series[0], key("PV"));
    EXPECT_EQ(reader.timeRange(key("PV")), std::make_pair(kT0, kT0 + 900));
    EXPECT_EQ(reader.timeRange(key("LEVEL")), std::make_pair(kT0 + 500, kT0 + 900));
    // Both ends of the span are included: ten samples lie from kT0 to kT0 + 900 at 100 ms.
    EXPECT_EQ(reader.readSamples(key("PV"), kT0, kT0 + 900).size(), 10U);
    EXPECT_FALSE(reader.timeRange(key("NEVER")));
}

TEST_F(ArchiveTest, SixtyFourItemsInOneTick)
{
    std::vector<SeriesKey> keys;
    // The number is padded to two digits, I00 to I63, which keeps all 64 names distinct and of
    // equal length.
    for (int i = 0; i < 64; ++i)
        keys.push_back(key(QStringLiteral("I%1").arg(i, 2, 10, QLatin1Char('0')).toUtf8()));
    {
        Archive archive;
        ASSERT_TRUE(archive.open(path()));
        for (int t = 0; t < 20; ++t) {
            Tick tick;
            for (int i = 0; i < 64; ++i)
                tick.emplace_back(keys[std::size_t(i)], value(i + t / 100.0));
            archive.append(kT0 + t * 100, tick);
        }
    }
    // 20 ticks of 64 items make 1280 rows. The smallest value is item 0 in tick 0, and the last
    // tick is at 19 * 100 = 1900 ms.
    EXPECT_EQ(query(QStringLiteral("SELECT count(*), count(DISTINCT item), count(value), "
                                   "min(value), max(t_ms) FROM samples")),
              QStringList{QStringLiteral("1280|64|1280|0.0|%1").arg(kT0 + 1900)});
    ArchiveReader reader(path());
    // The last item of the tick is checked because a slot lost or shifted at the end would show
    // there. In the last tick it holds 63 + 19 / 100 = 63.19.
    const auto last = reader.readSamples(keys[63], kT0, kT0 + 5000);
    ASSERT_EQ(last.size(), 20U);
    EXPECT_DOUBLE_EQ(last.back().value, 63.19);
}

TEST_F(ArchiveTest, TwoWritersOnOneFileKeepTheirOwnSeries)
{
    Archive first;
    Archive second;
    ASSERT_TRUE(first.open(path()));
    ASSERT_TRUE(second.open(path()));
    // The same milliseconds in both, and the same series name in both.
    for (int i = 0; i < 3000; ++i) {
        first.append(kT0 + i * 10, {{key("A", "ONE"), value(1)}, {key("SHARED"), value(1)}});
        second.append(kT0 + i * 10, {{key("B", "TWO"), value(2)}, {key("SHARED"), value(2)}});
        // Each writer flushes every thousand ticks, so batches of the two alternate in the file
        // instead of one writer finishing before the other starts.
        if (i % 1000 == 999) {
            first.flush();
            second.flush();
        }
    }
    first.flush();
    second.flush();
    // SHARED gets two rows for each time, one from each writer: 6000 rows, 3000 distinct times,
    // and a sum of 3000 * 1 + 3000 * 2 = 9000. A writer that overwrote the other's ticks would
    // give fewer rows.
    EXPECT_EQ(query(QStringLiteral("SELECT server, item, count(*), count(DISTINCT t_ms), "
                                   "sum(value) FROM samples GROUP BY server, item ORDER BY 1, 2")),
              QStringList({QStringLiteral("ONE|A|3000|3000|3000.0"),
                           QStringLiteral("QDSV|SHARED|6000|3000|9000.0"),
                           QStringLiteral("TWO|B|3000|3000|6000.0")}));
    EXPECT_EQ(integrity(), QStringLiteral("ok"));
}

TEST_F(ArchiveTest, OldTicksArePrunedInSmallSteps)
{
    const std::vector<SeriesKey> keys = {key("A"), key("B")};
    Archive archive;
    // The limits are days and megabytes: two days, with a size far above what this test writes, so
    // that age alone decides what goes.
    ASSERT_TRUE(archive.open(path(), {2, 1024}));
    for (int i = 0; i < 12000; ++i) {
        archive.append(kT0 + i * 100, tickOf(keys, value(i % 100)));
        if (i % 1000 == 999)
            archive.flush(); // a writer that fell ten minutes behind drops the oldest
    }
    ASSERT_EQ(query(QStringLiteral("SELECT count(*) FROM samples")),
              QStringList{QStringLiteral("24000")});

    // Three days later: the old ticks go, a few thousand per second, never all at once.
    const qint64 later = kT0 + 3 * kDayMs;
    archive.append(later, tickOf(keys, value(5)));
    archive.flush();
    // Only ticks before `later` are counted. The first flush must have removed some of the 24000
    // and left others.
    const int leftAfterOneStep =
        query(QStringLiteral("SELECT count(*) FROM samples WHERE t_ms < %1").arg(later))
            .value(0)
            .toInt();
    EXPECT_GT(leftAfterOneStep, 0);
    EXPECT_LT(leftAfterOneStep, 24000);
    for (int i = 1; i <= 3; ++i) {
        archive.append(later + i * 100, tickOf(keys, value(5)));
        archive.flush();
    }
    // What is left is the four ticks written from `later` on, with two series each: eight rows,
    // the oldest at `later` itself.
    EXPECT_EQ(query(QStringLiteral("SELECT count(*), min(t_ms) FROM samples")),
              QStringList{QStringLiteral("8|%1").arg(later)});
    // The runs of the pruned ticks went too; the rollups keep no older bucket or block.
    EXPECT_EQ(query(QStringLiteral("SELECT count(*) FROM runs")), QStringList{"1"});
    // A rollup key holds the time in ms multiplied by 128, with the lower part left for other use.
    // Comparing with the oldest kept time * 128 therefore finds the buckets that begin before it.
    for (const char* table : {"rollup_1s", "rollup_10s_blocks"}) {
        EXPECT_EQ(query(QStringLiteral("SELECT count(*) FROM %1 WHERE key < %2 * 128")
                            .arg(QLatin1String(table))
                            .arg(later - 2 * kDayMs)),
                  QStringList{"0"})
            << table;
    }
}

// A limit of days beyond what a key's time can reach keeps everything, the new ticks too;
// it never wraps into one that deletes them.
TEST_F(ArchiveTest, AnyNumberOfDaysKeepsWhatIsWithinIt)
{
    // The days are turned into ms and then into keys, which is where a large number could wrap.
    // For 1000000000 days that is 8.64e16 ms, and times 128 about 1.1e19, more than the 9.2e18 a
    // signed 64-bit number holds. The first value still fits; the other two do not.
    for (const int days : {99999999, 1000000000, std::numeric_limits<int>::max()}) {
        SCOPED_TRACE(days);
        QFile::remove(path());
        // The log and its index must go with the database: a log left behind would belong to a
        // file that no longer exists.
        QFile::remove(path() + QStringLiteral("-wal"));
        QFile::remove(path() + QStringLiteral("-shm"));
        Archive archive;
        ASSERT_TRUE(archive.open(path(), {days, 1024}));
        for (int i = 0; i < 3; ++i) {
            // Each pass writes a tick 400 days old and a present one and then flushes, so the old
            // ones are in the file while later batches are written. All six must still be there.
            archive.append(kT0 - 400 * kDayMs + i * 100, {{key("A"), value(i)}});
            archive.append(kT0 + i * 100, {{key("A"), value(i)}});
            archive.flush();
        }
        EXPECT_EQ(query(QStringLiteral("SELECT count(*) FROM samples")), QStringList{"6"});
    }
}

// A recorder whose clock runs 400 days ahead shares a file with another run: the other
// run's last 30 days, counted back from its own newest tick, all stay.
TEST_F(ArchiveTest, WriterWithAClockFarAheadDeletesNothingOthersRecordedWithinTheDays)
{
    const qint64 othersNewest = kT0;
    {
        Archive other;
        ASSERT_TRUE(other.open(path(), {30, 1024}));
        for (int day = 29; day >= 0; --day) {
            // Ten ticks a day, one second apart, ending at the same time of day. The oldest lies
            // 29 days and 9 seconds before the newest, just within the 30 days.
            for (int i = 0; i < 10; ++i)
                other.append(othersNewest - day * kDayMs - (9 - i) * 1000,
                             {{key("PV", "OTHER"), value(day)}});
            other.flush();
        }
    }
    const QString othersRows =
        query(QStringLiteral("SELECT count(*), sum(value) FROM samples")).join(u'\n');
    // 30 days of 10 ticks make 300 rows, and the values sum to 10 * (0 + 1 + ... + 29) = 4350. The
    // sum would also show a row that was replaced by another.
    ASSERT_EQ(othersRows, QStringLiteral("300|4350.0"));

    Archive ahead;
    ASSERT_TRUE(ahead.open(path(), {30, 1024}));
    // One flush per tick gives pruning five chances to act. Counted back from these ticks,
    // everything the other run recorded is at least 400 days old.
    for (int i = 0; i < 5; ++i) {
        ahead.append(othersNewest + 400 * kDayMs + i * 1000, {{key("PV", "AHEAD"), value(1)}});
        ahead.flush();
    }
    EXPECT_EQ(query(QStringLiteral("SELECT count(*), sum(value) FROM samples WHERE server = "
                                   "'OTHER'"))
                  .join(u'\n'),
              othersRows);
    EXPECT_EQ(query(QStringLiteral("SELECT count(*) FROM samples WHERE server = 'AHEAD'")),
              QStringList{"5"});
    // One run for each Archive: neither the other run nor its entry was removed.
    EXPECT_EQ(query(QStringLiteral("SELECT count(*) FROM runs")), QStringList{"2"});
    // The other run's ticks are a second apart, so each has a one-second bucket of its own: 300
    // buckets for 300 ticks.
    EXPECT_EQ(query(QStringLiteral("SELECT count(*) FROM rollup_1s WHERE key < %1 * 128")
                        .arg(othersNewest + 1)),
              QStringList{"300"})
        << "the other run's rollups stay too";
}

// Names are found however they are spelled, as the links find them; the runs recorded
// under two spellings read as one series.
TEST_F(ArchiveTest, SeriesAreFoundWithoutRegardToLetterCase)
{
    {
        Archive upper;
        ASSERT_TRUE(upper.open(path()));
        upper.append(kT0, {{key("PID1.PV", "QDSV", "PID1"), value(1)}});
        upper.flush();
    }
    {
        Archive lower;
        ASSERT_TRUE(lower.open(path()));
        lower.append(kT0 + 3'600'000, {{key("pid1.pv", "qdsv", "pid1"), value(2)}});
        lower.flush();
    }
    ArchiveReader reader(path());
    for (const SeriesKey& asked : {key("PID1.PV", "QDSV", "PID1"), key("pid1.pv", "qdsv", "pid1"),
                                   key("Pid1.Pv", "qDsV", "PiD1")}) {
        SCOPED_TRACE(asked.server.toStdString());
        const std::vector<Sample> samples = reader.readSamples(asked, kT0, kT0 + 3'600'000);
        ASSERT_EQ(samples.size(), 2U);
        EXPECT_EQ(samples[0].value, 1);
        EXPECT_EQ(samples[1].value, 2);
        EXPECT_EQ(reader.timeRange(asked), std::make_pair(kT0, kT0 + 3'600'000));
        // Here the end of the span is not included, unlike in readSamples, so one ms is added to
        // take in the last tick. With two columns of half an hour, the first tick falls into one
        // and the last into the other.
        const auto columns = reader.readColumns(asked, kT0, kT0 + 3'600'001, 2);
        ASSERT_EQ(columns.size(), 2U);
        EXPECT_TRUE(columns[0].hasValue && columns[1].hasValue);
        // Starting one ms after the first tick must lead to the second, which was recorded under
        // the other spelling.
        EXPECT_EQ(reader.firstTickFrom({asked}, kT0 + 1), kT0 + 3'600'000);
    }
    // Ignoring case does not loosen the rest of the name: the same item under another topic is
    // another series.
    EXPECT_TRUE(reader.readSamples(key("PID1.PV", "QDSV", "PID2"), kT0, kT0 + 3'600'000).empty());
    EXPECT_TRUE(SameSeries(key("PID1.PV"), key("pid1.pv", "qdsv", "pid1")));
    // Blanks count as part of the name, so the one with a trailing blank is different.
    EXPECT_FALSE(SameSeries(key("PID1.PV"), key("PID1.PV ", "QDSV", "PID1")));
    EXPECT_FALSE(SameSeries(key("\xc3\x84"), key("\xc3\xa4"))) << "ASCII letters only";
}

// Reading a span goes from one tick to the next, however much lies between them.
TEST_F(ArchiveTest, FirstTickFromPassesOverEmptyYears)
{
    Archive archive;
    // The days must exceed the 3000 between the two ticks; with a shorter limit the second flush
    // could prune the first tick.
    ASSERT_TRUE(archive.open(path(), {10000, 1024}));
    archive.append(kT0, {{key("A"), value(1)}, {key("B"), value(1)}});
    archive.flush();
    archive.append(kT0 + 3000 * kDayMs, {{key("B"), value(2)}});
    archive.flush();
    ArchiveReader reader(path());
    const qint64 farPast = -2'208'988'800'000; // 1900
    EXPECT_EQ(reader.firstTickFrom({key("A"), key("B")}, farPast), kT0);
    EXPECT_EQ(reader.firstTickFrom({key("A"), key("B")}, kT0 + 1), kT0 + 3000 * kDayMs);
    // A was not recorded again after kT0. The later tick holds only B and must not be given as an
    // answer for A.
    EXPECT_EQ(reader.firstTickFrom({key("A")}, kT0 + 1), std::nullopt);
    EXPECT_EQ(reader.firstTickFrom({key("C")}, farPast), std::nullopt);
}

TEST_F(ArchiveTest, SizeLimitKeepsTheNewestTicks)
{
    const std::vector<SeriesKey> keys = {key("A"), key("B"), key("C"),
                                         key("D"), key("E"), key("F")};
    Archive archive;
    // One megabyte is the limit that acts here: 90000 ticks at 100 ms last two and a half hours,
    // far less than the 30 days.
    ASSERT_TRUE(archive.open(path(), {30, 1}));
    // About 3 MiB of ticks in one-second batches of 2000.
    const int total = 90000;
    for (int i = 0; i < total; ++i) {
        archive.append(kT0 + i * 100, tickOf(keys, value(1000 + i % 5000 / 100.0)));
        if (i % 2000 == 1999)
            archive.flush();
    }
    for (int i = 0; i < 5; ++i) { // the last steps of pruning
        archive.append(kT0 + (total + i) * 100, tickOf(keys, value(1)));
        archive.flush();
    }
    // Allows half a megabyte above the limit, 1.5 MiB in all; FileStaysWithinItsSize holds the
    // same recording to the limit itself.
    EXPECT_LE(archive.sizeBytes(), (1 << 20) + (1 << 19)) << archive.sizeBytes();
    EXPECT_EQ(query(QStringLiteral("SELECT max(t_ms) FROM samples")),
              QStringList{QString::number(kT0 + (total + 4) * 100)});
    const qint64 oldest =
        query(QStringLiteral("SELECT min(t_ms) FROM samples")).value(0).toLongLong();
    // The ticks span 9,000,000 ms, so the oldest one left must be later than 4,500,000 ms after
    // kT0. The newest tick, checked above, must not have been given up for it.
    EXPECT_GT(oldest, kT0 + total * 100 / 2) << "the oldest half is gone";
    EXPECT_EQ(integrity(), QStringLiteral("ok"));
}

TEST_F(ArchiveTest, FullDatabaseIsReportedOnceAndRecordingGoesOn)
{
    std::vector<SeriesKey> keys;
    keys.push_back(key("A"));
    for (int i = 1; i < 48; ++i)
        keys.push_back(key(QByteArray("I" + QByteArray::number(i)).constData()));
    Archive archive;
    // The file may grow to twice its limit before SQLite refuses ("database or disk is
    // full"); one batch far larger than that (some 3 MB: a full queue of 48 items) can
    // only fail.
    ASSERT_TRUE(archive.open(path(), {30, 1}));
    QSignalSpy faults(&archive, &Archive::faultRaised);
    const int queued = int(ArchiveWriter::kMaxQueuedTicks);
    // Places the big batch right before kT0 + 500'000: its last tick is 10 ms earlier, so the
    // ticks that follow continue in order.
    const qint64 firstMs = kT0 + 500'000 - queued * 10;
    for (int i = 0; i < queued; ++i)
        archive.append(firstMs + i * 10, tickOf(keys, value(i % 997 / 7.0)));
    // The whole queue is written as one batch here; no earlier flush has taken part of it.
    archive.flush();
    QCoreApplication::processEvents();
    ASSERT_EQ(faults.size(), 1);
    EXPECT_EQ(faults[0][0].value<ArchiveFault>(), ArchiveFault::DiskFull);
    EXPECT_EQ(faults[0][1].toString(), ResText(234).arg(path()));

    // What is kept for retrying (the newest ticks) fits, and recording goes on.
    for (int i = 1; i <= 3; ++i) {
        archive.append(kT0 + 500'000 + i * 100, tickOf(keys, value(2)));
        archive.flush();
    }
    // Looks at item A from one minute before the later ticks on. More than three rows means that
    // ticks of the failed batch were written as well, not just the three appended afterwards; the
    // maximum shows that the last one arrived.
    const QStringList newest = query(
        QStringLiteral("SELECT count(*), max(t_ms) FROM samples WHERE item = 'A' AND t_ms >= %1")
            .arg(kT0 + 500'000 - 60'000));
    EXPECT_EQ(newest.value(0).section(u'|', 1, 1), QString::number(kT0 + 500'300));
    EXPECT_GT(newest.value(0).section(u'|', 0, 0).toInt(), 3);
    EXPECT_EQ(integrity(), QStringLiteral("ok"));
}

TEST_F(ArchiveTest, WriteErrorIsReportedAsInputOutputError)
{
    const std::vector<SeriesKey> keys = {key("A"), key("B")};
    Archive archive;
    ASSERT_TRUE(archive.open(path()));
    archive.append(kT0, tickOf(keys, value(1)));
    archive.flush();
    QSignalSpy faults(&archive, &Archive::faultRaised);
    {
        // The limit holds for this block only. It must cover the flush, where the writing happens,
        // and be gone before the tick appended further down.
        const test::FileSizeLimit limit(64 * 1024);
        for (int i = 1; i < 20000; ++i)
            archive.append(kT0 + i * 100, tickOf(keys, value(i)));
        archive.flush();
    }
    QCoreApplication::processEvents();
    ASSERT_EQ(faults.size(), 1);
    EXPECT_EQ(faults[0][0].value<ArchiveFault>(), ArchiveFault::IoError);
    EXPECT_EQ(faults[0][1].toString(), ResText(235).arg(path()));
    archive.append(kT0 + 20000 * 100, tickOf(keys, value(7)));
    archive.flush();
    // The tick after the limit was lifted is in the file, so the failed batch did not stop the
    // archive from writing.
    EXPECT_EQ(query(QStringLiteral("SELECT max(t_ms) FROM samples")),
              QStringList{QString::number(kT0 + 20000 * 100)});
    EXPECT_EQ(integrity(), QStringLiteral("ok"));
}

TEST_F(ArchiveTest, FileLockedBeyondTheBusyTimeOutIsReportedAndWrittenLater)
{
    Archive archive;
    ASSERT_TRUE(archive.open(path()));
    QSignalSpy faults(&archive, &Archive::faultRaised);
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(path().toUtf8().constData(), &other), SQLITE_OK);
    // BEGIN IMMEDIATE takes the write lock at once, without changing anything. The archive can
    // then not start a write of its own until the COMMIT.
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    archive.append(kT0, {{key("A"), value(1)}});
    archive.flush(); // waits out the writer's busy time-out
    sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    QCoreApplication::processEvents();
    ASSERT_EQ(faults.size(), 1);
    EXPECT_EQ(faults[0][0].value<ArchiveFault>(), ArchiveFault::Busy);
    EXPECT_EQ(faults[0][1].toString(), ResText(236).arg(path()));
    // The next tick brings the first one with it: the batch that failed was kept and is written
    // with this one, so both rows appear.
    archive.append(kT0 + 100, {{key("A"), value(2)}});
    archive.flush();
    EXPECT_EQ(
        query(QStringLiteral("SELECT t_ms, value FROM samples ORDER BY t_ms")),
        QStringList({QStringLiteral("%1|1.0").arg(kT0), QStringLiteral("%1|2.0").arg(kT0 + 100)}));
}

// Another connection holding the write lock: the writer's transactions wait out their busy
// time-out and fail until it is released.
class WriteLock
{
public:
    // When opening or locking fails, m_held stays false and the object holds nothing back. A test
    // must therefore check held() before it relies on the lock.
    explicit WriteLock(const QString& path)
    {
        if (sqlite3_open(path.toUtf8().constData(), &m_db) == SQLITE_OK)
            m_held = sqlite3_exec(m_db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
    }
    ~WriteLock()
    {
        // Does nothing when the test has already released the lock. The transaction is ended
        // before the connection is closed.
        release();
        sqlite3_close(m_db);
    }
    // A copy would share the connection, and both destructors would close it.
    WriteLock(const WriteLock&) = delete;
    WriteLock& operator=(const WriteLock&) = delete;

    bool held() const { return m_held; }
    void release()
    {
        if (m_held)
            sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr);
        m_held = false;
    }

private:
    sqlite3* m_db = nullptr;
    bool m_held = false;
};

// Takes the times by value and sorts its copy, so the caller's list keeps the order of recording.
// The result matches a query with ORDER BY t_ms row for row.
QStringList timesText(std::vector<qint64> times)
{
    std::sort(times.begin(), times.end());
    QStringList texts;
    for (qint64 t : times)
        texts << QString::number(t);
    return texts;
}

// A clock stepped back or forward by far more than the queue ever held (NTP, a resume, the
// user) while the file is locked: every tick recorded is written once it is free.
TEST_F(ArchiveTest, ClockSteppedWhileTheFileIsLockedLosesNoTick)
{
    Archive archive;
    ASSERT_TRUE(archive.open(path()));
    QSignalSpy faults(&archive, &Archive::faultRaised);
    WriteLock lock(path());
    ASSERT_TRUE(lock.held());
    // Three stretches of 100 ticks: at kT0, a quarter of an hour back, and half an hour ahead of
    // kT0. Each lasts ten seconds, so they do not overlap.
    const qint64 starts[] = {kT0, kT0 - 15 * 60'000, kT0 + 30 * 60'000};
    std::vector<qint64> times;
    for (const qint64 start : starts) {
        for (int i = 0; i < 100; ++i) {
            times.push_back(start + i * 100);
            archive.append(times.back(), {{key("A"), value(i)}});
        }
        // Only the first stretch is tried against the lock. When the lock goes, the archive
        // therefore has ticks kept from a failed write as well as ticks it has not tried yet, and
        // must write both.
        if (start == kT0)
            archive.flush(); // waits out the busy time-out: held for retrying
    }
    lock.release();
    archive.flush();
    QCoreApplication::processEvents();
    ASSERT_EQ(faults.size(), 1);
    EXPECT_EQ(faults[0][0].value<ArchiveFault>(), ArchiveFault::Busy);
    // All 300 times must be there. A bound by age would have dropped the first two stretches once
    // the third came in, half an hour later by the clock.
    EXPECT_EQ(query(QStringLiteral("SELECT t_ms FROM samples ORDER BY t_ms")), timesText(times));
    EXPECT_EQ(integrity(), QStringLiteral("ok"));
}

// What a locked file holds back is bounded by its count: the ticks queued first go first,
// whatever times they carry (here the clock is set back an hour halfway).
TEST_F(ArchiveTest, LockedFileKeepsTheNewestTicksUpToTheBound)
{
    Archive archive;
    ASSERT_TRUE(archive.open(path()));
    WriteLock lock(path());
    ASSERT_TRUE(lock.held());
    const int dropped = 50;
    // Queues 50 ticks more than are kept while writing fails, so exactly those 50 must be lost.
    const int total = int(ArchiveWriter::kKeptWhileFailing) + dropped;
    std::vector<qint64> times;
    for (int i = 0; i < total; ++i) {
        times.push_back(i < total / 2 ? kT0 + i * 100 : kT0 - 3'600'000 + i * 100);
        archive.append(times.back(), {{key("A"), value(i)}});
    }
    archive.flush(); // fails, and keeps the newest
    lock.release();
    archive.flush();
    // The 50 missing ticks are the first ones queued, although their times are later than those of
    // the second half, which was recorded with the clock an hour back. Dropping by time would have
    // taken the wrong ones.
    EXPECT_EQ(query(QStringLiteral("SELECT t_ms FROM samples ORDER BY t_ms")),
              timesText({times.begin() + dropped, times.end()}));
}

TEST_F(ArchiveTest, FileThatIsNoArchiveIsLeftAsItIs)
{
    struct Case
    {
        const char* name;
        std::function<void(const QString&)> make;
    };
    // One file is no database at all, the other a sound database with foreign tables. Both must be
    // refused with the same message, so being readable by SQLite is not enough to count as an
    // archive.
    const Case cases[] = {
        {"CSV export",
         [](const QString& p) {
             QFile f(p);
             ASSERT_TRUE(f.open(QIODevice::WriteOnly));
             f.write("time,PID1.PV\n2026-03-01T14:05:09.250+01:00,52.34\n");
         }},
        {"another program's database",
         [](const QString& p) {
             EXPECT_EQ(queryArchive(p, QStringLiteral("CREATE TABLE notes(text)"), true),
                       QStringList());
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = m_dir.filePath(QString::fromUtf8(c.name));
        c.make(file);
        // Taken after the file is made and before the archive sees it.
        const QByteArray before = fileHash(file);
        Archive archive;
        EXPECT_FALSE(archive.open(file));
        EXPECT_FALSE(archive.isOpen());
        EXPECT_EQ(archive.errorText(), ResText(232).arg(file));
        // Appending to an archive that did not open is allowed and must leave the file alone.
        archive.append(kT0, {{key("A"), value(1)}});
        EXPECT_EQ(fileHash(file), before);
        EXPECT_FALSE(QFile::exists(file + QStringLiteral("-wal")));
    }
}

TEST_F(ArchiveTest, CorruptArchiveIsRenamedAsideAndANewOneStarted)
{
    {
        Archive archive;
        ASSERT_TRUE(archive.open(path()));
        archive.append(kT0, {{key("A"), value(1)}});
    }
    // The log must be gone before the damage is done: SQLite would take newer pages from a log
    // that was left, and the overwritten bytes might never be read.
    ASSERT_FALSE(QFile::exists(path() + QStringLiteral("-wal")));
    {
        // The table of tables on the first page, overwritten.
        QFile file(path());
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        // The first 100 bytes of a database are its header. They stay as they are, so the file
        // still looks like a SQLite database and counts as damaged and not as foreign.
        file.seek(100);
        file.write(QByteArray(400, '\x5a'));
    }
    const QByteArray damaged = fileHash(path());

    Archive archive;
    ASSERT_TRUE(archive.open(path())) << archive.errorText().toStdString();
    const QStringList aside = QDir(m_dir.path()).entryList({QStringLiteral("*.corrupt-*")});
    ASSERT_EQ(aside.size(), 1);
    EXPECT_EQ(fileHash(m_dir.filePath(aside[0])), damaged);
    // open() succeeded, yet there is a text: here it is a notice that tells where the damaged file
    // went.
    EXPECT_EQ(archive.errorText(), ResText(233).arg(m_dir.filePath(aside[0])));
    archive.append(kT0 + 100, {{key("A"), value(2)}});
    archive.flush();
    // The new file starts empty; the tick recorded before the damage stays in the file set aside.
    EXPECT_EQ(query(QStringLiteral("SELECT t_ms, value FROM samples")),
              QStringList{QStringLiteral("%1|2.0").arg(kT0 + 100)});

    // Read later, the file set aside is said to be damaged, not foreign.
    ArchiveReader reader(m_dir.filePath(aside[0]));
    EXPECT_FALSE(reader.isOpen());
    // Only the beginning of the message is compared: its second argument is left empty and the
    // last character is cut off, so the detail that the reader puts there does not matter.
    EXPECT_TRUE(reader.errorText().startsWith(
        ResText(312).arg(m_dir.filePath(aside[0]), QString()).chopped(1)))
        << reader.errorText().toStdString();
    EXPECT_EQ(fileHash(m_dir.filePath(aside[0])), damaged) << "reading changes nothing";
}

TEST_F(ArchiveTest, FolderWhereTheFileShouldBeIsNamedAsAFolder)
{
    // Makes a folder under the very name the archive would use for its file.
    ASSERT_TRUE(QDir().mkpath(path()));
    Archive archive;
    EXPECT_FALSE(archive.open(path()));
    EXPECT_EQ(archive.errorText(), ResText(311).arg(path()));
    EXPECT_TRUE(QFileInfo(path()).isDir());
    EXPECT_TRUE(QDir(path()).isEmpty());
}

TEST_F(ArchiveTest, UnwritableFolderIsRefusedWithItsOwnMessage)
{
    // /proc takes no new file even from root; a folder without write permission only
    // stops other users.
    QStringList folders = {QStringLiteral("/proc")};
    const QString locked = m_dir.filePath(QStringLiteral("locked"));
    ASSERT_TRUE(QDir().mkpath(locked));
    QFile::setPermissions(locked, QFile::ReadOwner | QFile::ExeOwner);
    // Permissions do not stop root, so for root this folder would be writable and the test would
    // fail; /proc alone is tried then.
    if (geteuid() != 0)
        folders << locked;
    for (const QString& folder : folders) {
        SCOPED_TRACE(folder.toStdString());
        Archive archive;
        const QString file = folder + QStringLiteral("/recordings.sqlite");
        EXPECT_FALSE(archive.open(file));
        EXPECT_EQ(archive.errorText(), ResText(231).arg(file));
    }
    QFile::setPermissions(locked, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

TEST_F(ArchiveTest, MissingFolderIsCreated)
{
    const QString file = m_dir.filePath(QStringLiteral("a/b/recordings.sqlite"));
    Archive archive;
    // Both missing levels, a and b, are made by open() itself. The size is above zero at once,
    // before any tick is appended.
    ASSERT_TRUE(archive.open(file));
    EXPECT_EQ(archive.path(), file);
    EXPECT_TRUE(QFile::exists(file));
    EXPECT_GT(archive.sizeBytes(), 0);
}

// A damaged page that every write runs into (here the root of the ticks, under 8000 bytes
// of noise): the file goes aside untouched, with its log, and recording goes on in a new one.
TEST_F(ArchiveTest, DamagedPageIsKeptAsideAndRecordingGoesOnInANewFile)
{
    const std::vector<SeriesKey> keys = {key("A"), key("B")};
    {
        Archive archive;
        ASSERT_TRUE(archive.open(path()));
        for (int i = 0; i < 20000; ++i)
            archive.append(kT0 + i * 100, tickOf(keys, value(i % 300)));
    }
    // SQLite counts pages from 1, so page `root` starts at (root - 1) * pageSize: with pages of
    // 4096 bytes, page 5 starts at 16384. Both numbers are read from the file and not assumed.
    const qint64 pageSize = query(QStringLiteral("PRAGMA page_size")).value(0).toLongLong();
    const qint64 root =
        query(QStringLiteral("SELECT rootpage FROM sqlite_schema WHERE name = 'ticks'"))
            .value(0)
            .toLongLong();
    // Page 1 holds the header and the schema, and damage there would already be found by open().
    // The check also stops the test when the query gave no number.
    ASSERT_GT(root, 1);
    {
        QFile file(path());
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        // The fixed seed makes the same noise in each run, so a failure can be repeated.
        std::mt19937 noise(25);
        QByteArray bytes(8000, '\0');
        for (char& byte : bytes)
            byte = char(noise());
        file.seek((root - 1) * pageSize);
        file.write(bytes);
    }
    const QByteArray damaged = fileHash(path());

    Archive archive;
    // open() does not meet the damaged page and succeeds without a fault. The damage is found by
    // the write that follows, which is the path this test is about.
    ASSERT_TRUE(archive.open(path())) << archive.errorText().toStdString();
    QSignalSpy faults(&archive, &Archive::faultRaised);
    archive.append(kT0 + 3'000'000, tickOf(keys, value(7)));
    archive.flush();
    QCoreApplication::processEvents();
    const QStringList aside = QDir(m_dir.path()).entryList({QStringLiteral("*.corrupt-*")});
    ASSERT_EQ(faults.size(), 1) << faults.value(0).value(1).toString().toStdString();
    EXPECT_EQ(faults[0][0].value<ArchiveFault>(), ArchiveFault::Damaged);
    ASSERT_FALSE(aside.empty());
    // The log may have been moved aside too, under the same name with an ending. The pattern takes
    // the name that ends in a digit, which is the database.
    const QString asidePath = m_dir.filePath(aside.filter(QRegularExpression("\\d$")).value(0));
    EXPECT_EQ(faults[0][1].toString(), ResText(233).arg(asidePath));
    EXPECT_EQ(fileHash(asidePath), damaged);

    archive.append(kT0 + 3'000'100, tickOf(keys, value(8)));
    archive.flush();
    // The 7.0 is the tick whose write ran into the damage. It must appear in the new file, so
    // changing files loses nothing that was still queued.
    EXPECT_EQ(query(QStringLiteral("SELECT t_ms, value FROM samples WHERE item = 'A'")),
              QStringList({QStringLiteral("%1|7.0").arg(kT0 + 3'000'000),
                           QStringLiteral("%1|8.0").arg(kT0 + 3'000'100)}));
    EXPECT_EQ(integrity(), QStringLiteral("ok"));
    EXPECT_EQ(fileHash(asidePath), damaged);
}

// Another program holds a lock when the archive opens: what is recorded meanwhile (the
// newest minute) is written once the file is free, and that is said.
TEST_F(ArchiveTest, FileLockedAtStartIsOpenedOnceFree)
{
    struct Case
    {
        const char* name;
        bool archiveExists;
        const char* statements;
    };
    // In exclusive locking mode SQLite keeps its lock on the file, so other connections cannot
    // even read it; a WriteLock would leave readers free. The inserted run is never committed,
    // since release() rolls back by default.
    const Case cases[] = {
        {"a new file another program is making", false, "BEGIN EXCLUSIVE;"},
        {"an archive held in exclusive locking mode", true,
         "PRAGMA locking_mode = EXCLUSIVE; BEGIN IMMEDIATE;"
         " INSERT INTO runs(first_ms, last_ms, slots) VALUES(0, 0, 0);"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = m_dir.filePath(QString::fromUtf8(c.name) + ".sqlite");
        if (c.archiveExists) {
            // Creates the archive and closes it again before the shell starts, so that the shell
            // can take its lock.
            Archive archive;
            ASSERT_TRUE(archive.open(file));
        }
        test::SqliteShell other;
        ASSERT_TRUE(other.start(file, QString::fromUtf8(c.statements))) << other.errors().data();

        Archive archive;
        // A locked file is not a failure to open: the result is true, and the text tells that the
        // archive is waiting for the file.
        ASSERT_TRUE(archive.open(file)) << archive.errorText().toStdString();
        EXPECT_EQ(archive.errorText(), ResText(320).arg(file));
        QSignalSpy notes(&archive, &Archive::noteRaised);
        for (int i = 0; i < 10; ++i)
            archive.append(kT0 + i * 100, {{key("A"), value(i)}});
        archive.flush(); // waits out the busy time-out
        QCoreApplication::processEvents();
        // The file is still locked after this flush, so nothing may be announced yet.
        EXPECT_EQ(notes.size(), 0);

        ASSERT_TRUE(other.release());
        archive.append(kT0 + 1000, {{key("A"), value(10)}});
        archive.flush();
        QCoreApplication::processEvents();
        // Said once, when the file could be opened. The ten ticks recorded during the wait and the
        // one after it make eleven rows.
        ASSERT_EQ(notes.size(), 1);
        EXPECT_EQ(notes[0][0].toString(), ResText(321).arg(file));
        EXPECT_EQ(queryArchive(file, QStringLiteral("SELECT count(*), min(t_ms), max(t_ms) "
                                                    "FROM samples")),
                  QStringList{QStringLiteral("11|%1|%2").arg(kT0).arg(kT0 + 1000)});
    }
}

// A fault that cleared (a write went through) and comes back is said again.
TEST_F(ArchiveTest, LockThatReturnsIsSaidAgain)
{
    Archive archive;
    ASSERT_TRUE(archive.open(path()));
    QSignalSpy faults(&archive, &Archive::faultRaised);
    for (int round = 0; round < 2; ++round) {
        {
            // The lock lives in the inner block, so its destructor frees the file before the next
            // tick is appended.
            WriteLock lock(path());
            ASSERT_TRUE(lock.held());
            archive.append(kT0 + round * 1000, {{key("A"), value(round)}});
            archive.flush(); // waits out the busy time-out
        }
        // This write goes through and ends the fault. Without it the second lock would continue
        // the first one and need no second signal.
        archive.append(kT0 + round * 1000 + 100, {{key("A"), value(round)}});
        archive.flush();
    }
    QCoreApplication::processEvents();
    ASSERT_EQ(faults.size(), 2);
    for (const auto& fault : faults)
        EXPECT_EQ(fault[0].value<ArchiveFault>(), ArchiveFault::Busy);
    // Two ticks in each of two rounds: those that met the lock were kept and written with the
    // next.
    EXPECT_EQ(query(QStringLiteral("SELECT count(*) FROM samples")), QStringList{"4"});
}

// A disk that fills, clears and fills again: each time is said, and what was kept is written
// once there is room.
TEST_F(ArchiveTest, DiskFullTwiceIsSaidTwice)
{
    test::SmallDisk disk(4 << 20);
    if (!disk.ok())
        GTEST_SKIP() << "mounting a small tmpfs needs root";
    const QString file = disk.filePath(QStringLiteral("recordings.sqlite"));
    const std::vector<SeriesKey> keys = {key("A"), key("B"), key("C"), key("D")};
    Archive archive;
    ASSERT_TRUE(archive.open(file));
    QSignalSpy faults(&archive, &Archive::faultRaised);
    qint64 t = kT0;
    // Captures `t` by reference, so the time runs on from call to call and no two batches share a
    // tick. Each call ends in one flush and is therefore one batch.
    auto record = [&](int ticks) {
        for (int i = 0; i < ticks; ++i, t += 100)
            archive.append(t, tickOf(keys, value(double(t % 100000) / 7.0)));
        archive.flush();
    };
    record(100);
    for (int round = 0; round < 2; ++round) {
        // With no room left, the 3000 ticks, five minutes of them, fail as one batch. Once the
        // filler is removed, the next ten ticks take with them what was kept.
        disk.fill(0);
        record(3000);
        disk.unfill();
        record(10);
    }
    QCoreApplication::processEvents();
    ASSERT_EQ(faults.size(), 2);
    for (const auto& fault : faults) {
        EXPECT_EQ(fault[0].value<ArchiveFault>(), ArchiveFault::DiskFull);
        EXPECT_EQ(fault[1].toString(), ResText(234).arg(file));
    }
    // Each time the newest minute was kept, and written with the next ticks.
    const auto kept = int(ArchiveWriter::kKeptWhileFailing);
    // The first 100 ticks had room. Each round then adds the kept ticks and the ten after them;
    // the older ticks of each failed batch are gone, and no tick may be written twice.
    EXPECT_EQ(queryArchive(file, QStringLiteral("SELECT count(*) FROM samples WHERE item = 'A'")),
              QStringList{QString::number(100 + 2 * (kept + 10))});
    EXPECT_EQ(queryArchive(file, QStringLiteral("PRAGMA integrity_check")), QStringList{"ok"});
}

// On a disk smaller than the log would grow (4 MiB at most), the log is checkpointed before
// it fills the disk: the database gets most of it.
TEST_F(ArchiveTest, LogIsCheckpointedBeforeItFillsASmallDisk)
{
    test::SmallDisk disk(3 << 20);
    if (!disk.ok())
        GTEST_SKIP() << "mounting a small tmpfs needs root";
    const QString file = disk.filePath(QStringLiteral("recordings.sqlite"));
    const std::vector<SeriesKey> keys = {key("A"), key("B"), key("C"),
                                         key("D"), key("E"), key("F")};
    Archive archive;
    ASSERT_TRUE(archive.open(file));
    QSignalSpy faults(&archive, &Archive::faultRaised);
    // Taken after each flush, as the log would otherwise be seen only at the end, when it may have
    // been emptied.
    qint64 largestLog = 0;
    for (int batch = 0; batch < 30; ++batch) {
        for (int i = 0; i < 1000; ++i)
            archive.append(kT0 + (batch * 1000 + i) * 100, tickOf(keys, value(i % 5000 / 100.0)));
        archive.flush();
        largestLog = std::max(largestLog, QFileInfo(file + QStringLiteral("-wal")).size());
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(faults.size(), 0) << faults.value(0).value(1).toString().toStdString();
    EXPECT_LT(largestLog, 1 << 20);
    // All 30 batches of 1000 ticks arrived, and the spy above shows that none of them met a full
    // disk on the way.
    EXPECT_EQ(queryArchive(file, QStringLiteral("SELECT count(*) FROM samples WHERE item = 'A'")),
              QStringList{"30000"});
}

// Ending while the file cannot be written: what is lost is said, never dropped silently.
TEST_F(ArchiveTest, CloseSaysWhatCouldNotBeWritten)
{
    Archive archive;
    ASSERT_TRUE(archive.open(path()));
    archive.append(kT0, {{key("A"), value(1)}});
    archive.flush();
    // An empty text means that everything was written. It is checked first, so that the text
    // further down can only come from the lock.
    EXPECT_EQ(archive.close(), QString());

    ASSERT_TRUE(archive.open(path()));
    WriteLock lock(path());
    ASSERT_TRUE(lock.held());
    for (int i = 1; i <= 50; ++i)
        archive.append(kT0 + i * 100, {{key("A"), value(i)}});
    // 50 ticks at 100 ms from the first to the last span 49 * 100 ms = 4.9 seconds. The lock is
    // held until the test ends, so close() cannot write them.
    EXPECT_EQ(archive.close(), ResText(322).arg(50).arg(QStringLiteral("4.9")).arg(path()));
    EXPECT_FALSE(archive.isOpen());
}

// The file on disk, database and log, stays within MaxMB: the pages that pruning frees go
// back to the file system as recording goes on.
TEST_F(ArchiveTest, FileStaysWithinItsSize)
{
    const std::vector<SeriesKey> keys = {key("A"), key("B"), key("C"),
                                         key("D"), key("E"), key("F")};
    Archive archive;
    ASSERT_TRUE(archive.open(path(), {30, 1}));
    qint64 largest = 0;
    for (int i = 0; i < 90000; ++i) {
        archive.append(kT0 + i * 100, tickOf(keys, value(1000 + i % 5000 / 100.0)));
        if (i % 2000 == 1999) {
            archive.flush();
            // The size is taken after each batch, because a file that grew past the limit and
            // shrank again would not show at the end.
            largest = std::max(largest, archive.sizeBytes());
        }
    }
    archive.flush();
    EXPECT_LE(largest, 1 << 20);
    EXPECT_LE(archive.sizeBytes(), 1 << 20);
    // Mode 2 is SQLite's incremental auto-vacuum: freed pages can be given back a few at a time.
    // In mode 0 they would stay in the file for reuse, and it would not shrink.
    EXPECT_EQ(query(QStringLiteral("PRAGMA auto_vacuum")), QStringList{"2"});
}

// An archive of an earlier version keeps the pages of deleted rows: it is converted once,
// which the status bar says, and stays readable by that version (same version number, the
// same view).
TEST_F(ArchiveTest, OlderFileIsConvertedOnceAndThenShrinks)
{
    const std::vector<SeriesKey> keys = {key("A"), key("B"), key("C"),
                                         key("D"), key("E"), key("F")};
    {
        Archive archive;
        ASSERT_TRUE(archive.open(path()));
        for (int i = 0; i < 60000; ++i) {
            archive.append(kT0 + i * 100, tickOf(keys, value(i % 5000 / 100.0)));
            if (i % 5000 == 4999)
                archive.flush();
        }
    }
    {
        // As an earlier version made it.
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(path().toUtf8().constData(), &db), SQLITE_OK);
        // For a file that already has tables, a change of auto_vacuum from or to NONE takes effect
        // only with a VACUUM, so both statements are needed.
        EXPECT_EQ(sqlite3_exec(db, "PRAGMA auto_vacuum = NONE; VACUUM;", nullptr, nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close(db);
    }
    ASSERT_EQ(query(QStringLiteral("PRAGMA auto_vacuum")), QStringList{"0"});
    const qint64 before = QFileInfo(path()).size();
    // Makes sure that the file is more than twice the limit it is opened with below; otherwise it
    // could meet the limit without shrinking.
    ASSERT_GT(before, 2 << 20);

    Archive archive;
    ASSERT_TRUE(archive.open(path(), {30, 1}));
    QSignalSpy notes(&archive, &Archive::noteRaised);
    qint64 last = 0;
    // Recording goes on while the file is converted, so ticks are appended until both notes, the
    // start and the end, have come. The bound of 100 rounds keeps a conversion that never ends
    // from hanging the test.
    for (int round = 0; round < 100 && notes.size() < 2; ++round) {
        last = kT0 + 6'000'000 + round * 100;
        archive.append(last, tickOf(keys, value(1)));
        archive.flush();
        QCoreApplication::processEvents();
    }
    ASSERT_EQ(notes.size(), 2);
    EXPECT_EQ(notes[0][0].toString(), ResText(323).arg(path()));
    // The path fills the first marker and the text is cut at the next one: what follows is not
    // known to the test, so the beginning alone is compared.
    EXPECT_TRUE(notes[1][0].toString().startsWith(ResText(324).arg(path()).section(u'%', 0, 0)))
        << notes[1][0].toString().toStdString();
    EXPECT_LE(archive.sizeBytes(), 1 << 20);
    EXPECT_EQ(query(QStringLiteral("PRAGMA auto_vacuum")), QStringList{"2"});
    EXPECT_EQ(query(QStringLiteral("PRAGMA user_version")), QStringList{"1"});
    EXPECT_EQ(query(QStringLiteral("SELECT max(t_ms) FROM samples")),
              QStringList{QString::number(last)});
    EXPECT_EQ(integrity(), QStringLiteral("ok"));
}

class ArchiveColumnsTest : public ArchiveTest
{
protected:
    // One hour at 100 ms of a flat 20.00 with one spike of 95.5 and a ten-minute outage.
    void SetUp() override
    {
        Archive archive;
        ASSERT_TRUE(archive.open(path()));
        for (qint64 i = 0; i < 36000; ++i) {
            const qint64 t = kT0 + i * 100;
            // Runs through 20.00 to 20.06 in steps of 0.01, so an ordinary column has a known
            // lowest and highest value, and anything above 20.06 must be the spike.
            Sample sample = value(20.0 + (i % 7) / 100.0);
            if (t == kSpikeMs)
                sample = value(95.5);
            else if (t >= kOutageFromMs && t < kOutageFromMs + 600'000)
                sample = kOutage;
            archive.append(t, {{key("PV"), sample}});
            if (i % 3000 == 2999)
                archive.flush();
        }
    }
    // Both times are whole multiples of 100 ms after kT0, so the comparison in SetUp meets them
    // exactly: the spike is tick 12345, and the outage covers ticks 24000 to 29999.
    static constexpr qint64 kSpikeMs = kT0 + 1'234'500;
    static constexpr qint64 kOutageFromMs = kT0 + 2'400'000;
};

TEST_F(ArchiveColumnsTest, OneTickSpikeSurvivesEveryWidth)
{
    ArchiveReader reader(path());
    const qint64 to = kT0 + 3'600'000;
    struct Case
    {
        int columns;
        qint64 maxRows; // rows a read may take
    };
    // 36 s, 3.6 s, 1.8 s and 0.36 s columns: the 10 s and 1 s rollups, then the ticks.
    const Case cases[] = {{100, 361}, {1000, 3601}, {2000, 3601}, {10000, 36000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.columns);
        const auto columns = reader.readColumns(key("PV"), kT0, to, c.columns);
        ASSERT_EQ(columns.size(), std::size_t(c.columns));
        // Shows which source was read. An hour has 360 buckets of ten seconds, 3600 of one second
        // and 36000 ticks; the rollup limits allow one row more.
        EXPECT_LE(reader.lastRowsRead(), c.maxRows);
        // Multiplied before dividing, so the fraction is not lost too early: for 100 columns,
        // 1,234,500 * 100 / 3,600,000 gives column 34.
        const auto spikeColumn = std::size_t((kSpikeMs - kT0) * c.columns / (to - kT0));
        double highestElsewhere = 0;
        for (std::size_t i = 0; i < columns.size(); ++i) {
            const qint64 columnStart = kT0 + qint64(i) * (to - kT0) / c.columns;
            // A column counts as inside the outage only when it keeps a second away from both
            // ends, since a bucket at the edge can also hold values.
            const bool inOutage =
                columnStart >= kOutageFromMs + 1000 &&
                columnStart + (to - kT0) / c.columns < kOutageFromMs + 600'000 - 1000;
            if (inOutage) {
                EXPECT_FALSE(columns[i].hasValue) << i;
                continue;
            }
            // Columns near the start of the outage are in neither group: depending on the width,
            // they may or may not have a value, and nothing is claimed of them.
            if (columnStart < kOutageFromMs - 10'000 || columnStart > kOutageFromMs + 600'000) {
                EXPECT_TRUE(columns[i].hasValue) << i;
            }
            if (i != spikeColumn && columns[i].hasValue) {
                highestElsewhere = std::max(highestElsewhere, columns[i].max);
                EXPECT_GE(columns[i].min, 20.0) << i;
            }
        }
        EXPECT_EQ(columns[spikeColumn].max, 95.5);
        // The column must keep its low values beside the spike: it is a range from minimum to
        // maximum, and not one picked sample.
        EXPECT_LT(columns[spikeColumn].min, 20.1);
        // 20 + 6 / 100 is the highest ordinary value. A spike counted in a neighbouring column as
        // well would show up here.
        EXPECT_DOUBLE_EQ(highestElsewhere, 20.06);
    }
}

TEST_F(ArchiveColumnsTest, RawSamplesKeepTheOutageKind)
{
    ArchiveReader reader(path());
    const auto samples = reader.readSamples(key("PV"), kOutageFromMs - 100, kOutageFromMs + 100);
    // One tick before the outage, the first of the outage and the next one: the change of kind
    // falls on the exact tick.
    ASSERT_EQ(samples.size(), 3U);
    EXPECT_EQ(samples[0].kind, SampleKind::Value);
    EXPECT_EQ(samples[1].kind, SampleKind::Outage);
    EXPECT_EQ(samples[2].kind, SampleKind::Outage);
}

// Five hours of two series at 100 ms, starting mid-hour: a noisy wave with gaps, an outage
// and a one-tick spike each, written a minute at a time as the window does.
class ArchiveBlocksTest : public ArchiveTest
{
protected:
    static constexpr qint64 kFromMs = kT0;
    // kT0 lies 800 seconds after a full hour, so these five hours touch six clock hours: the last
    // 2800 seconds of the first, four whole ones, and 800 seconds of the sixth.
    static constexpr qint64 kToMs = kT0 + 5 * 3'600'000;
    static constexpr qint64 kSpikeMs = kT0 + 7'777'700;

    void SetUp() override { record(kFromMs, kToMs); }

    void record(qint64 fromMs, qint64 toMs)
    {
        Archive archive;
        ASSERT_TRUE(archive.open(path()));
        qint64 i = 0;
        for (qint64 t = fromMs; t < toMs; t += 100, ++i) {
            Tick tick;
            for (int s = 0; s < 2; ++s) {
                // Rounded to two decimals. The second series swings twice as wide as the first,
                // and the remainder by 13 adds a repeatable noise of 0 to 1.2, so no random
                // generator is needed.
                Sample sample = value(std::round(100.0 * (10.0 * (s + 1) * std::sin(t / 9.0e5) +
                                                          (i * 7919 % 13) / 10.0)) /
                                      100.0);
                // The spike is asked for first, so a gap cannot hide it. It comes one tick later
                // in the second series. The gaps are the first 30 ticks, three seconds, of each
                // quarter of an hour, counted from the start of the recording.
                if (t == kSpikeMs + s * 100)
                    sample = value(500.0);
                else if (i % 9000 < 30)
                    sample = kNoValue;
                else if (s == 1 && t >= kT0 + 3'000'000 && t < kT0 + 3'900'000)
                    sample = kOutage;
                tick.emplace_back(key(s == 0 ? "PV" : "SP"), sample);
            }
            archive.append(t, tick);
            // 600 ticks are one minute. Whatever is left over at the end is written when the
            // Archive ends with the function.
            if (i % 600 == 599)
                archive.flush();
        }
    }

    // The same file without its hour blocks, as one written before they existed.
    QString copyWithoutBlocks()
    {
        const QString copy = m_dir.filePath(QStringLiteral("rows-only.sqlite"));
        // QFile::copy does not replace a file, so a copy left by an earlier call has to go first.
        QFile::remove(copy);
        // Copying the database alone is enough because record() has closed its Archive by then,
        // and no log holds newer pages.
        EXPECT_TRUE(QFile::copy(path(), copy));
        EXPECT_EQ(queryArchive(copy, QStringLiteral("DROP TABLE rollup_10s_blocks")),
                  QStringList{});
        return copy;
    }

    // The columns of both series read from two files are the same, bucket for bucket.
    static void expectSameColumns(const QString& blocksFile, const QString& rowsFile, qint64 fromMs,
                                  qint64 toMs, int columns, qint64* blockRows = nullptr)
    {
        const std::vector<SeriesKey> keys = {key("PV"), key("SP")};
        ArchiveReader withBlocks(blocksFile);
        ArchiveReader rowsOnly(rowsFile);
        // One vector of columns for each series, in the order of `keys`.
        const auto a = withBlocks.readColumns(keys, fromMs, toMs, columns);
        const auto b = rowsOnly.readColumns(keys, fromMs, toMs, columns);
        ASSERT_EQ(a.size(), b.size());
        int valued = 0;
        for (std::size_t k = 0; k < a.size(); ++k) {
            ASSERT_EQ(a[k].size(), std::size_t(columns));
            ASSERT_EQ(b[k].size(), std::size_t(columns));
            for (std::size_t c = 0; c < a[k].size(); ++c) {
                ASSERT_EQ(a[k][c].hasValue, b[k][c].hasValue) << k << " column " << c;
                if (!a[k][c].hasValue)
                    continue;
                ++valued;
                EXPECT_EQ(a[k][c].min, b[k][c].min) << k << " column " << c;
                EXPECT_EQ(a[k][c].max, b[k][c].max) << k << " column " << c;
            }
        }
        // Two empty results would be equal too and prove nothing, so a span that touches the
        // recording must have at least one value. The span that lies before it is exempt.
        if (fromMs < kToMs && toMs > kFromMs) {
            EXPECT_GT(valued, 0);
        }
        if (blockRows)
            *blockRows = withBlocks.lastRowsRead();
    }
};

TEST_F(ArchiveBlocksTest, HourBlocksGiveTheColumnsTheRowsGive)
{
    const QString rowsOnly = copyWithoutBlocks();
    struct Case
    {
        const char* what;
        qint64 fromMs;
        qint64 toMs;
        int columns;
    };
    const Case cases[] = {
        {"all five hours", kFromMs, kToMs, 1800},
        {"all, coarser than one bucket a column", kFromMs, kToMs, 400},
        {"from mid-hour to mid-hour", kFromMs + 1'234'567, kToMs - 2'345'678, 700},
        {"columns not on bucket bounds", kFromMs + 5'001, kFromMs + 3 * 3'600'000 + 7'003, 333},
        {"starting before the record", kFromMs - 3'600'000, kFromMs + 3'600'000, 300},
        {"ending after the record", kToMs - 3'600'000, kToMs + 3'600'000, 300},
        {"the spike's hour", kSpikeMs - 1'800'000, kSpikeMs + 1'800'000, 200},
        {"before the record", kFromMs - 7'200'000, kFromMs - 3'600'000, 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        expectSameColumns(path(), rowsOnly, c.fromMs, c.toMs, c.columns);
    }
    // And the spike is in them: the whole record in 400 columns.
    ArchiveReader reader(path());
    const auto pv = reader.readColumns(key("PV"), kFromMs, kToMs, 400);
    // 7,777,700 * 400 / 18,000,000 gives column 172, which covers 45 seconds around the spike.
    const auto column = std::size_t((kSpikeMs - kFromMs) * 400 / (kToMs - kFromMs));
    EXPECT_EQ(pv[column].max, 500.0);
}

TEST_F(ArchiveBlocksTest, WholeHoursAreReadAsOneRowEach)
{
    qint64 rows = 0;
    expectSameColumns(path(), copyWithoutBlocks(), kFromMs, kToMs, 1800, &rows);
    // Four whole hours (and the one that began the record) in blocks; only the hour in
    // progress from the rows: at most 360 of its 10-second buckets.
    EXPECT_LE(rows, 5 + 360);
    // The first hour, though recorded only in part, and the four whole ones have a block. The
    // sixth is still in progress and is read from its rows: 800 seconds, or 80 buckets.
    EXPECT_EQ(query(QStringLiteral("SELECT count(*) FROM rollup_10s_blocks")), QStringList{"5"});
}

TEST_F(ArchiveBlocksTest, FileWithoutBlocksGetsThemWhenOpenedForWriting)
{
    EXPECT_EQ(query(QStringLiteral("DROP TABLE rollup_10s_blocks")), QStringList{});
    // Opens the file for writing again and adds two hours, so it then holds hours from before the
    // table was dropped and hours from after.
    record(kToMs, kToMs + 2 * 3'600'000);
    EXPECT_EQ(query(QStringLiteral("SELECT count(*) > 0 FROM rollup_10s_blocks")),
              QStringList{"1"});
    // The rows-only copy is made at this point, so both files contain the new hours, and the
    // comparison covers old and new ones together.
    expectSameColumns(path(), copyWithoutBlocks(), kFromMs, kToMs + 2 * 3'600'000, 1500);
}

// A clock stepped back inside an hour closes some of its buckets twice; the hour's block
// keeps what both passes recorded, as the rows do.
TEST_F(ArchiveBlocksTest, ClockSteppedBackInAnHourKeepsBothPassesOfItsBuckets)
{
    // Rounds the end of the recording down to a full hour and goes two hours on. The new ticks
    // thus start on an hour that holds nothing from SetUp.
    const qint64 hour = (kToMs / 3'600'000 + 2) * 3'600'000;
    {
        Archive archive;
        ASSERT_TRUE(archive.open(path()));
        // PV runs through base to base + 9 once a second and SP stays at -base, so each value
        // tells which pass it came from.
        auto pass = [&archive](qint64 fromMs, qint64 toMs, double base) {
            for (qint64 t = fromMs; t < toMs; t += 100) {
                archive.append(t, {{key("PV"), value(base + double(t / 100 % 10))},
                                   {key("SP"), value(-base)}});
                if (t % 60'000 == 0)
                    archive.flush();
            }
        };
        // The first pass covers minutes 5 to 25 of the hour, the second minutes 15 to 75. Minutes
        // 15 to 25 are therefore recorded twice, and running past the hour is what completes it.
        pass(hour + 300'000, hour + 1'500'000, 10.0);
        pass(hour + 900'000, hour + 4'500'000, 1000.0); // ten minutes back, then past the hour
    }
    expectSameColumns(path(), copyWithoutBlocks(), hour, hour + 3'600'000, 360);
    ArchiveReader reader(path());
    const auto pv = reader.readColumns(key("PV"), hour, hour + 3'600'000, 360);
    // With 360 columns each one is a ten-second bucket. Column 120 starts at minute 20, within the
    // part recorded twice: its minimum 10 comes from the first pass, its maximum 1000 + 9 from the
    // second.
    const ColumnRange& twice = pv[std::size_t(1'200'000 / 10'000)];
    ASSERT_TRUE(twice.hasValue);
    EXPECT_EQ(twice.min, 10.0);
    EXPECT_EQ(twice.max, 1009.0);
}

TEST_F(ArchiveBlocksTest, DamagedBlockIsReadFromTheRows)
{
    // Copied before the damage is done, so it gives the columns to expect.
    const QString rowsOnly = copyWithoutBlocks();
    // Two kinds of damage: the oldest block is cut down to five bytes, and the newest is replaced
    // by 5760 zero bytes. An UPDATE returns no rows, so the empty list means that it ran without
    // an error.
    EXPECT_EQ(query(QStringLiteral("UPDATE rollup_10s_blocks SET data = x'0102030405'"
                                   " WHERE key = (SELECT min(key) FROM rollup_10s_blocks)")),
              QStringList{});
    EXPECT_EQ(query(QStringLiteral("UPDATE rollup_10s_blocks SET data = zeroblob(360 * 16)"
                                   " WHERE key = (SELECT max(key) FROM rollup_10s_blocks)")),
              QStringList{});
    expectSameColumns(path(), rowsOnly, kFromMs, kToMs, 1800);
}

TEST(ArchiveDefaultPath, UserDataFolder)
{
    // Compares only the end, as the folders before it depend on the user and the platform.
    EXPECT_TRUE(Archive::defaultPath().endsWith(QStringLiteral("/Orvant/recordings.sqlite")));
}

} // namespace
} // namespace orvant::recording
