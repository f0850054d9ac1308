#include "core/string_ids.h"
#include "core/string_table.h"
#include "historian/historian_reader.h"
#include "historian/historian_schema.h"
#include "recording/archive_reader.h"
#include "tests/historian/historian_fixture.h"
#include "tests/recording/archive_file.h"

#include <QDateTime>
#include <QTimeZone>
#include <cmath>

namespace orvant::test {
namespace {

using historian::HistorianReader;
using historian::PgConnection;
using recording::ArchivedEvent;
using recording::Sample;
using recording::SampleKind;
using recording::SeriesKey;

constexpr qint64 kMinuteMs = 60000;
constexpr qint64 kDayMs = 86400000;

const SeriesKey kFlow{QStringLiteral("PLANT"), QStringLiteral("LINE1"), QStringLiteral("FLOW")};
// A name a careless statement builder would run as SQL.
const SeriesKey kInjected{QStringLiteral("PLANT"), QStringLiteral("LINE1"),
                          QStringLiteral("x'); DROP TABLE samples; --")};

// Ticks every 100 ms from `fromMs` for `count` ticks: FLOW = tick number / 4 (exact in
// hundredths), the injected item an outage every tenth tick and no value every seventh.
void appendTicks(recording::Archive& archive, qint64 fromMs, int count, int firstNumber = 0)
{
    for (int i = 0; i < count; ++i) {
        const int n = firstNumber + i;
        const qint64 t = fromMs + qint64(i) * 100;
        Sample other{t, SampleKind::Value, -n * 1.5};
        if (n % 10 == 0)
            other = {t, SampleKind::Outage, 0};
        else if (n % 7 == 0)
            other = {t, SampleKind::NoValue, 0};
        archive.append(t, {{kFlow, {t, SampleKind::Value, n / 4.0}}, {kInjected, other}});
    }
    archive.flush();
}

const QString kTicks = QStringLiteral("SELECT count(*) FROM ticks");
const QString kEvents = QStringLiteral("SELECT count(*) FROM alarm_events");

// The two roles the README has an administrator make, with the rights it gives them; for a
// version-1 schema, the rights of that version's README.
QString roleGrants(bool withEvents)
{
    return QStringLiteral(
               "DO $$ BEGIN"
               "  IF NOT EXISTS (SELECT FROM pg_roles WHERE rolname = 'orvant_writer') THEN"
               "    CREATE ROLE orvant_writer LOGIN; END IF;"
               "  IF NOT EXISTS (SELECT FROM pg_roles WHERE rolname = 'orvant_reader') THEN"
               "    CREATE ROLE orvant_reader LOGIN; END IF; END $$;"
               "GRANT SELECT ON ALL TABLES IN SCHEMA public TO orvant_writer, orvant_reader;"
               "GRANT EXECUTE ON FUNCTION historian_write(bigint[], bigint[], text[]),"
               "  historian_run(text, text, bigint, text[], text[], text[]), historian_drop_expired()"
               "  %1 TO orvant_writer;")
        .arg(withEvents ? QStringLiteral(", historian_events(text, text, jsonb), "
                                         "historian_expire_events()")
                        : QString());
}

// An item's alarm with its limits, acknowledged and ended, and FLOW's limits changed.
std::vector<recording::ArchivedEvent> someEvents(qint64 fromMs)
{
    return {limitsEvent(kInjected, fromMs, 10.0, 70.0),
            alarmEvent(kInjected, AlarmEventKind::High, fromMs + 1000, fromMs + 1000, 71.25),
            alarmEvent(kInjected, AlarmEventKind::Ack, fromMs + 2000, fromMs + 1000, 0),
            alarmEvent(kInjected, AlarmEventKind::End, fromMs + 3000, fromMs + 1000, 69.5),
            limitsEvent(kFlow, fromMs + 3000, std::nullopt, 100.0)};
}

// Every field of an event, to compare what two sources give.
QString describe(const recording::ArchivedEvent& archived)
{
    const AlarmEvent& e = archived.event;
    const auto number = [](std::optional<double> v) {
        return v ? QString::number(*v, 'g', 17) : QStringLiteral("-");
    };
    return QStringList{archived.key.server, archived.key.topic, archived.key.item,
                       QLatin1String(AlarmEventWord(e.kind)), QString::number(e.timeMs),
                       QString::number(e.alarmId), number(e.limit), number(e.value),
                       number(e.worstValue),
                       e.worstTimeMs ? QString::number(*e.worstTimeMs) : QStringLiteral("-"),
                       number(e.limits.low), number(e.limits.high),
                       number(e.limits.deadband), number(e.limits.delaySeconds)}
        .join(u'|');
}

QStringList describe(const std::vector<recording::ArchivedEvent>& events)
{
    QStringList lines;
    for (const recording::ArchivedEvent& e : events)
        lines << describe(e);
    return lines;
}

TEST_F(HistorianTest, EveryTickArrivesOnceWithItsGapsAndNamesAsText)
{
    const qint64 fromMs = QDateTime::currentMSecsSinceEpoch() - 10 * kMinuteMs;
    {
        recording::Archive archive;
        ASSERT_TRUE(archive.open(archivePath()));
        appendTicks(archive, fromMs, 600);
        archive.close();
    }
    {
        auto forwarder = startForwarder(archivePath(), QStringLiteral("north"));
        ASSERT_TRUE(waitForCount(kTicks, 600)) << query(kTicks).toStdString();
    }
    EXPECT_EQ(query(QStringLiteral("SELECT count(*), sum(value), min(t_ms), max(t_ms) FROM samples "
                                   "WHERE item = 'FLOW' AND station = 'north'")),
              QStringLiteral("600|44925|%1|%2").arg(fromMs).arg(fromMs + 59900));
    // Stored as its text; gaps of both kinds read as NULL through the view.
    EXPECT_EQ(query(QStringLiteral("SELECT count(*), count(value) FROM samples WHERE item = "
                                   "$$x'); DROP TABLE samples; --$$")),
              QStringLiteral("600|463"));
    EXPECT_EQ(query(QStringLiteral("SELECT count(*) FROM ticks WHERE v[2] = 'NaN'")),
              QStringLiteral("60"));
    EXPECT_EQ(query(QStringLiteral("SELECT value, time = timestamptz 'epoch' + t_ms * interval "
                                   "'1 ms' FROM samples WHERE item = 'FLOW' ORDER BY t_ms LIMIT 1 "
                                   "OFFSET 5")),
              QStringLiteral("1.25|t"));
    // Rollups of 10 s, 1 min, 10 min and 30 s: the buckets the minute touches, lowest and
    // highest of each.
    const QString rollups = QStringLiteral("SELECT level, count(*), min(lo[1]), max(hi[1]) FROM "
                                           "rollups GROUP BY level ORDER BY level");
    const QString expectedRollups =
        QStringLiteral("1|%1|0|149.75\n2|%2|0|149.75\n3|%3|0|149.75\n4|%4|0|149.75")
            .arg((fromMs + 59900) / 10000 - fromMs / 10000 + 1)
            .arg((fromMs + 59900) / 60000 - fromMs / 60000 + 1)
            .arg((fromMs + 59900) / 600000 - fromMs / 600000 + 1)
            .arg((fromMs + 59900) / 30000 - fromMs / 30000 + 1);
    EXPECT_EQ(query(rollups), expectedRollups);

    // The station starts again on the same file (its marks say all was sent), and once
    // more on a copy without marks: nothing arrives twice.
    {
        auto forwarder = startForwarder(archivePath(), QStringLiteral("north"));
        QTest::qWait(2500);
    }
    EXPECT_EQ(count(kTicks), 600);
    ASSERT_EQ(queryArchive(archivePath(), QStringLiteral("DELETE FROM historian_sent")), QStringList());
    {
        auto forwarder = startForwarder(archivePath(), QStringLiteral("north"));
        QTest::qWait(3000);
    }
    EXPECT_EQ(count(kTicks), 600);
    EXPECT_EQ(query(rollups), expectedRollups);
    // The archive is still what an older program reads.
    recording::ArchiveReader reader(archivePath());
    ASSERT_TRUE(reader.isOpen());
    EXPECT_EQ(reader.readSamples(kFlow, fromMs, fromMs + kMinuteMs).size(), 600u);
    EXPECT_TRUE(messages().isEmpty()) << messages().join(u'\n').toStdString();
}

TEST_F(HistorianTest, ANewerSchemaIsRefusedAndLeftAsItIs)
{
    {
        PgConnection connection;
        ASSERT_TRUE(connection.open(conninfo(), QStringLiteral("test")));
        ASSERT_EQ(historian::CreateSchema(connection, 365), QString());
    }
    ASSERT_EQ(query(QStringLiteral("UPDATE historian_version SET version = 99 RETURNING version")),
              QStringLiteral("99"));
    PgConnection connection;
    ASSERT_TRUE(connection.open(conninfo(), QStringLiteral("test")));
    const historian::SchemaCheck check = historian::CheckSchema(connection);
    EXPECT_EQ(check.state, historian::SchemaState::Newer);
    EXPECT_EQ(check.version, 99);
    EXPECT_TRUE(historian::CreateSchema(connection, 365).contains(QStringLiteral("99")));

    recording::Archive archive;
    ASSERT_TRUE(archive.open(archivePath()));
    appendTicks(archive, QDateTime::currentMSecsSinceEpoch() - kMinuteMs, 50);
    auto forwarder = startForwarder(archivePath(), QStringLiteral("north"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !messages().isEmpty(); }, kWaitMs));
    forwarder.reset();
    EXPECT_EQ(messages(), QStringList{historian::NewerSchemaText(99)});
    EXPECT_TRUE(messages().value(0).contains(QStringLiteral("version 99")));
    EXPECT_EQ(count(kTicks), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM runs")), 0);
    EXPECT_EQ(query(QStringLiteral("SELECT version FROM historian_version")), QStringLiteral("99"));
}

// The view's time column is the stored partition key: a filter on it reaches the day's
// partition alone and its index, as Grafana's $__timeFilter(time) does.
TEST_F(HistorianTest, ATimeFilterPrunesToTheDaysPartitionAndItsIndex)
{
    const qint64 todayMs = QDateTime::currentMSecsSinceEpoch() / kDayMs * kDayMs;
    {
        recording::Archive archive;
        ASSERT_TRUE(archive.open(archivePath()));
        for (int day = 2; day >= 0; --day)
            appendTicks(archive, todayMs - day * kDayMs + 3600000, 20, day * 100);
        archive.close();
    }
    auto forwarder = startForwarder(archivePath(), QStringLiteral("north"));
    ASSERT_TRUE(waitForCount(kTicks, 60));
    forwarder.reset();
    const QString day = QDateTime::fromMSecsSinceEpoch(todayMs, Qt::UTC).toString(Qt::ISODate);
    const QString plan = query(
        QStringLiteral("SET enable_seqscan = off; EXPLAIN SELECT * FROM samples WHERE time BETWEEN "
                       "'%1' AND timestamptz '%1' + interval '23 hours'")
            .arg(day));
    const QString stamp = QDateTime::fromMSecsSinceEpoch(todayMs, Qt::UTC).toString(QStringLiteral("yyyyMMdd"));
    const QString yesterday = QDateTime::fromMSecsSinceEpoch(todayMs - kDayMs, Qt::UTC)
                                  .toString(QStringLiteral("yyyyMMdd"));
    EXPECT_TRUE(plan.contains(QStringLiteral("ticks_") + stamp)) << plan.toStdString();
    EXPECT_FALSE(plan.contains(QStringLiteral("ticks_") + yesterday)) << plan.toStdString();
    EXPECT_TRUE(plan.contains(QStringLiteral("Index"))) << plan.toStdString();
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM samples WHERE time >= '%1'").arg(day)), 40);
}

// Retention counts by the server's clock and drops whole days.
TEST_F(HistorianTest, RetentionDropsWholeDaysByTheServersClock)
{
    const qint64 nowMs = QDateTime::currentMSecsSinceEpoch();
    {
        recording::Archive archive;
        ASSERT_TRUE(archive.open(archivePath(), {1000, 1024}));
        appendTicks(archive, nowMs - 5 * kDayMs, 10);
        archive.appendEvents({limitsEvent(kFlow, nowMs - 5 * kDayMs, 1.0, 2.0)});
        appendTicks(archive, nowMs - kMinuteMs, 10, 10);
        archive.appendEvents({limitsEvent(kFlow, nowMs - kMinuteMs, 1.0, 3.0)});
        archive.close();
    }
    auto forwarder = startForwarder(archivePath(), QStringLiteral("north"));
    ASSERT_TRUE(waitForCount(kTicks, 20));
    ASSERT_TRUE(waitForCount(kEvents, 2));
    forwarder.reset();
    ASSERT_EQ(query(QStringLiteral("UPDATE historian_version SET keep_days = 2 RETURNING 1")),
              QStringLiteral("1"));
    PgConnection connection;
    ASSERT_TRUE(connection.open(conninfo(), QStringLiteral("test")));
    EXPECT_EQ(historian::DropExpiredDays(connection), 2); // ticks and rollups of that day
    EXPECT_EQ(count(kTicks), 10);
    EXPECT_EQ(historian::DropExpiredDays(connection), 0);
    // Events of the same days go, by the same clock.
    EXPECT_EQ(historian::DropExpiredEvents(connection), 1);
    EXPECT_EQ(query(QStringLiteral("SELECT high FROM alarm_events")), QStringLiteral("3"));
}

// The server killed while the station records: ticks go on into the archive, the station
// says once that the historian is gone, and when it is back the newest minutes arrive
// before the backlog, all of it once.
TEST_F(HistorianTest, AServerCrashLosesNothingAndTheNewestMinutesComeFirst)
{
    const qint64 fromMs = QDateTime::currentMSecsSinceEpoch() - 30 * kMinuteMs;
    recording::Archive archive;
    ASSERT_TRUE(archive.open(archivePath()));
    appendTicks(archive, fromMs, 600);
    auto forwarder = startForwarder(archivePath(), QStringLiteral("north"));
    ASSERT_TRUE(waitForCount(kTicks, 600));
    ASSERT_TRUE(m_cluster->stop(QStringLiteral("immediate")));
    appendTicks(archive, fromMs + kMinuteMs, 6000, 600); // ten more minutes meanwhile
    ASSERT_TRUE(QTest::qWaitFor([&] { return !messages().isEmpty(); }, kWaitMs));
    EXPECT_EQ(forwarder->state().link, historian::ForwarderState::Link::Offline);
    QTest::qWait(1500);
    QString error;
    ASSERT_TRUE(m_cluster->start(&error)) << error.toStdString();
    ASSERT_TRUE(waitForCount(kTicks, 6600)) << query(kTicks).toStdString();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return forwarder->state().link == historian::ForwarderState::Link::Live; }, kWaitMs));
    forwarder.reset();
    EXPECT_EQ(messages().size(), 1) << messages().join(u'\n').toStdString();
    EXPECT_TRUE(messages().value(0).startsWith(
        ResText(text::kHistorianUnreachable).section(u'%', 0, 0)));
    // Committed in order: the newest two minutes in an earlier transaction than the rest.
    const QString newestFrom = QString::number(fromMs + 11 * kMinuteMs - 2 * kMinuteMs);
    const qint64 newestLast = count(
        QStringLiteral("SELECT max(xmin::text::bigint) FROM ticks WHERE time > timestamptz 'epoch' "
                       "+ %1 * interval '1 ms'").arg(newestFrom));
    const qint64 backlogFirst = count(
        QStringLiteral("SELECT min(xmin::text::bigint) FROM ticks WHERE time BETWEEN timestamptz "
                       "'epoch' + %1 * interval '1 ms' AND timestamptz 'epoch' + %2 * interval "
                       "'1 ms'").arg(fromMs + kMinuteMs).arg(fromMs + 2 * kMinuteMs));
    EXPECT_LT(newestLast, backlogFirst);
    EXPECT_EQ(count(QStringLiteral("SELECT count(DISTINCT time) FROM ticks")), 6600);
}

