// File, Export data and File, Save picture on a real window linked to a real server.
#include "app/archive_recorder.h"
#include "app/history_view.h"
#include "app/main_window.h"
#include "app/widgets/status_panels.h"
#include "controls/chart/lumo_chart.h"
#include "core/csv_export.h"
#include "core/file_writing.h"
#include "core/string_table.h"
#include "dde/objects/link_hub.h"
#include "dde/widgets/linked_label.h"
#include "recording/archive.h"
#include "tests/app/serve_process.h"
#include "tests/app/window_fixture.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/recording_reporter.h"

#include <QAction>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QImage>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <cerrno>
#include <cstring>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace orvant {
namespace {

using test::ServeProcess;

// Upper bound in milliseconds for the waits below. qWaitFor returns as soon as its condition
// holds, so the full ten seconds pass just when a test is about to fail.
constexpr int kWait = 10000;

// Gives each test a window linked to its own server, with PID1.PV in slot 1 starting at 10 and B,2
// in slot 2 starting empty. A test changes a value with setAndWait, records rows with tickApart,
// then exports and compares the text. That order matters: a tick taken before the new value has
// arrived would record the old one.
class ExportCommandsTest : public test::WindowFixture
{
protected:
    void SetUp() override
    {
        WindowFixture::SetUp();
        // The tests expect exact row counts, such as 7 lines for 6 ticks, so a tick they did not
        // ask for would break them.
        tickOnlyByHand(50);
        // The comma in the name B,2 forces the CSV header to quote it, and the empty start value
        // gives that column cells without a number.
        serve("Exp", {QStringLiteral("PID1.PV=10"), QStringLiteral("B,2=")});
        open(m_serverName + QStringLiteral(" PID1 PID1.PV B,2"));
    }

