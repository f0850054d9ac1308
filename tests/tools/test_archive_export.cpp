// `orvant-dde export` as a separate process on a real archive written by the Archive class.
#include "recording/archive.h"
#include "recording/sample_csv.h"
#include "tests/dde/server_process.h"
#include "tools/archive/archive_export.h"

#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using orvant::recording::Archive;
using orvant::recording::Sample;
using orvant::recording::SampleKind;
using orvant::recording::SeriesKey;
using orvant::test::CommandResult;

namespace {

// Central European time without depending on the zone database: +01:00 in winter.
const QString kBerlin = QStringLiteral("TZ=CET-1CEST,M3.5.0,M10.5.0/3");

// 2026-03-01 13:00:00 UTC, 14:00 in Berlin.
constexpr qint64 kT0 = 1772370000000;

const SeriesKey kPv{QStringLiteral("QDSV"), QStringLiteral("PID1"), QStringLiteral("PID1.PV")};
const SeriesKey kSp{QStringLiteral("QDSV"), QStringLiteral("PID1"), QStringLiteral("PID1.SP")};

Sample value(qint64 timeMs, double v)
{
    return {timeMs, SampleKind::Value, v};
}

Sample gap(qint64 timeMs, SampleKind kind)
{
    return {timeMs, kind, 0.0};
}

class ArchiveExport : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_path = m_dir.filePath(QStringLiteral("recordings.sqlite"));
        Archive archive;
        ASSERT_TRUE(archive.open(m_path)) << archive.errorText().toStdString();
        // A first run of PV and SP, with a tick without a number and a tick of an outage.
        const double pv[] = {1.5, 2.25, 0, 0, -0.001};
        const double sp[] = {50, 50, 50, 50, 50.5};
        for (int i = 0; i < 5; ++i) {
            const qint64 t = kT0 + i * 1000;
            const Sample pvSample = i == 2   ? gap(t, SampleKind::NoValue)
                                    : i == 3 ? gap(t, SampleKind::Outage)
                                             : value(t, pv[i]);
            record(archive, t, {{kPv, pvSample}, {kSp, value(t, sp[i])}});
        }
        // The tool was closed for 55 s; then PV alone, so SP has no sample there.
        for (qint64 t : {kT0 + 60000, kT0 + 61000})
            record(archive, t, {{kPv, value(t, 0.1234567)}});
        // Either side of the first hour's end, where an export reads its next stretch.
        for (qint64 t : {kT0 + 3599999, kT0 + 3600000})
            record(archive, t, {{kPv, value(t, 7)}});
    }

    // Each tick committed on its own, as while recording, where a second passes between them.
    static void record(Archive& archive, qint64 timeMs,
                       const std::vector<std::pair<SeriesKey, Sample>>& samples)
    {
        archive.append(timeMs, samples);
        archive.flush();
    }

    CommandResult exportCsv(QStringList arguments, const QString& zone = kBerlin)
    {
        arguments.prepend(QStringLiteral("export"));
        return orvant::test::runProgram(QStringLiteral("orvant-dde"), arguments, {zone});
    }

    QStringList withArchive(QStringList arguments) const
    {
        return QStringList{QStringLiteral("--archive"), m_path} + arguments;
    }

    QTemporaryDir m_dir;
    QString m_path;
};

const QStringList kItems = {QStringLiteral("QDSV"), QStringLiteral("PID1"),
                            QStringLiteral("PID1.PV"), QStringLiteral("PID1.SP"),
                            QStringLiteral("PID1.OUT")};