// Two stations record FLOW over overlapping spans with different values. Each reads its
// own; a third reads one of them for the whole span, never a mix.
TEST_F(HistorianTest, TwoStationsOfOneItemGiveOneCurvePerReader)
{
    const qint64 t0 = QDateTime::currentMSecsSinceEpoch() - 5 * kMinuteMs;
    const auto record = [&](const QString& file, qint64 fromMs, double value) {
        recording::Archive archive;
        ASSERT_TRUE(archive.open(archivePath(file)));
        for (int i = 0; i < 600; ++i) {
            const qint64 t = fromMs + i * 100;
            archive.append(t, {{kFlow, {t, SampleKind::Value, value}}});
        }
        archive.close();
    };
    record(QStringLiteral("north.sqlite"), t0, 1.0);
    record(QStringLiteral("south.sqlite"), t0 + 30000, 2.0);
    auto north = startForwarder(archivePath(QStringLiteral("north.sqlite")), QStringLiteral("north"));
    auto south = startForwarder(archivePath(QStringLiteral("south.sqlite")), QStringLiteral("south"));
    ASSERT_TRUE(waitForCount(kTicks, 1200));
    north.reset();
    south.reset();

    struct Case
    {
        const char* station;
        qint64 fromMs;
        qint64 toMs;
        double value;
        std::size_t count;
    };
    const Case cases[] = {
        {"south", t0, t0 + 90000, 2.0, 600},
        {"north", t0, t0 + 90000, 1.0, 600},
        {"west", t0, t0 + 90000, 1.0, 600},          // the first other station, whole span
        {"west", t0 + 61000, t0 + 90000, 2.0, 290},  // only south has ticks there
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.station);
        HistorianReader reader(conninfo(), QString::fromLatin1(c.station));
        ASSERT_TRUE(reader.open()) << reader.errorText().toStdString();
        SeriesKey lower{QStringLiteral("plant"), QStringLiteral("line1"), QStringLiteral("flow")};
        const std::vector<Sample> samples = reader.readSamples(lower, c.fromMs, c.toMs);
        EXPECT_EQ(samples.size(), c.count);
        EXPECT_TRUE(std::all_of(samples.begin(), samples.end(),
                                [&](const Sample& s) { return s.hasValue() && s.value == c.value; }));
        const auto columns = reader.readColumns(lower, c.fromMs, c.toMs, 3);
        for (const ColumnRange& column : columns) {
            if (column.hasValue) {
                EXPECT_TRUE(column.min == c.value && column.max == c.value);
            }
        }
    }
}