    void TearDown() override
    {
        // A test that stopped early can leave its file dialog open. It is rejected before the base
        // class takes the fixture down.
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* dialog = qobject_cast<QFileDialog*>(w))
                dialog->reject();
        }
        WindowFixture::TearDown();
    }

    // The text sent and the value expected are separate because the window converts what it
    // receives: "1,5" has to arrive as 1.5. The wait runs the event loop until the slot holds the
    // converted value, so a tick after this call records the new one.
    void setAndWait(int slot, const QString& item, const QString& value, const Value& expected)
    {
        m_server->set(item, value);
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return m_window->state().slot(slot).value == expected; }, kWait))
            << item.toStdString() << "=" << value.toStdString();
    }

    void tickApart(int n)
    {
        for (int i = 0; i < n; ++i) {
            m_window->acquisition().onSampleTick();
            // Keeps two ticks out of the same millisecond. The exported times have millisecond
            // resolution, and the tests require each row to be later than the one before.
            QTest::qWait(5); // ticks a few milliseconds apart
        }
    }

    // Answers the next file dialog with `path`.
    void chooseFile(const QString& path)
    {
        // A modal dialog keeps the triggering call from returning, so the answer has to be queued
        // beforehand and runs inside the dialog's own event loop. Call this directly before the
        // trigger: if events are processed in between, the timer fires with no dialog to answer.
        QTimer::singleShot(0, [path] {
            auto* dialog = qApp->activeModalWidget()
                               ? qApp->activeModalWidget()->findChild<QFileDialog*>()
                               : nullptr;
            // findChild looks at descendants and not at the widget itself, so a file dialog that
            // is the modal widget needs this second look.
            if (!dialog)
                dialog = qobject_cast<QFileDialog*>(qApp->activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            dialog->selectFile(path);
            // accept() is protected in QFileDialog but public in QDialog. The call is virtual, so
            // the file dialog's own version still runs.
            static_cast<QDialog*>(dialog)->accept();
        });
    }

    QStringList readLines(const QString& path)
    {
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
        // Skipping empty parts drops the piece after the final line break, so the size is the
        // header plus the rows.
        return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
};

TEST_F(ExportCommandsTest, CsvOfAKnownRunReadsBack)
{
    const QDateTime begin = QDateTime::currentDateTime();
    tickApart(3); // B has no value yet: a gap
    // A decimal comma on the way in must become a point in the file, or the value would split into
    // two columns.
    setAndWait(1, QStringLiteral("PID1.PV"), QStringLiteral("1,5"), Value::fromDouble(1.5));
    setAndWait(2, QStringLiteral("B,2"), QStringLiteral("20"), Value::fromDouble(20));
    tickApart(2);
    // The hexadecimal text is expected as -1, which is FFFF read as a signed 16-bit number.
    setAndWait(2, QStringLiteral("B,2"), QStringLiteral("#FFFF"), Value::fromSingle(-1));
    tickApart(1);
    const QDateTime end = QDateTime::currentDateTime();

    const QString path = m_dir.filePath(QStringLiteral("run.csv"));
    chooseFile(path);
    m_window->exports().exportAction()->trigger();
    ASSERT_TRUE(m_reporter.messages.empty()) << m_reporter.messages.front().text.toStdString();

    const QStringList lines = readLines(path);
    // The header and 3 + 2 + 1 ticks.
    ASSERT_EQ(lines.size(), 7) << lines.join('\n').toStdString();
    EXPECT_EQ(lines[0], QStringLiteral("time,PID1.PV,\"B,2\""));
    const QStringList values = {"10,", "10,", "10,", "1.5,20", "1.5,20", "1.5,-1"};
    // One millisecond early, because the first tick may fall in the same millisecond as begin and
    // the comparison in the loop is strict.
    QDateTime previous = begin.addMSecs(-1);
    for (int row = 1; row < lines.size(); ++row) {
        const QString& line = lines[row];
        const qsizetype comma = line.indexOf(QLatin1Char(','));
        const QDateTime time = QDateTime::fromString(line.left(comma), Qt::ISODateWithMs);
        ASSERT_TRUE(time.isValid()) << line.toStdString();
        EXPECT_GT(time, previous) << "oldest first: " << line.toStdString();
        EXPECT_LE(time, end.addMSecs(1));
        previous = time;
        // Everything after the first comma is compared in one piece, so "10," also checks that the
        // empty cell of B,2 is there.
        EXPECT_EQ(line.mid(comma + 1), values[row - 1]) << row;
    }
}

// Fewer points hide the older samples; more points bring them back behind the newer ones.
TEST_F(ExportCommandsTest, RowsKeepTheirValuesAndTimeOrderAcrossAPointCountChange)
{
    LumoChart& chart = *m_window->ui().chart;
    tickApart(3);
    // Both 20 and 50 points have room for all six ticks of this test, so no row may be lost in
    // either change.
    chart.setPointCount(20);
    setAndWait(1, QStringLiteral("PID1.PV"), QStringLiteral("1,5"), Value::fromDouble(1.5));
    tickApart(2);
    chart.setPointCount(50);
    tickApart(1);
    const QStringList lines =
        QString::fromUtf8(m_window->exports().csvText()).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 7) << lines.join('\n').toStdString();
    const QStringList values = {"10,", "10,", "10,", "1.5,", "1.5,", "1.5,"};
    // Invalid until the first row has been read, which has nothing before it to compare with.
    QDateTime previous;
    for (int row = 1; row < lines.size(); ++row) {
        const qsizetype comma = lines[row].indexOf(QLatin1Char(','));
        const QDateTime time = QDateTime::fromString(lines[row].left(comma), Qt::ISODateWithMs);
        EXPECT_TRUE(!previous.isValid() || time > previous) << lines[row].toStdString();
        previous = time;
        EXPECT_EQ(lines[row].mid(comma + 1), values[row - 1]) << row;
    }
}

