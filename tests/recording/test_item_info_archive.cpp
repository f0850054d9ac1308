// What the servers said about each series, kept in the archive beside its samples: the
// series_info table behind the documented view item_info, read back by the reader and by
// plain SQL, a file from before it, and `orvant-dde record` filling it from a real server.
#include "recording/archive.h"
#include "recording/archive_reader.h"
#include "tests/dde/server_process.h"
#include "tests/recording/archive_file.h"

#include <QDateTime>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <gtest/gtest.h>

namespace orvant::recording {
namespace {

using test::queryArchive;

constexpr qint64 kT0 = 1'781'000'000'000; // a time in 2026, ms
const SeriesKey kPv{QStringLiteral("QDSV"), QStringLiteral("PID1"), QStringLiteral("PID1.PV")};
const SeriesKey kOut{QStringLiteral("QDSV"), QStringLiteral("PID1"), QStringLiteral("PID1.OUT")};

ItemInfo celsius()
{
    ItemInfo info;
    info.unit = QStringLiteral("\u00B0C");
    info.low = 0.0;
    info.high = 100.0;
    info.decimals = 1;
    info.description = QStringLiteral("Process value");
    info.alarmHigh = 70.0;
    return info;
}

ItemInfo kelvin()
{
    ItemInfo info;
    info.unit = QStringLiteral("K");
    info.low = 273.15;
    info.high = 373.15;
    return info;
}

std::vector<std::pair<SeriesKey, Sample>> tickAt(qint64 timeMs)
{
    return {{kPv, {timeMs, SampleKind::Value, 20.5}}, {kOut, {timeMs, SampleKind::Value, 40.0}}};
}

class ItemInfoArchiveTest : public ::testing::Test
{
protected:
    QString path() const { return m_dir.filePath(QStringLiteral("recordings.sqlite")); }
    QStringList query(const QString& sql) const { return queryArchive(path(), sql); }

    // Ticks a second apart; before tick n the infos listed for it are noted.
    void record(const std::vector<std::pair<int, std::pair<SeriesKey, ItemInfo>>>& notes, int ticks)
    {
        Archive archive;
        ASSERT_TRUE(archive.open(path())) << archive.errorText().toStdString();
        for (int n = 0; n < ticks; ++n) {
            const qint64 t = kT0 + n * 1000;
            for (const auto& [at, note] : notes)
                if (at == n)
                    archive.noteItemInfo(t, note.first, note.second);
            archive.append(t, tickAt(t));
        }
        EXPECT_TRUE(archive.close().isEmpty());
    }