// Stations that start together make the same day partitions at once: each waits for the
// other's and stores its ticks, none is refused.
TEST_F(HistorianTest, StationsStartingTogetherShareTheNewDays)
{
    {
        PgConnection connection;
        ASSERT_TRUE(connection.open(conninfo(), QStringLiteral("test")));
        ASSERT_EQ(historian::CreateSchema(connection, 365), QString());
    }
    constexpr int kStations = 12;
    const qint64 nowMs = QDateTime::currentMSecsSinceEpoch();
    for (int station = 0; station < kStations; ++station) {
        recording::Archive archive;
        ASSERT_TRUE(archive.open(archivePath(QStringLiteral("s%1.sqlite").arg(station))));
        for (int day = 2; day >= 0; --day)
            appendTicks(archive, nowMs - day * kDayMs - kMinuteMs, 10, day * 10);
        archive.close();
    }
    std::vector<std::unique_ptr<historian::Forwarder>> forwarders;
    for (int station = 0; station < kStations; ++station)
        forwarders.push_back(startForwarder(archivePath(QStringLiteral("s%1.sqlite").arg(station)),
                                            QStringLiteral("s%1").arg(station)));
    EXPECT_TRUE(waitForCount(kTicks, kStations * 30)) << query(kTicks).toStdString();
    forwarders.clear();
    EXPECT_TRUE(messages().isEmpty()) << messages().join(u'\n').toStdString();
}

