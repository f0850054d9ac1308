// CSV of recorded samples, the ring of tick times, and files written whole or not at all.
#include "core/csv_export.h"
#include "tests/support/file_size_limit.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimeZone>
#include <gtest/gtest.h>

namespace orvant {
namespace {

// A fixed local start time plus some seconds. The rows compare against CsvTime of the same values,
// so the expected text holds in whatever zone the test runs.
QDateTime at(int second)
{
    return QDateTime(QDate(2026, 3, 1), QTime(14, 5, 0), Qt::LocalTime).addSecs(second);
}

TEST(CsvExport, FieldsAreQuotedOnlyWhenTheyMustBe)
{
    // A comma, a quote or a line break forces quotes, and a quote inside is doubled; a blank alone
    // does not. An empty text stays an empty field without quotes.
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
    // Reading the text back must give the same instant, so a wrong offset fails here even when the
    // clock part looks right.
    const QDateTime back = QDateTime::fromString(text, Qt::ISODateWithMs);
    ASSERT_TRUE(back.isValid()) << text.toStdString();
    EXPECT_EQ(back.toMSecsSinceEpoch(), utc.toMSecsSinceEpoch()) << text.toStdString();
    // The first 23 characters are the date (10), the T (1) and the time with milliseconds (12).
    EXPECT_EQ(text.left(23), utc.toLocalTime().toString("yyyy-MM-ddTHH:mm:ss.zzz"));
    // The offset is required in numeric form, so a zone at UTC has to give +00:00 and not Z.
    EXPECT_TRUE(QRegularExpression("[+-]\\d\\d:\\d\\d$").match(text).hasMatch()) << text.toStdString();
}

TEST(CsvExport, RowsPerTickWithGapsAndPoints)
{
    const std::vector<QDateTime> times = {at(0), at(1), at(2)};
    // A marker stands for a gap and becomes an empty field. The column "late" has one point for
    // three ticks; points line up with the newest tick, so its 7 lands in the last row and the two
    // rows before it stay empty.
    const std::vector<CsvColumn> columns = {
        {"PID1.PV", {Value::fromDouble(12.5), Value::marker(), Value::fromDouble(-0.001)}},
        {"a,b", {Value::fromSingle(65536.0f), Value::fromDouble(1e20), Value::marker()}},
        {"late", {Value::fromDouble(7)}},
    };
    // German writes a decimal comma, which would split 12.5 into two fields if the numbers
    // followed the default locale. The default is set back before the first ASSERT, so a failure
    // can't carry it into other tests.
    QLocale::setDefault(QLocale(QLocale::German));
    const QByteArray csv = BuildCsv(times, columns);
    QLocale::setDefault(QLocale::c());
    const QStringList lines = QString::fromUtf8(csv).split('\n');
    // A header, three rows and the empty piece after the final line break make five.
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

TEST(WriteWholeFile, FailedWriteLeavesTheEarlierFileAndSaysWhy)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("run.csv");
    QString error;
    ASSERT_TRUE(WriteWholeFile(path, "time,A\nold\n", &error)) << error.toStdString();
    // Larger than the file's write buffer, and smaller: the latter fails only at the end.
    for (const qsizetype size : {64 * 1024, 60}) {
        {
            // The limit lasts only for this inner block, so the checks and writes that follow run
            // without it.
            const test::FileSizeLimit limit(16);
            EXPECT_FALSE(WriteWholeFile(path, QByteArray(size, 'x'), &error)) << size;
        }
        EXPECT_FALSE(error.isEmpty()) << size;
        // Cleared so that the message of the first size can't satisfy the check for the second.
        error.clear();
    }
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("time,A\nold\n"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"run.csv"}) << "no leftovers";

    EXPECT_FALSE(WriteWholeFile(dir.filePath("missing/run.csv"), "x", &error));
    EXPECT_FALSE(error.isEmpty());
    ASSERT_TRUE(WriteWholeFile(path, "new\n", &error));
    file.seek(0);
    // Opened anew because a handle from before the write can still show the replaced file.
    file.close();
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("new\n"));
}

} // namespace
} // namespace orvant