    QTemporaryDir m_dir;
};

// A row per change with the time it was learned; the same answer again (a link opened
// anew, another run) adds none, and a server that says nothing of a series adds none.
TEST_F(ItemInfoArchiveTest, ChangesAreKeptWithTheirTimeAndReadBack)
{
    record({{0, {kPv, celsius()}},
            {0, {kOut, ItemInfo{}}},
            {2, {kPv, celsius()}},
            {3, {kPv, kelvin()}}},
           5);
    record({{0, {kPv, kelvin()}}}, 2); // a later run learns what the file says already

    EXPECT_EQ(query(QStringLiteral("SELECT t_ms - %1, server, topic, item, unit, low, high, "
                                   "decimals, description, alarm_low, alarm_high FROM item_info "
                                   "ORDER BY t_ms")
                        .arg(kT0)),
              (QStringList{QStringLiteral("0|QDSV|PID1|PID1.PV|\u00B0C|0.0|100.0|1|Process "
                                          "value|NULL|70.0"),
                           QStringLiteral("3000|QDSV|PID1|PID1.PV|K|273.15|373.15|NULL|NULL|NULL|"
                                          "NULL")}));

    ArchiveReader reader(path());
    // Names match as the links match them.
    const std::vector<ItemInfoChange> changes = reader.itemInfoChanges(
        {QStringLiteral("qdsv"), QStringLiteral("pid1"), QStringLiteral("pid1.pv")});
    ASSERT_EQ(changes.size(), 2U);
    EXPECT_EQ(changes[0].timeMs, kT0);
    EXPECT_EQ(changes[0].info, celsius());
    EXPECT_EQ(changes[1].info, kelvin());
    EXPECT_TRUE(reader.itemInfoChanges(kOut).empty());

    const struct
    {
        qint64 at;
        ItemInfo expected;
    } cases[] = {
        {kT0 - 60000, celsius()}, // before the first: the first one said
        {kT0, celsius()},         {kT0 + 2999, celsius()},
        {kT0 + 3000, kelvin()},   {kT0 + 86400000, kelvin()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ItemInfoAt(changes, c.at), c.expected) << c.at - kT0;
    EXPECT_EQ(ItemInfoAt({}, kT0), ItemInfo{});
}

// A file from before the table: it is read as ever, gets the table when next recorded into,
// and keeps the version an earlier program checks before it reads and writes.
TEST_F(ItemInfoArchiveTest, AFileFromBeforeTheTableGetsItWhenRecordedInto)
{
    record({}, 2);
    const QStringList version = query(QStringLiteral("PRAGMA user_version"));
    EXPECT_EQ(query(QStringLiteral("DROP VIEW item_info")), QStringList{});
    EXPECT_EQ(query(QStringLiteral("DROP TABLE series_info")), QStringList{});
    {
        ArchiveReader reader(path());
        ASSERT_TRUE(reader.isOpen());
        EXPECT_TRUE(reader.itemInfoChanges(kPv).empty());
        EXPECT_EQ(reader.readSamples(kPv, kT0, kT0 + 1000).size(), 2U);
    }
    record({{0, {kPv, celsius()}}}, 1);
    EXPECT_EQ(query(QStringLiteral("SELECT count(*), min(unit) FROM item_info")),
              QStringList{QStringLiteral("1|\u00B0C")});
    EXPECT_EQ(query(QStringLiteral("SELECT count(*) FROM samples WHERE item = 'PID1.PV'")),
              QStringList{QStringLiteral("3")});
    EXPECT_EQ(query(QStringLiteral("PRAGMA user_version")), version);
    EXPECT_EQ(query(QStringLiteral("PRAGMA integrity_check")), QStringList{QStringLiteral("ok")});
}

// `orvant-dde record` asks the server once per link and archives the answer.
TEST(RecordItemInfo, RecordArchivesWhatTheServerSays)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("recordings.sqlite"));
    const QString server = test::uniqueName(QStringLiteral("RECINFO"));
    test::ChildProcess serve;
    ASSERT_TRUE(serve.start(QStringLiteral("orvant-dde"),
                            {QStringLiteral("serve"), QStringLiteral("--info"),
                             QStringLiteral("A:unit=bar"), QStringLiteral("--info"),
                             QStringLiteral("A:high=16"), QStringLiteral("--info"),
                             QStringLiteral("A:low=0"), server, QStringLiteral("T"),
                             QStringLiteral("A=1.25"), QStringLiteral("B=2")}));
    ASSERT_TRUE(test::waitForServer(server));
    const qint64 started = QDateTime::currentMSecsSinceEpoch();
    test::ChildProcess recorder;
    ASSERT_TRUE(recorder.start(QStringLiteral("orvant-dde"),
                               {QStringLiteral("record"), QStringLiteral("--interval"),
                                QStringLiteral("100"), QStringLiteral("--archive"), file, server,
                                QStringLiteral("T"), QStringLiteral("A"), QStringLiteral("B")}));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return queryArchive(file, QStringLiteral("SELECT count(*) FROM item_info")).value(0) ==
                   u"1";
        },
        test::kWaitMs))
        << recorder.readStderr().toStdString();
    recorder.signal(SIGTERM);
    ASSERT_TRUE(recorder.waitForExit());
    EXPECT_EQ(recorder.exitCode(), 0);
    const QStringList rows = queryArchive(
        file,
        QStringLiteral("SELECT t_ms >= %1, item, unit, low, high FROM item_info").arg(started));
    EXPECT_EQ(rows, QStringList{QStringLiteral("1|A|bar|0.0|16.0")});
}

// A headless recorder judges an item by the alarm limit its server gives, unless the user
// gave that side a limit of its own.
TEST(RecordItemInfo, RecordTakesTheServersAlarmLimitWhereTheUserGaveNone)
{
    struct Case
    {
        const char* name;
        QStringList userLimit;
        QStringList expectedEvents;
    };
    const Case cases[] = {
        {"server's", {}, {"limits|2.0", "high|2.0"}},
        {"user's", {QStringLiteral("--limit"), QStringLiteral("A=:5")}, {"limits|5.0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("recordings.sqlite"));
        const QString server = test::uniqueName(QStringLiteral("RECLIMIT"));
        test::ChildProcess serve;
        ASSERT_TRUE(serve.start(QStringLiteral("orvant-dde"),
                                {QStringLiteral("serve"), QStringLiteral("--info"),
                                 QStringLiteral("A:alarm_high=2"), server, QStringLiteral("T"),
                                 QStringLiteral("A=3.75")}));
        ASSERT_TRUE(test::waitForServer(server));
        test::ChildProcess recorder;
        ASSERT_TRUE(recorder.start(QStringLiteral("orvant-dde"),
                                   QStringList{QStringLiteral("record"),
                                               QStringLiteral("--interval"),
                                               QStringLiteral("100"), QStringLiteral("--archive"),
                                               file} +
                                       c.userLimit +
                                       QStringList{server, QStringLiteral("T"),
                                                   QStringLiteral("A")}));
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return queryArchive(file, QStringLiteral("SELECT count(*) FROM samples"))
                           .value(0)
                           .toInt() >= 15;
            },
            test::kWaitMs))
            << recorder.readStderr().toStdString();
        recorder.signal(SIGTERM);
        ASSERT_TRUE(recorder.waitForExit());
        // The last setting of the limits, and what it raised.
        QStringList events = queryArchive(
            file, QStringLiteral("SELECT kind, limit_value FROM events ORDER BY t_ms, rowid"));
        while (events.size() > 1 && events.at(0).startsWith(u"limits") &&
               events.at(1).startsWith(u"limits"))
            events.removeFirst();
        EXPECT_EQ(events, c.expectedEvents);
    }
}

} // namespace
} // namespace orvant::recording