// A frame's columns of several items come from one statement, each in its key's place: the
// lowest and highest tick under each column, gaps left out, an unknown item empty.
TEST_F(HistorianTest, ColumnsOfSeveralItemsReadTogether)
{
    const qint64 fromMs = (QDateTime::currentMSecsSinceEpoch() - 10 * kMinuteMs) / 60000 * 60000;
    {
        recording::Archive archive;
        ASSERT_TRUE(archive.open(archivePath()));
        appendTicks(archive, fromMs, 1200);
        archive.close();
    }
    auto forwarder = startForwarder(archivePath(), QStringLiteral("north"));
    ASSERT_TRUE(waitForCount(kTicks, 1200));
    forwarder.reset();
    const SeriesKey unknown{QStringLiteral("PLANT"), QStringLiteral("LINE1"), QStringLiteral("NONE")};
    HistorianReader reader(conninfo(), QStringLiteral("north"));
    ASSERT_TRUE(reader.open()) << reader.errorText().toStdString();
    // 10 s, 30 s and 1 min columns: each its own rollup level.
    for (const int columns : {12, 4, 2}) {
        SCOPED_TRACE(columns);
        const auto read =
            reader.readColumns({kInjected, unknown, kFlow}, fromMs, fromMs + 2 * kMinuteMs, columns);
        ASSERT_EQ(read.size(), 3u);
        const int perColumn = 1200 / columns;
        for (int column = 0; column < columns; ++column) {
            SCOPED_TRACE(column);
            // As appendTicks made them: FLOW = n / 4; the other -1.5 n, but for its gaps.
            double lowest = 1e9;
            double highest = -1e9;
            for (int n = column * perColumn; n < (column + 1) * perColumn; ++n) {
                if (n % 10 != 0 && n % 7 != 0) {
                    lowest = std::min(lowest, -1.5 * n);
                    highest = std::max(highest, -1.5 * n);
                }
            }
            EXPECT_TRUE(read[0][column].hasValue);
            EXPECT_EQ(read[0][column].min, lowest);
            EXPECT_EQ(read[0][column].max, highest);
            EXPECT_FALSE(read[1][column].hasValue);
            EXPECT_EQ(read[2][column].min, column * perColumn / 4.0);
            EXPECT_EQ(read[2][column].max, ((column + 1) * perColumn - 1) / 4.0);
        }
        // One item alone reads the same.
        const auto alone = reader.readColumns(kFlow, fromMs, fromMs + 2 * kMinuteMs, columns);
        for (int column = 0; column < columns; ++column)
            EXPECT_EQ(alone[column].max, read[2][column].max);
    }
}