// A new point count (Options, Graph) draws every sample at its own tick: the newest at
// the right end, no gap after the older ones, in both directions.
TEST_F(ExportCommandsTest, PointCountChangeKeepsEachSampleAtItsTick)
{
    LumoChart& chart = *m_window->ui().chart;
    chart.setPointCount(20);
    tickApart(5); // PID1.PV is 10
    setAndWait(1, QStringLiteral("PID1.PV"), QStringLiteral("1,5"), Value::fromDouble(1.5));
    tickApart(5);

    // The count first grows to 100 and 400, then shrinks to 20 and to 10, which is exactly the
    // number of ticks recorded.
    for (const int points : {100, 400, 20, 10}) {
        SCOPED_TRACE(points);
        m_window->displayOptions().setPointCount(points);
        chart.setPointCount(points);
        const int shown = std::min(points, 10);
        for (int back = 0; back < shown; ++back) {
            // Position `points` is the newest sample. With 100 points, positions 100 to 96 hold
            // 1.5 and positions 95 to 91 hold 10.
            const Value expected = Value::fromDouble(back < 5 ? 1.5 : 10);
            EXPECT_EQ(chart.sample(1, points - back), expected) << "position " << points - back;
        }
        // With 10 points the ten samples fill the chart and there is no position before the first.
        // With 20 points, position 10 must be a gap.
        if (points > 10) {
            EXPECT_TRUE(chart.sample(1, points - 10).isMarker()) << "nothing before the first tick";
        }
    }
}