// Local time and an offset name the same instants; empty fields for the gaps, for SP
// after its run ended and for an item never recorded.
TEST_F(ArchiveExport, SpanWithGapsLocalTimeAndOffsets)
{
    const QString expected = QStringLiteral("time,PID1.PV,PID1.SP,PID1.OUT\n"
                                            "2026-03-01T14:00:01.000+01:00,2.25,50,\n"
                                            "2026-03-01T14:00:02.000+01:00,,50,\n"
                                            "2026-03-01T14:00:03.000+01:00,,50,\n"
                                            "2026-03-01T14:00:04.000+01:00,-0.001,50.5,\n"
                                            "2026-03-01T14:01:00.000+01:00,0.1234567,,\n");
    struct Case
    {
        const char* from;
        const char* to;
    };
    const Case cases[] = {
        {"2026-03-01T14:00:01", "2026-03-01T14:01:00.500"},
        {"2026-03-01 14:00:01.000", "2026-03-01T13:01:00Z"},
        {"2026-03-01T13:00:01+00:00", "2026-03-01T15:01:00.999+02:00"},
    };
    for (const Case& c : cases) {
        const CommandResult result =
            exportCsv(withArchive(QStringList{QStringLiteral("--from"), QLatin1String(c.from),
                                              QStringLiteral("--to"), QLatin1String(c.to)} +
                                  kItems));
        EXPECT_EQ(result.exitCode, 0) << c.from << " " << result.err.toStdString();
        EXPECT_EQ(result.out.toStdString(), expected.toStdString()) << c.from << " to " << c.to;
        EXPECT_TRUE(result.err.contains(QStringLiteral("PID1.OUT"))) << result.err.toStdString();
    }
}

// In another zone the same local words name other instants, and the times are written
// in that zone.
TEST_F(ArchiveExport, LocalTimeFollowsTheZone)
{
    const CommandResult result = exportCsv(
        withArchive({QStringLiteral("--from"), QStringLiteral("2026-03-01T13:00:04"),
                     QStringLiteral("--to"), QStringLiteral("2026-03-01T13:00:59"),
                     QStringLiteral("QDSV"), QStringLiteral("PID1"), QStringLiteral("PID1.SP")}),
        QStringLiteral("TZ=UTC0"));
    EXPECT_EQ(result.exitCode, 0) << result.err.toStdString();
    EXPECT_EQ(result.out.toStdString(), "time,PID1.SP\n2026-03-01T13:00:04.000+00:00,50.5\n");
    EXPECT_TRUE(result.err.isEmpty()) << result.err.toStdString();
}

// Over an hour the export reads stretch by stretch: nothing lost or doubled at the seam.
TEST_F(ArchiveExport, LongSpanIntoAFileKeepsEveryTickOnce)
{
    const QString output = m_dir.filePath(QStringLiteral("span.csv"));
    const CommandResult result = exportCsv(withArchive(
        {QStringLiteral("--from"), QStringLiteral("2026-03-01T14:00:00"), QStringLiteral("--to"),
         QStringLiteral("2026-03-01T16:00:00"), QStringLiteral("--output"), output,
         QStringLiteral("QDSV"), QStringLiteral("PID1"), QStringLiteral("PID1.PV")}));
    ASSERT_EQ(result.exitCode, 0) << result.err.toStdString();
    EXPECT_TRUE(result.out.isEmpty());
    QFile file(output);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 1 + 9 + 1); // header, 9 ticks, the empty rest after the last \n
    EXPECT_EQ(lines[0], QStringLiteral("time,PID1.PV"));
    EXPECT_EQ(lines[1], QStringLiteral("2026-03-01T14:00:00.000+01:00,1.5"));
    EXPECT_EQ(lines[8], QStringLiteral("2026-03-01T14:59:59.999+01:00,7"));
    EXPECT_EQ(lines[9], QStringLiteral("2026-03-01T15:00:00.000+01:00,7"));
}