// The roles the README gives: the writer stores only through the historian's functions,
// the reader only reads.
TEST_F(HistorianTest, TheReaderRoleCannotWriteAndTheWriterOnlyAdds)
{
    {
        PgConnection connection;
        ASSERT_TRUE(connection.open(conninfo(), QStringLiteral("test")));
        ASSERT_EQ(historian::CreateSchema(connection, 365), QString());
    }
    const QString roles = roleGrants(true);
    ASSERT_FALSE(query(roles).startsWith(QStringLiteral("error"))) << query(roles).toStdString();

    recording::Archive archive;
    ASSERT_TRUE(archive.open(archivePath()));
    appendTicks(archive, QDateTime::currentMSecsSinceEpoch() - kMinuteMs, 100);
    archive.appendEvents(someEvents(QDateTime::currentMSecsSinceEpoch() - kMinuteMs));
    archive.flush();
    auto forwarder = startForwarder(archivePath(), QStringLiteral("north"),
                                    QStringLiteral("orvant_writer"));
    ASSERT_TRUE(waitForCount(kTicks, 100)) << messages().join(u'\n').toStdString();
    ASSERT_TRUE(waitForCount(kEvents, 5)) << messages().join(u'\n').toStdString();
    forwarder.reset();

    struct Case
    {
        const char* user;
        const char* sql;
        bool allowed;
    };
    const Case cases[] = {
        {"orvant_reader", "SELECT count(*) FROM samples", true},
        {"orvant_reader", "SELECT historian_write('{1}', '{1}', '{\"{1}\"}')", false},
        {"orvant_reader", "SELECT historian_run('s', 's', 1, '{a}', '{b}', '{c}')", false},
        {"orvant_reader", "INSERT INTO runs(station, spool, local_run) VALUES ('s', 's', 9)", false},
        {"orvant_reader", "DELETE FROM ticks", false},
        {"orvant_reader", "SELECT historian_drop_expired()", false},
        {"orvant_writer", "SELECT count(*) FROM samples", true},
        {"orvant_writer", "DELETE FROM ticks", false},
        {"orvant_writer", "UPDATE historian_version SET keep_days = 1", false},
        {"orvant_writer", "DROP TABLE ticks", false},
        {"orvant_writer", "CREATE TABLE ticks_19990101 PARTITION OF ticks FOR VALUES FROM "
                          "('1999-01-01') TO ('1999-01-02')", false},
        {"orvant_reader", "SELECT count(*) FROM events", true},
        {"orvant_reader", "SELECT historian_events('s', 's', '[]')", false},
        {"orvant_reader", "INSERT INTO alarm_events(time, spool, local_id, station, server, topic,"
                          " item, kind) VALUES (now(), 's', 1, 's', 'a', 'b', 'c', 'ack')", false},
        {"orvant_reader", "SELECT historian_expire_events()", false},
        {"orvant_writer", "SELECT count(*) FROM events", true},
        {"orvant_writer", "DELETE FROM alarm_events", false},
        {"orvant_writer", "UPDATE alarm_events SET value = 0", false},
        {"orvant_writer", "SELECT historian_expire_events()", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        QString output;
        EXPECT_EQ(m_cluster->psql(m_database, QString::fromLatin1(c.sql), &output,
                                  QString::fromLatin1(c.user)),
                  c.allowed)
            << output.toStdString();
        if (!c.allowed) {
            EXPECT_TRUE(output.contains(QStringLiteral("permission denied")) ||
                        output.contains(QStringLiteral("must be owner")))
                << output.toStdString();
        }
    }
    EXPECT_EQ(count(kTicks), 100);
    EXPECT_EQ(count(kEvents), 5);
}

// A station meets a version-1 historian. As a writer it may not upgrade it: its ticks go on
// as before and it says once that its events stay local. The owner (as orvant-dde historian
// init does) brings it to version 2 in place, the roles keep the rights they had, and the
// events follow.
TEST_F(HistorianTest, AVersionOneSchemaIsUpgradedInPlaceByWhoMayCreateIt)
{
    {
        PgConnection connection;
        ASSERT_TRUE(connection.open(conninfo(), QStringLiteral("test")));
        ASSERT_EQ(historian::CreateSchema(connection, 365), QString());
    }
    ASSERT_EQ(query(QString::fromLatin1(kDowngradeToVersion1)), QStringLiteral("1"));
    ASSERT_FALSE(query(roleGrants(false)).startsWith(QStringLiteral("error")));
    const qint64 fromMs = QDateTime::currentMSecsSinceEpoch() - kMinuteMs;
    recording::Archive archive;
    ASSERT_TRUE(archive.open(archivePath()));
    appendTicks(archive, fromMs, 100);
    archive.appendEvents(someEvents(fromMs));
    archive.flush();

    auto forwarder = startForwarder(archivePath(), QStringLiteral("north"),
                                    QStringLiteral("orvant_writer"));
    ASSERT_TRUE(waitForCount(kTicks, 100)) << messages().join(u'\n').toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !messages().isEmpty(); }, kWaitMs));
    appendTicks(archive, fromMs + 10000, 20, 100); // and the ticks go on
    ASSERT_TRUE(waitForCount(kTicks, 120));
    ASSERT_EQ(messages().size(), 1) << messages().join(u'\n').toStdString();
    EXPECT_TRUE(messages().value(0).startsWith(
        ResText(text::kHistorianEventsNotShared).arg(1).arg(2).section(u'%', 0, 0)))
        << messages().value(0).toStdString();
    EXPECT_TRUE(messages().value(0).contains(QStringLiteral("permission denied")));
    EXPECT_EQ(query(QStringLiteral("SELECT version, to_regclass('alarm_events') IS NULL FROM "
                                   "historian_version")),
              QStringLiteral("1|t"));
    {
        // Readers of a version-1 historian read its samples; it has no events to give.
        HistorianReader reader(conninfo(QStringLiteral("orvant_reader")), QStringLiteral("north"));
        ASSERT_TRUE(reader.open()) << reader.errorText().toStdString();
        EXPECT_FALSE(reader.hasEvents());
        EXPECT_EQ(reader.readSamples(kFlow, fromMs, fromMs + kMinuteMs).size(), 120u);
        EXPECT_TRUE(reader.readEvents(fromMs, fromMs + kMinuteMs, {}).empty());
        EXPECT_TRUE(reader.errorText().isEmpty()) << reader.errorText().toStdString();
    }

    // Version 1 kept no 30 s rollups.
    ASSERT_EQ(query(QStringLiteral("WITH gone AS (DELETE FROM rollups WHERE level = 4 "
                                   "RETURNING 1) SELECT count(*) > 0 FROM gone")),
              QStringLiteral("t"));

    // The owner upgrades it (as orvant-dde historian init does) while the station runs.
    {
        PgConnection owner;
        ASSERT_TRUE(owner.open(conninfo(), QStringLiteral("test")));
        ASSERT_EQ(historian::CreateSchema(owner, 365), QString());
        const historian::SchemaCheck check = historian::CheckSchema(owner);
        EXPECT_EQ(check.state, historian::SchemaState::Ready);
        EXPECT_EQ(check.version, 2);
        EXPECT_EQ(historian::CreateSchema(owner, 365), QString()); // once is enough
    }
    EXPECT_EQ(query(QStringLiteral("SELECT version FROM historian_version")), QStringLiteral("2"));
    EXPECT_EQ(count(kTicks), 120);
    // The upgrade made the 30 s rollups of what the historian held: each the lowest and
    // highest of its ticks.
    EXPECT_EQ(query(QStringLiteral(
                  "SELECT count(*) > 0, count(*) FILTER (WHERE r.lo IS DISTINCT FROM c.lo"
                  " OR r.hi IS DISTINCT FROM c.hi) FROM rollups AS r CROSS JOIN LATERAL"
                  " (SELECT array_agg(x.lo ORDER BY x.i) AS lo, array_agg(x.hi ORDER BY x.i) AS hi"
                  "  FROM (SELECT u.i, min(nullif(u.x, 'NaN')) AS lo, max(nullif(u.x, 'NaN')) AS hi"
                  "   FROM ticks AS t CROSS JOIN LATERAL unnest(t.v) WITH ORDINALITY AS u(x, i)"
                  "   WHERE t.run = r.run"
                  "   AND date_bin('30 s', t.time, timestamptz 'epoch') = r.bucket"
                  "   GROUP BY u.i) AS x) AS c WHERE r.level = 4")),
              QStringLiteral("t|0"));
    // The running station finds out and sends its events with the rights carried over.
    EXPECT_TRUE(waitForCount(kEvents, 5));
    forwarder.reset();
    EXPECT_EQ(messages().size(), 1) << messages().join(u'\n').toStdString(); // none new
    struct Case
    {
        const char* user;
        const char* sql;
        bool allowed;
    };
    const Case cases[] = {
        {"orvant_reader", "SELECT count(*) FROM events", true},
        {"orvant_reader", "SELECT historian_events('s', 's', '[]')", false},
        {"orvant_reader", "DELETE FROM alarm_events", false},
        {"orvant_writer", "SELECT count(*) FROM events", true},
        {"orvant_writer", "SELECT historian_expire_events()", true},
        {"orvant_writer", "DELETE FROM alarm_events", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        QString output;
        EXPECT_EQ(m_cluster->psql(m_database, QString::fromLatin1(c.sql), &output,
                                  QString::fromLatin1(c.user)),
                  c.allowed)
            << output.toStdString();
    }
}

