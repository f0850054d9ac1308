// CSV of recorded samples and the ring of tick times.
#include "core/csv_export.h"
#include "core/tick_times.h"

#include <QRegularExpression>
#include <QTimeZone>
#include <gtest/gtest.h>

namespace orvant {
namespace {

QDateTime at(int second)
{
    return QDateTime(QDate(2026, 3, 1), QTime(14, 5, 0), Qt::LocalTime).addSecs(second);
}

TEST(CsvExport, FieldsAreQuotedOnlyWhenTheyMustBe)
{
    const struct
    {
        QString text;
        QString field;
    } cases[] = {
        {"PID1.PV", "PID1.PV"},
        {"a b", "a b"},
        {"a,b", "\"a,b\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"two\nlines", "\"two\nlines\""},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CsvField(c.text), c.field) << c.text.toStdString();
}

TEST(CsvExport, TimeIsLocalIso8601WithOffset)
{
    const QDateTime utc(QDate(2026, 3, 1), QTime(14, 5, 9, 250), QTimeZone::utc());
    const QString text = CsvTime(utc);
    const QDateTime back = QDateTime::fromString(text, Qt::ISODateWithMs);
    ASSERT_TRUE(back.isValid()) << text.toStdString();
    EXPECT_EQ(back.toMSecsSinceEpoch(), utc.toMSecsSinceEpoch()) << text.toStdString();
    EXPECT_EQ(text.left(23), utc.toLocalTime().toString("yyyy-MM-ddTHH:mm:ss.zzz"));
    EXPECT_TRUE(QRegularExpression("[+-]\\d\\d:\\d\\d$").match(text).hasMatch())
        << text.toStdString();
}

TEST(CsvExport, RowsPerTickWithGapsAndPoints)
{
    const std::vector<QDateTime> times = {at(0), at(1), at(2)};
    const std::vector<CsvColumn> columns = {
        {"PID1.PV", {Value::fromDouble(12.5), Value::marker(), Value::fromDouble(-0.001)}},
        {"a,b", {Value::fromSingle(65536.0f), Value::fromDouble(1e20), Value::marker()}},
        {"late", {Value::fromDouble(7)}},
    };
    QLocale::setDefault(QLocale(QLocale::German));
    const QByteArray csv = BuildCsv(times, columns);
    QLocale::setDefault(QLocale::c());
    const QStringList lines = QString::fromUtf8(csv).split('\n');
    ASSERT_EQ(lines.size(), 5) << csv.toStdString();
    EXPECT_EQ(lines[0], "time,PID1.PV,\"a,b\",late");
    EXPECT_EQ(lines[1], CsvTime(at(0)) + ",12.5,65536,");
    EXPECT_EQ(lines[2], CsvTime(at(1)) + ",,1E+20,");
    EXPECT_EQ(lines[3], CsvTime(at(2)) + ",-0.001,,7");
    EXPECT_EQ(lines[4], "");
}

TEST(CsvExport, NoTicksGiveTheHeaderAlone)
{
    EXPECT_EQ(BuildCsv({}, {{"A", {}}}), QByteArray("time,A\n"));
}

// The times move as the chart moves its samples: shift by one, newest at the last position.
TEST(TickTimes, FollowTheChartPositions)
{
    TickTimes times;
    EXPECT_FALSE(times.at(1).isValid());
    for (int s = 0; s < 5; ++s)
        times.record(at(s), 100);
    EXPECT_EQ(times.at(100), at(4));
    EXPECT_EQ(times.at(96), at(0));
    EXPECT_FALSE(times.at(95).isValid());

    // Fewer points: the newest goes to position 50; what sat below it shifts with it.
    times.record(at(5), 50);
    EXPECT_EQ(times.at(50), at(5));
    EXPECT_FALSE(times.at(49).isValid());
    // More points again: everything up to the new last position moves on, the samples
    // left beyond 50 included, as the chart moves them.
    for (int s = 6; s < 8; ++s)
        times.record(at(s), 100);
    EXPECT_EQ(times.at(48), at(5));
    EXPECT_EQ(times.at(100), at(7));
    EXPECT_EQ(times.at(99), at(6));
    EXPECT_EQ(times.at(98), at(4));
    EXPECT_FALSE(times.at(93).isValid());

    for (int s = 0; s < 450; ++s)
        times.record(at(100 + s), TickTimes::kMaxPositions);
    EXPECT_EQ(times.at(1), at(150));
    EXPECT_EQ(times.at(TickTimes::kMaxPositions), at(549));
    times.clear();
    EXPECT_FALSE(times.at(TickTimes::kMaxPositions).isValid());
    EXPECT_FALSE(times.at(0).isValid());
    EXPECT_FALSE(times.at(TickTimes::kMaxPositions + 1).isValid());
}

} // namespace
} // namespace orvant