// A text with no number at all is no value: a gap in the chart and the export, not 0;
// the label still shows what the server sent. A number followed by text keeps its number.
TEST_F(ExportCommandsTest, TextWithoutANumberIsAGapNotZero)
{
    struct Case
    {
        QString text;
        Value expected;
        QString exported;
    };
    // The second text contains 12.5 but does not begin with a number, so it counts as a gap. The
    // third begins with one and keeps it.
    const Case cases[] = {
        {QStringLiteral("N/A"), Value::marker(), QString()},
        {QStringLiteral(R"({"pv":12.5})"), Value::marker(), QString()},
        {QStringLiteral("12abc"), Value::fromDouble(12), QStringLiteral("12")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        // Leaves one row per case, so the export has exactly two lines.
        m_window->acquisition().clearRecording();
        // Goes back to a number between the cases. Two texts in a row both give a marker, and the
        // wait for the second would then end at once, before its text had arrived.
        setAndWait(1, QStringLiteral("PID1.PV"), QStringLiteral("7"), Value::fromDouble(7));
        setAndWait(1, QStringLiteral("PID1.PV"), c.text, c.expected);
        EXPECT_EQ(ui().valueLabels.at(1)->text(), c.text);
        tickApart(1);
        // The position equal to the point count is the right end, where the tick just made is
        // drawn.
        EXPECT_EQ(ui().chart->sample(1, ui().chart->pointCount()), c.expected);
        const QStringList lines =
            QString::fromUtf8(m_window->exports().csvText()).split('\n', Qt::SkipEmptyParts);
        ASSERT_EQ(lines.size(), 2);
        // Field 1 is the PID1.PV column. A gap leaves it empty, which compares equal to the null
        // QString of the case.
        EXPECT_EQ(lines[1].section(QLatin1Char(','), 1, 1), c.exported);
    }
}

TEST_F(ExportCommandsTest, ClearingTheChartStartsTheExportAfresh)
{
    tickApart(4);
    m_window->acquisition().clearRecording();
    tickApart(2);
    const QStringList lines =
        QString::fromUtf8(m_window->exports().csvText()).split('\n', Qt::SkipEmptyParts);
    // The header and the two ticks after the clearing; the four before it are gone.
    EXPECT_EQ(lines.size(), 3) << lines.join('\n').toStdString();
}

TEST_F(ExportCommandsTest, FailedWriteIsReportedAndNothingIsClobbered)
{
    tickApart(2);
    const QString path = m_dir.filePath(QStringLiteral("run.csv"));
    QString error;
    // Puts a file with known content in the way, so that the end of the test can tell whether the
    // failed export touched it.
    ASSERT_TRUE(WriteWholeFile(path, "earlier\n", &error));
    {
        // The disk fills up half-way through the new file.
        const test::FileSizeLimit limit(16);
        // The header row alone is 18 characters long, more than the limit of 16, so the write
        // cannot finish. The limit ends with this block, before the checks read files again.
        m_window->exports().exportDataTo(path);
    }
    ASSERT_EQ(m_reporter.messages.size(), 1u);
    EXPECT_TRUE(m_reporter.messages[0].warning);
    EXPECT_EQ(m_reporter.messages[0].title, ResText(167));
    EXPECT_TRUE(
        m_reporter.messages[0].text.startsWith(ResText(212) + path + QStringLiteral("\r\n")))
        << m_reporter.messages[0].text.toStdString();
    // The 2 stands for the "\r\n" after the path; a longer text means that a reason follows it.
    EXPECT_GT(m_reporter.messages[0].text.size(), (ResText(212) + path).size() + 2) << "says why";
    EXPECT_EQ(readLines(path), QStringList{QStringLiteral("earlier")});

    const QString missing = m_dir.filePath(QStringLiteral("no/such/folder/run.csv"));
    // writeCsv hands the failure back through its result and `error`. The missing folders are not
    // created for the sake of the file.
    EXPECT_FALSE(m_window->exports().writeCsv(missing, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(QFile::exists(missing));
}

// Like "Settings saved", a written export is said in the status bar for a few seconds: the
// rows under the header and the file's name. A failed one says nothing there.
TEST_F(ExportCommandsTest, StatusBarSaysHowManyRowsWentToWhichFile)
{
    StatusPanels& status = *ui().statusBar;
    tickApart(1);
    {
        const test::FileSizeLimit limit(16);
        m_window->exports().exportDataTo(m_dir.filePath(QStringLiteral("full.csv")));
    }
    ASSERT_EQ(m_reporter.messages.size(), 1u);
    EXPECT_FALSE(status.runPanelText().contains(QStringLiteral("full.csv")));

    m_window->exports().exportDataTo(m_dir.filePath(QStringLiteral("one.csv")));
    // One row takes the singular. The later export says 3 rows, not 2, because it writes the whole
    // recording again and not just what is new.
    EXPECT_EQ(status.runPanelText(), QStringLiteral("Exported 1 row to one.csv"));
    tickApart(2);
    chooseFile(m_dir.filePath(QStringLiteral("three.csv")));
    m_window->exports().exportAction()->trigger();
    EXPECT_EQ(status.runPanelText(), QStringLiteral("Exported 3 rows to three.csv"));
    EXPECT_EQ(readLines(m_dir.filePath(QStringLiteral("three.csv"))).size(), 1 + 3);
}

// A pipe or a device is written in place, never replaced by a file; a pipe nobody reads
// costs one link time-out, with the window painting and recording meanwhile.
TEST_F(ExportCommandsTest, PipesAndDevicesAreWrittenInPlace)
{
    tickApart(2);
    m_window->exports().exportDataTo(QStringLiteral("/dev/null"));
    m_window->exports().savePictureTo(QStringLiteral("/dev/null"));
    EXPECT_TRUE(m_reporter.messages.empty());
    // Writing a temporary file and renaming it over the target would have turned the device into a
    // regular file.
    EXPECT_FALSE(QFileInfo(QStringLiteral("/dev/null")).isFile());

    // On Linux, each write to /dev/full fails with ENOSPC, so the exact reason in the message is
    // known in advance.
    m_window->exports().savePictureTo(QStringLiteral("/dev/full"));
    ASSERT_EQ(m_reporter.messages.size(), 1u);
    EXPECT_EQ(m_reporter.messages[0].text, ResText(212) + QStringLiteral("/dev/full\r\n") +
                                               QString::fromLocal8Bit(std::strerror(ENOSPC)));

    const QString fifo = m_dir.filePath(QStringLiteral("pipe.csv"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // Shortens the time-out that the export waits for a reader, so the test takes about half a
    // second here.
    m_hub.setTimeoutMs(500);
    int ticks = 0;
    QTimer ticker;
    // The counter moves only while events are processed. A 500 ms wait has room for about 50 of
    // these timeouts; asking for 10 allows for a slow machine.
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(10);
    QElapsedTimer clock;
    clock.start();
    m_window->exports().exportDataTo(fifo);
    // The lower bound shows that the export waited out the time-out, the upper one that it then
    // gave up.
    EXPECT_GE(clock.elapsed(), 500);
    EXPECT_LT(clock.elapsed(), 5000);
    EXPECT_GE(ticks, 10) << "the event loop ran while the export waited";
    ASSERT_EQ(m_reporter.messages.size(), 2u);
    EXPECT_EQ(m_reporter.messages[1].text,
              ResText(212) + fifo + QStringLiteral("\r\n") + ResText(218));
    EXPECT_FALSE(QFileInfo(fifo).isFile()) << "the pipe stays a pipe";
}

TEST_F(ExportCommandsTest, PictureIsTheChartAtItsScreenSize)
{
    tickApart(3);
    const QString path = m_dir.filePath(QStringLiteral("chart.png"));
    chooseFile(path);
    m_window->exports().pictureAction()->trigger();
    ASSERT_TRUE(m_reporter.messages.empty());
    const QImage image(path);
    ASSERT_FALSE(image.isNull());
    const QWidget& chart = *m_window->ui().chart;
    // The widget's size is in logical pixels and the image's in device pixels: a 600 x 300 chart
    // at a ratio of 2 gives a 1200 x 600 picture.
    EXPECT_EQ(image.size(), chart.size() * chart.devicePixelRatioF());
}

TEST_F(ExportCommandsTest, CommandsSitInTheFileMenuAboveExit)
{
    const QList<QAction*> actions = m_window->ui().menus.fileMenu->actions();
    const qsizetype exportAt = actions.indexOf(m_window->exports().exportAction());
    const qsizetype pictureAt = actions.indexOf(m_window->exports().pictureAction());
    const qsizetype exitAt = actions.indexOf(m_window->ui().menus.exitAction);
    // indexOf gives -1 for an action that is not in the menu. With this check first, the two
    // comparisons after it also prove that the other actions are present.
    EXPECT_GE(exportAt, 0);
    EXPECT_LT(exportAt, pictureAt);
    EXPECT_LT(pictureAt, exitAt);
    EXPECT_EQ(m_window->exports().exportAction()->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_E));
    EXPECT_EQ(m_window->exports().exportAction()->text(), ResText(210));
}

// Headless logging: orvant-graphic --export FILE.csv writes when the snapshot is taken.
TEST(ExportProgram, ExportBesideTheSnapshotAndAFailedOne)
{
    QTemporaryDir dir;
    // XDG_CONFIG_HOME points the program at this folder below, so it reads these settings and not
    // those of the user running the tests.
    QSettings ini(dir.filePath(QStringLiteral("Orvant/GraphicTool.ini")), QSettings::IniFormat);
    ini.setValue(QStringLiteral("Graph/Interval"), QStringLiteral(" 200"));
    // The settings must be on disk before the other process starts, since it reads the file and
    // not this object.
    ini.sync();
    const QString server = test::uniqueServerName("EXPP");
    ServeProcess srv(server, QStringLiteral("PID1"), {QStringLiteral("A=5")});
    ASSERT_TRUE(srv.start());
    const QStringList environment = {QStringLiteral("QT_QPA_PLATFORM=offscreen"),
                                     QStringLiteral("XDG_CONFIG_HOME=") + dir.path(),
                                     QStringLiteral("XDG_DATA_HOME=") + dir.path()};
    const QString csv = dir.filePath(QStringLiteral("log.csv"));
    const QString png = dir.filePath(QStringLiteral("shot.png"));
    test::CommandResult r =
        test::runProgram(QStringLiteral("orvant-graphic"),
                         {QStringLiteral("--export"), csv, QStringLiteral("--snapshot"), png,
                          QStringLiteral("--after"), QStringLiteral("2"), server,
                          QStringLiteral("PID1"), QStringLiteral("A")},
                         environment);
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_FALSE(QImage(png).isNull());
    QFile file(csv);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
    // The header and at least two rows. The exact number depends on how long the program takes to
    // start and link.
    ASSERT_GE(lines.size(), 3) << "a few ticks in two seconds";
    EXPECT_EQ(lines[0], QStringLiteral("time,A"));
    // The last row is checked because the first ticks may come before the server's value has
    // arrived.
    EXPECT_TRUE(lines.last().endsWith(QStringLiteral(",5"))) << lines.last().toStdString();

    r = test::runProgram(QStringLiteral("orvant-graphic"),
                         {QStringLiteral("--export"), dir.filePath(QStringLiteral("no/dir/x.csv")),
                          QStringLiteral("--after"), QStringLiteral("0.2")},
                         environment);
    // A file that cannot be written ends the program with 1, a wrong command line with 2, as the
    // next run shows.
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("cannot write"))) << r.err.toStdString();
    r = test::runProgram(QStringLiteral("orvant-graphic"), {QStringLiteral("--export")},
                         environment);
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_TRUE(r.err.contains(QStringLiteral("--export needs a file name")))
        << r.err.toStdString();
}

// A paused span of the past: a run recorded earlier by another program, far more ticks
// than the chart has pixels, exported from the archive while the window keeps ticking.
class PausedExportTest : public ExportCommandsTest
{
protected:
    static constexpr int kArchived = 200000; // 5.5 hours at 100 ms
    static constexpr qint64 kStepMs = 100;

    // Rises in quarters from -100 at i = 0 to 149.75 at i = 999, then starts again. Quarters are
    // exact in binary, so the values read back can be compared with == and no tolerance.
    static double archivedValue(int i) { return (i % 1000) * 0.25 - 100.0; }

    QString archiveFile() const { return m_dir.filePath(QStringLiteral("recordings.sqlite")); }

    void SetUp() override
    {
        ExportCommandsTest::SetUp();
        // The run lasts 20000 seconds and ends about ten minutes before now, so no archived tick
        // can coincide with one the window makes during the test.
        m_firstMs = QDateTime::currentMSecsSinceEpoch() - kArchived * kStepMs - 600000;
        recording::Archive archive;
        ASSERT_TRUE(archive.open(archiveFile()));
        // Names the same server, topic and item as the window's slot 1, which is how the archived
        // run becomes that slot's past. Nothing is archived for B,2.
        const recording::SeriesKey key{m_serverName, QStringLiteral("PID1"),
                                       QStringLiteral("PID1.PV")};
        for (int i = 0; i < kArchived; ++i) {
            const qint64 t = m_firstMs + i * kStepMs;
            archive.append(t, {{key, {t, recording::SampleKind::Value, archivedValue(i)}}});
            if (i % 5000 == 4999)
                archive.flush(); // faster than real time: the queue would drop the oldest
        }
        // With 200000 ticks the loop has just flushed for the 40th time. This call matters for a
        // count that 5000 does not divide, whose last ticks would still be queued.
        archive.flush();
    }

    // Pauses on the whole archive, read on the reader thread.
    void zoomToFit()
    {
        m_window->archiveTo(archiveFile());
        ASSERT_NE(m_window->archiveRecorder(), nullptr);
        // Two live ticks, flushed to the file by the next line, so the archive holds the window's
        // own samples as well as the earlier run.
        tickApart(2);
        m_window->archiveRecorder()->flush();
        m_window->history().zoomToFit();
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                // The frame may be null at first, and one may arrive that does not yet reach back
                // to the first archived tick, so both are checked on each pass.
                const HistoryFrame* frame = ui().chart->historyFrame();
                return frame && frame->fromMs <= m_firstMs;
            },
            kWait));
    }

    // Time of archived tick 0; tick i lies at m_firstMs + i * 100.
    qint64 m_firstMs = 0;
};