// A writer given only the ticks' rights: its events are refused, said once, and its ticks
// keep flowing; once granted, the events follow.
TEST_F(HistorianTest, EventsTheServerRefusesHoldUpNoTicks)
{
    {
        PgConnection connection;
        ASSERT_TRUE(connection.open(conninfo(), QStringLiteral("test")));
        ASSERT_EQ(historian::CreateSchema(connection, 365), QString());
    }
    ASSERT_FALSE(query(roleGrants(false)).startsWith(QStringLiteral("error")));
    const qint64 fromMs = QDateTime::currentMSecsSinceEpoch() - kMinuteMs;
    recording::Archive archive;
    ASSERT_TRUE(archive.open(archivePath()));
    appendTicks(archive, fromMs, 100);
    archive.appendEvents(someEvents(fromMs));
    archive.flush();
    auto forwarder = startForwarder(archivePath(), QStringLiteral("north"),
                                    QStringLiteral("orvant_writer"));
    ASSERT_TRUE(waitForCount(kTicks, 100)) << messages().join(u'\n').toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !messages().isEmpty(); }, kWaitMs));
    for (int second = 1; second <= 3; ++second) {
        appendTicks(archive, fromMs + second * 10000, 10, 100 + second * 10);
        EXPECT_TRUE(waitForCount(kTicks, 100 + second * 10));
    }
    forwarder.reset();
    ASSERT_EQ(messages().size(), 1) << messages().join(u'\n').toStdString();
    EXPECT_TRUE(messages().value(0).startsWith(
        ResText(text::kHistorianEventsRefused).section(u'%', 0, 0)));
    EXPECT_EQ(count(kEvents), 0);

    ASSERT_FALSE(query(roleGrants(true)).startsWith(QStringLiteral("error")));
    forwarder = startForwarder(archivePath(), QStringLiteral("north"), QStringLiteral("orvant_writer"));
    EXPECT_TRUE(waitForCount(kEvents, 5));
}