// A pipe named as the output is written into, never replaced by a plain file.
TEST_F(ArchiveExport, OutputIntoANamedPipeKeepsThePipe)
{
    const QByteArray fifo = QFile::encodeName(m_dir.filePath(QStringLiteral("csv.fifo")));
    ASSERT_EQ(::mkfifo(fifo.constData(), 0600), 0);
    // Held open by the test too, so that the reader's end of the pipe is there whatever
    // the export does: it reads to the end once both have closed theirs.
    const int held = ::open(fifo.constData(), O_RDWR);
    ASSERT_GE(held, 0);
    QByteArray received;
    std::thread reader([&] {
        QFile pipe(QString::fromLocal8Bit(fifo));
        if (pipe.open(QIODevice::ReadOnly))
            received = pipe.readAll();
    });
    const CommandResult result = exportCsv(
        withArchive({QStringLiteral("--from"), QStringLiteral("2026-03-01T14:00:00"),
                     QStringLiteral("--to"), QStringLiteral("2026-03-01T14:00:01"),
                     QStringLiteral("--output"), QString::fromLocal8Bit(fifo),
                     QStringLiteral("QDSV"), QStringLiteral("PID1"), QStringLiteral("PID1.PV")}));
    ::close(held);
    reader.join();
    ASSERT_EQ(result.exitCode, 0) << result.err.toStdString();
    EXPECT_EQ(received, QByteArray("time,PID1.PV\n"
                                   "2026-03-01T14:00:00.000+01:00,1.5\n"
                                   "2026-03-01T14:00:01.000+01:00,2.25\n"));
    struct stat info = {};
    ASSERT_EQ(::stat(fifo.constData(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
}

struct UsageCase
{
    QStringList arguments; // after the archive option
    int exitCode;
    const char* message; // part of standard error
};

TEST_F(ArchiveExport, WrongUsageAndUnreadableFilesAreRefusedClearly)
{
    const QStringList span = {QStringLiteral("--from"), QStringLiteral("2026-03-01T14:00"),
                              QStringLiteral("--to"), QStringLiteral("2026-03-01T15:00")};
    const QStringList items = {QStringLiteral("QDSV"), QStringLiteral("PID1"),
                               QStringLiteral("PID1.PV")};
    const UsageCase cases[] = {
        {QStringList{QStringLiteral("--from"), QStringLiteral("2026-03-01T14:00")} + items, 2,
         "--from and --to are both needed"},
        {QStringList{QStringLiteral("--from"), QStringLiteral("yesterday"), QStringLiteral("--to"),
                     QStringLiteral("2026-03-01T15:00")} +
             items,
         2, "--from \"yesterday\" is not an ISO 8601"},
        {QStringList{QStringLiteral("--from"), QStringLiteral("2026-03-01T15:00"),
                     QStringLiteral("--to"), QStringLiteral("2026-03-01T14:00")} +
             items,
         2, "--to lies before --from"},
        // 02:30 on the last Sunday of March does not exist in Central Europe.
        {QStringList{QStringLiteral("--from"), QStringLiteral("2026-03-29T02:30"),
                     QStringLiteral("--to"), QStringLiteral("2026-03-29T04:00")} +
             items,
         2, "is not an ISO 8601"},
        {span + QStringList{QStringLiteral("QDSV"), QStringLiteral("PID1")}, 2,
         "SERVER, TOPIC and at least one ITEM are needed"},
        {span + QStringList{QStringLiteral("--colour"), QStringLiteral("red")} + items, 2,
         "unknown option --colour"},
        {span + items + QStringList{QStringLiteral("--output")}, 2, "--output needs a value"},
        {span + QStringList{QStringLiteral("--output"), QStringLiteral("/nonexistent/dir/x.csv")} +
             items,
         1, "cannot write /nonexistent/dir/x.csv"},
    };
    for (const UsageCase& c : cases) {
        const CommandResult result = exportCsv(withArchive(c.arguments));
        EXPECT_EQ(result.exitCode, c.exitCode) << c.arguments.join(u' ').toStdString();
        EXPECT_TRUE(result.err.contains(QLatin1String(c.message)))
            << c.arguments.join(u' ').toStdString() << "\n"
            << result.err.toStdString();
        EXPECT_TRUE(result.out.isEmpty());
        if (c.exitCode == 2) {
            EXPECT_TRUE(result.err.contains(QStringLiteral("Usage: orvant-dde export")));
        }
    }
}

TEST_F(ArchiveExport, MissingOrForeignArchiveEndsWithStatusOne)
{
    QFile foreign(m_dir.filePath(QStringLiteral("notes.txt")));
    ASSERT_TRUE(foreign.open(QIODevice::WriteOnly));
    foreign.write("not a database\n");
    foreign.close();
    const QStringList rest = {QStringLiteral("--from"), QStringLiteral("2026-03-01T14:00"),
                              QStringLiteral("--to"),   QStringLiteral("2026-03-01T15:00"),
                              QStringLiteral("QDSV"),   QStringLiteral("PID1"),
                              QStringLiteral("PID1.PV")};
    for (const QString& path :
         {m_dir.filePath(QStringLiteral("none.sqlite")), foreign.fileName()}) {
        const CommandResult result =
            exportCsv(QStringList{QStringLiteral("--archive"), path} + rest);
        EXPECT_EQ(result.exitCode, 1) << path.toStdString();
        EXPECT_TRUE(result.err.contains(QStringLiteral("cannot read the archive")))
            << result.err.toStdString();
        EXPECT_TRUE(result.out.isEmpty());
    }
    EXPECT_EQ(QFile(foreign.fileName()).size(), 15) << "a foreign file is left as it was";
}

// The line builder on its own: samples of several runs at one millisecond give one line.
TEST(ArchiveCsvLines, MergesColumnsByTime)
{
    const std::vector<std::vector<Sample>> columns = {
        {value(kT0, 1), value(kT0, 9), value(kT0 + 2000, 3)},
        {value(kT0 + 1000, 2)},
        {},
    };
    const QByteArray lines = orvant::recording::SampleCsvLines(columns);
    const QList<QByteArray> rows = lines.split('\n');
    ASSERT_EQ(rows.size(), 4);
    EXPECT_TRUE(rows[0].endsWith(",1,,")) << rows[0].constData();
    EXPECT_TRUE(rows[1].endsWith(",,2,")) << rows[1].constData();
    EXPECT_TRUE(rows[2].endsWith(",3,,")) << rows[2].constData();
}

// `orvant-dde record` says on standard error, as it starts, what it records, how often and
// into which archive: the one given, else the default under $XDG_DATA_HOME.
TEST(RecordStart, OneLineSaysWhatHowOftenAndWhere)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString given = dir.filePath(QStringLiteral("given.sqlite"));
    const QString data = dir.filePath(QStringLiteral("data"));
    const struct
    {
        QStringList options;
        QString line;
    } cases[] = {
        {{QStringLiteral("--interval"), QStringLiteral("250"), QStringLiteral("--archive"), given},
         QStringLiteral("orvant-dde: recording NOSRV|T A B.C every 250 ms into ") + given},
        {{},
         QStringLiteral("orvant-dde: recording NOSRV|T A B.C every 1000 ms into ") + data +
             QStringLiteral("/Orvant/recordings.sqlite")},
    };
    for (const auto& c : cases) {
        orvant::test::ChildProcess recorder;
        ASSERT_TRUE(recorder.start(
            QStringLiteral("orvant-dde"),
            QStringList{QStringLiteral("record")} + c.options +
                QStringList{QStringLiteral("NOSRV"), QStringLiteral("T"), QStringLiteral("A"),
                            QStringLiteral("B.C")},
            {QStringLiteral("XDG_DATA_HOME=") + data,
             QStringLiteral("XDG_CONFIG_HOME=") + dir.filePath(QStringLiteral("config"))}));
        QByteArray err;
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                err += recorder.readStderr();
                return err.contains('\n');
            },
            orvant::test::kWaitMs));
        recorder.signal(SIGTERM);
        ASSERT_TRUE(recorder.waitForExit());
        err += recorder.readStderr();
        EXPECT_EQ(QString::fromUtf8(err).section(QLatin1Char('\n'), 0, 0), c.line);
        EXPECT_EQ(recorder.exitCode(), 0);
    }
}

} // namespace