TEST_F(PausedExportTest, EveryArchivedSampleIsWrittenWhileTheWindowTicks)
{
    zoomToFit();
    ExportCommands& exports = m_window->exports();
    const std::size_t before = m_window->acquisition().model().history(1).size();
    QTimer ticker; // the acquisition's ticks, 10 ms apart
    QObject::connect(&ticker, &QTimer::timeout, [&] { m_window->acquisition().onSampleTick(); });
    ticker.start(10);

    const QString path = m_dir.filePath(QStringLiteral("past.csv"));
    const QString second = m_dir.filePath(QStringLiteral("second.csv"));
    // Returns while the export is still running, unlike the export of a chart that is not paused,
    // whose file the other tests read straight after the call.
    exports.exportDataTo(path);
    EXPECT_TRUE(exports.isExporting());
    EXPECT_FALSE(exports.exportAction()->isEnabled()) << "one export at a time";
    // Ignored without a message: the reporter must still be empty at the end, and this file must
    // not exist.
    exports.exportDataTo(second);
    EXPECT_FALSE(QFile::exists(path)) << "the window did not wait for the export";
    std::size_t during = 0;
    // The size is taken at the moment the export finishes. Read after the wait below, it could
    // include ticks that came later.
    QObject::connect(&exports, &ExportCommands::spanExportFinished,
                     [&] { during = m_window->acquisition().model().history(1).size(); });
    // Longer than kWait, because some 200000 rows are read and written while the ticks go on.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !exports.isExporting(); }, 60000));
    ticker.stop();
    EXPECT_TRUE(exports.exportAction()->isEnabled());
    ASSERT_TRUE(m_reporter.messages.empty()) << m_reporter.messages.front().text.toStdString();
    EXPECT_GE(during, before + 3) << "ticks kept arriving while the export ran";
    EXPECT_FALSE(QFile::exists(second)) << "a second export while one runs is not started";

    const QStringList lines = readLines(path);
    // The count goes through QLocale, which may put separators between the thousands. It is taken
    // from the file because live ticks can add rows beyond the archived ones.
    EXPECT_EQ(
        ui().statusBar->runPanelText(),
        QStringLiteral("Exported %1 rows to past.csv").arg(QLocale().toString(lines.size() - 1)));
    ASSERT_GE(lines.size(), 1 + kArchived);
    EXPECT_EQ(lines[0], QStringLiteral("time,PID1.PV,\"B,2\""));
    // Row i + 1 must be archived tick i, with its own time and value. Samples thinned out to the
    // width of the chart would fail at the first one skipped.
    for (int i = 0; i < kArchived; ++i) {
        const QStringList fields = lines[1 + i].split(QLatin1Char(','));
        // A plain split is enough for the rows, since just the header has a quoted comma. The
        // ASSERTs stop at the first wrong row instead of reporting thousands.
        ASSERT_EQ(fields.size(), 3) << lines[1 + i].toStdString();
        const QDateTime time = QDateTime::fromString(fields[0], Qt::ISODateWithMs);
        ASSERT_EQ(time.toMSecsSinceEpoch(), m_firstMs + i * kStepMs) << i;
        ASSERT_EQ(fields[1].toDouble(), archivedValue(i)) << i;
    }
}

TEST_F(PausedExportTest, SpanOfMoreRowsThanAllowedIsRefusedAndNoFileWritten)
{
    zoomToFit();
    // Far below the 200000 archived ticks, so the span is certain to exceed it.
    m_window->exports().setMaxSpanRows(1000);
    const QString path = m_dir.filePath(QStringLiteral("past.csv"));
    m_window->exports().exportDataTo(path);
    // The refusal is not there when exportDataTo returns; the message can be checked once the
    // export has ended.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m_window->exports().isExporting(); }, kWait));
    ASSERT_EQ(m_reporter.messages.size(), 1u);
    EXPECT_EQ(m_reporter.messages[0].text, ResText(212) + path + QStringLiteral("\r\n") +
                                               ResText(252).arg(QLocale().toString(1000)));
    // The refusal leaves no file behind, not even one with the rows up to the limit.
    EXPECT_FALSE(QFile::exists(path));
}

} // namespace
} // namespace orvant