// A station's alarm events reach the historian once, names as their text; a reader gets
// them back as the archive holds them, the same station's limits first.
TEST_F(HistorianTest, AlarmEventsArriveOnceAndReadBackAsTheArchiveHoldsThem)
{
    const qint64 fromMs = QDateTime::currentMSecsSinceEpoch() - 10 * kMinuteMs;
    recording::Archive archive;
    ASSERT_TRUE(archive.open(archivePath()));
    appendTicks(archive, fromMs, 50);
    archive.appendEvents(someEvents(fromMs));
    archive.flush();
    {
        auto forwarder = startForwarder(archivePath(), QStringLiteral("north"));
        ASSERT_TRUE(waitForCount(kEvents, 5)) << messages().join(u'\n').toStdString();
    }
    EXPECT_EQ(query(QStringLiteral(
                  "SELECT count(*), min(t_ms), bool_and(time = timestamptz 'epoch' + t_ms * "
                  "interval '1 ms'), min(station) FROM events WHERE item = "
                  "$$x'); DROP TABLE samples; --$$")),
              QStringLiteral("4|%1|t|north").arg(fromMs));
    EXPECT_EQ(query(QStringLiteral("SELECT kind, limit_value, value, worst_value, worst_t_ms - %1,"
                                   " alarm_id = %2 * 64 FROM events WHERE kind = 'end'")
                        .arg(fromMs)
                        .arg(fromMs + 1000)),
              QStringLiteral("end||69.5|82|2000|t"));
    // As Grafana's $__timeFilter(time) filters annotations: through the time index.
    const QString plan = query(QStringLiteral(
        "SET enable_seqscan = off; EXPLAIN SELECT * FROM events WHERE time BETWEEN "
        "timestamptz 'epoch' + %1 * interval '1 ms' AND now()").arg(fromMs));
    EXPECT_TRUE(plan.contains(QStringLiteral("alarm_events_by_time"))) << plan.toStdString();

    HistorianReader reader(conninfo(), QStringLiteral("north"));
    ASSERT_TRUE(reader.open()) << reader.errorText().toStdString();
    EXPECT_TRUE(reader.hasEvents());
    recording::ArchiveReader local(archivePath());
    ASSERT_TRUE(local.isOpen());
    const QStringList archived = describe(local.readEvents(fromMs, fromMs + kMinuteMs));
    ASSERT_EQ(archived.size(), 5);
    EXPECT_EQ(describe(reader.readEvents(fromMs, fromMs + kMinuteMs, {})), archived);
    // Of named items, in any letter case; a page from an offset.
    const SeriesKey flow{QStringLiteral("plant"), QStringLiteral("line1"), QStringLiteral("flow")};
    EXPECT_EQ(describe(reader.readEvents(fromMs, fromMs + kMinuteMs, {flow})),
              archived.mid(4));
    EXPECT_EQ(describe(reader.readEvents(fromMs, fromMs + kMinuteMs, {}, 2, 1)),
              archived.mid(1, 2));
    EXPECT_EQ(reader.limitsAt(kInjected, fromMs + 500),
              (AlarmLimits{10.0, 70.0, 0.5, 2.0}));
    EXPECT_EQ(reader.limitsAt(kInjected, fromMs - 1), AlarmLimits{});

    // The station again on the same file, and once more without its marks: nothing doubles.
    {
        auto forwarder = startForwarder(archivePath(), QStringLiteral("north"));
        QTest::qWait(2500);
    }
    EXPECT_EQ(count(kEvents), 5);
    ASSERT_EQ(queryArchive(archivePath(), QStringLiteral("DELETE FROM historian_events_sent")),
              QStringList());
    {
        auto forwarder = startForwarder(archivePath(), QStringLiteral("north"));
        QTest::qWait(3000);
    }
    EXPECT_EQ(count(kEvents), 5);

    // The local retention empties the table, and row numbers start again: a new event on
    // the row of one sent long ago is still sent.
    ASSERT_EQ(queryArchive(archivePath(), QStringLiteral("DELETE FROM alarm_events")), QStringList());
    archive.appendEvents({alarmEvent(kFlow, AlarmEventKind::High, fromMs + 5000, fromMs + 5000, 101.0)});
    archive.flush();
    ASSERT_EQ(queryArchive(archivePath(), QStringLiteral("SELECT rowid FROM alarm_events")),
              QStringList{QStringLiteral("1")});
    {
        auto forwarder = startForwarder(archivePath(), QStringLiteral("north"));
        EXPECT_TRUE(waitForCount(kEvents, 6));
    }
    EXPECT_TRUE(messages().isEmpty()) << messages().join(u'\n').toStdString();
}

// A streaming standby made with pg_basebackup -R serves the reads.
TEST_F(HistorianTest, AStandbyServesTheReads)
{
    const qint64 fromMs = QDateTime::currentMSecsSinceEpoch() - kMinuteMs;
    {
        recording::Archive archive;
        ASSERT_TRUE(archive.open(archivePath()));
        appendTicks(archive, fromMs, 100);
        archive.close();
    }
    auto forwarder = startForwarder(archivePath(), QStringLiteral("north"));
    ASSERT_TRUE(waitForCount(kTicks, 100));
    QString error;
    std::unique_ptr<PgCluster> standby = m_cluster->makeStandby(&error);
    ASSERT_NE(standby, nullptr) << error.toStdString();
    HistorianReader reader(standby->conninfo(m_database), QStringLiteral("north"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return reader.open(); }, kWaitMs))
        << reader.errorText().toStdString();
    EXPECT_EQ(reader.readSamples(kFlow, fromMs, fromMs + kMinuteMs).size(), 100u);
    // What the station sends later reaches the standby too.
    {
        recording::Archive archive;
        ASSERT_TRUE(archive.open(archivePath()));
        appendTicks(archive, fromMs + 10000, 100, 100);
        archive.close();
    }
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return reader.readSamples(kFlow, fromMs, fromMs + kMinuteMs).size() == 200u; },
        kWaitMs));
    QString output;
    EXPECT_FALSE(standby->psql(m_database, QStringLiteral("DELETE FROM ticks"), &output));
    EXPECT_TRUE(output.contains(QStringLiteral("read-only"))) << output.toStdString();
}

} // namespace
} // namespace orvant::test
