// The window's archive: the ticks that feed the chart, with the export's tick times, on a
// real window linked to a real server, read back from the file.
#include "app/archive_recorder.h"
#include "app/main_window.h"
#include "app/widgets/status_panels.h"
#include "controls/chart/lumo_chart.h"
#include "core/string_table.h"
#include "recording/archive_reader.h"
#include "tests/app/window_fixture.h"
#include "tests/recording/archive_file.h"
#include "tests/recording/archive_faults.h"

#include <QAction>
#include <QDateTime>
#include <QFile>
#include <QTest>
#include <csignal>
#include <gtest/gtest.h>
#include <iterator>
#include <limits>

namespace orvant {
namespace {

using recording::ArchiveReader;
using recording::Sample;
using recording::SampleKind;
using recording::SeriesKey;

// Milliseconds. This is only the upper limit of each wait: qWaitFor returns as soon as its
// condition holds, so a large value slows down failing runs only.
constexpr int kWait = 10000;

// Each test starts with one window linked to two items, PID1.PV at 10 and PID1.SP at 5. The tests
// compare exact sample counts, so a tick that a test did not ask for would break them.
class ArchiveRecordingTest : public test::WindowFixture
{
protected:
    void SetUp() override
    {
        WindowFixture::SetUp();
        tickOnlyByHand();
        serve("Arc", {QStringLiteral("PID1.PV=10"), QStringLiteral("PID1.SP=5")});
        // The order of the items in this line sets their slots: PID1.PV becomes slot 1, the number
        // the waits below use.
        open(m_serverName + QStringLiteral(" PID1 PID1.PV PID1.SP"));
    }

    QString archiveFile() const { return m_dir.filePath(QStringLiteral("recordings.sqlite")); }

    // The server's change reaches the window through the event loop, so a tick right after set()
    // could still record the old value. The wait is on the text and not on the number, because a
    // text such as 1e300 arrives without changing the number. A timeout fails the test but leaves
    // only this helper; the caller goes on.
    void setAndWait(const QString& text)
    {
        m_server->set(QStringLiteral("PID1.PV"), text);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return m_window->acquisition().model().latestText(1) == text; }, kWait));
    }

    // Reads one item's samples over all times, oldest first. It goes through the window's
    // recorder, so archiveTo must have succeeded before the call.
    std::vector<Sample> readBack(const QString& item)
    {
        // Ticks the recorder has not written yet would be missing from the file, which the reader
        // opens on its own.
        m_window->archiveRecorder()->flush();
        ArchiveReader reader(archiveFile());
        EXPECT_TRUE(reader.isOpen()) << reader.errorText().toStdString();
        return reader.readSamples(SeriesKey{m_serverName, QStringLiteral("PID1"), item}, 0,
                                  std::numeric_limits<qint64>::max());
    }

    // The time of a tick the recording holds, 0 the newest.
    qint64 tickTimeMs(int back) const
    {
        // Ticks are indexed from the oldest, so with 9 in the window, back 0 is index 8 and back 3
        // is index 5. The caller keeps back below windowTicks().
        const recording::RecordingModel& model = m_window->acquisition().model();
        return model.windowTime(model.windowTicks() - 1 - back);
    }
};

TEST_F(ArchiveRecordingTest, TicksAreArchivedWithTheirValuesAndTheExportsTimes)
{
    // Without the first value from the server there would be nothing to archive as 10 in the first
    // step.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return m_window->state().slot(1).value == Value::fromDouble(10); }, kWait));
    tick(5); // past the warm-up, which reads the values on its own
    // Archiving starts after the five ticks above, so the file holds just the samples of the steps
    // below.
    m_window->archiveTo(archiveFile());
    ASSERT_NE(m_window->archiveRecorder(), nullptr);
    EXPECT_TRUE(m_reporter.messages.empty());
    EXPECT_TRUE(ui().statusBar->archiveText().contains(archiveFile()))
        << ui().statusBar->archiveText().toStdString();

    // The number as it was read, not the chart's single-precision copy of it; a number
    // beyond single precision is not taken, and the tick keeps the one before.
    struct Step
    {
        const char* text; // none: the server's first value
        double archived;
    };
    // Single precision ends near 3.4e38, so 1e300 is refused and its tick repeats 12.34. The
    // values are compared exactly: a copy through a float would come back as about 12.34000015 and
    // fail.
    const Step steps[] = {{nullptr, 10}, {"12.34", 12.34}, {"1e300", 12.34}, {"-3", -3}};
    for (const Step& step : steps) {
        if (step.text)
            setAndWait(QString::fromLatin1(step.text));
        tick();
    }

    const std::vector<Sample> pv = readBack(QStringLiteral("PID1.PV"));
    // Fatal on a mismatch, because the loop uses the sample's index to read steps.
    ASSERT_EQ(pv.size(), std::size(steps));
    for (std::size_t k = 0; k < pv.size(); ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(pv[k].kind, SampleKind::Value);
        EXPECT_EQ(pv[k].value, steps[k].archived);
        // With four samples, k = 0 is compared with the tick 3 back and k = 3 with the newest.
        // This holds only while no further tick has been made since the steps.
        EXPECT_EQ(pv[k].timeMs, tickTimeMs(static_cast<int>(pv.size() - 1 - k)));
    }
    // PID1.SP is not changed during the test, yet it has four samples: a sample is written per
    // tick, not per change.
    const std::vector<Sample> sp = readBack(QStringLiteral("PID1.SP"));
    ASSERT_EQ(sp.size(), std::size(steps)) << "every enabled slot, every tick";
    EXPECT_EQ(sp.back().value, 5);

    // Graphic, Stop stops the ticks, and so the archive.
    ui().menus.graphStopAction->trigger();
    // The count stays at four after these two ticks, and the one tick after the restart makes it
    // five, so ticks during a stop are not made up for later.
    tick(2);
    EXPECT_EQ(readBack(QStringLiteral("PID1.PV")).size(), std::size(steps));
    ui().menus.graphStartAction->trigger();
    tick();
    EXPECT_EQ(readBack(QStringLiteral("PID1.PV")).size(), std::size(steps) + 1);
}

TEST_F(ArchiveRecordingTest, ALostServerIsArchivedAsAnOutage)
{
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return m_window->state().slot(1).value == Value::fromDouble(10); }, kWait));
    m_window->archiveTo(archiveFile());
    ASSERT_NE(m_window->archiveRecorder(), nullptr);
    tick();
    m_server->kill();
    // The window must have noticed the loss before the next ticks, or they could still be archived
    // as ordinary values.
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_window->state().slot(1).serverLost; }, kWait));
    tick(2);

    for (const QString& item : {QStringLiteral("PID1.PV"), QStringLiteral("PID1.SP")}) {
        const std::vector<Sample> samples = readBack(item);
        // One tick before the loss and two after it. The wait above looks at slot 1 only, but
        // PID1.SP must show the outage too, since the loss concerns the server and not one item.
        ASSERT_EQ(samples.size(), 3U) << item.toStdString();
        EXPECT_EQ(samples[0].kind, SampleKind::Value);
        EXPECT_EQ(samples[1].kind, SampleKind::Outage);
        EXPECT_EQ(samples[2].kind, SampleKind::Outage);
    }
}

TEST_F(ArchiveRecordingTest, AFileThatIsNoArchiveGivesOneMessageAndTheWindowGoesOn)
{
    // The text must not be empty, as SQLite takes a file of zero length for a new database.
    const QByteArray text = "these are notes, not a database\n";
    {
        // The inner block closes the file, so the text is on disk before the window tries to open
        // it.
        QFile file(archiveFile());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }
    m_window->archiveTo(archiveFile());
    EXPECT_EQ(m_window->archiveRecorder(), nullptr);
    ASSERT_EQ(m_reporter.messages.size(), 1U);
    EXPECT_TRUE(m_reporter.messages[0].warning);
    EXPECT_TRUE(m_reporter.messages[0].text.contains(archiveFile()))
        << m_reporter.messages[0].text.toStdString();

    const int ticks = m_window->acquisition().model().windowTicks();
    tick(2);
    EXPECT_EQ(m_window->acquisition().model().windowTicks(), ticks + 2)
        << "the recording goes on without the archive";
    // Still one message: the ticks after the failed start do not repeat it.
    EXPECT_EQ(m_reporter.messages.size(), 1U);
    QFile file(archiveFile());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), text) << "the file is left as it was";
}

// The window and `orvant-dde record` on the same server archive the same text as the same
// sample: one reading of a value text, whichever program recorded it.
class TwoWritersTest : public test::WindowFixture
{
protected:
    // The text lists given to recordBoth and the rows of expected samples need this many entries,
    // as they are indexed by item number minus one.
    static constexpr int kItems = 6;

    void SetUp() override
    {
        WindowFixture::SetUp();
        tickOnlyByHand();
        QStringList items;
        for (int i = 1; i <= kItems; ++i)
            items << QStringLiteral("X%1=1").arg(i);
        serve("Two", items);
        QString line = m_serverName + QStringLiteral(" PID1");
        for (int i = 1; i <= kItems; ++i)
            line += QStringLiteral(" X%1").arg(i);
        open(line);
        // Archiving starts before the warm-up ticks here. Their extra samples do no harm, because
        // only the newest sample of each item is compared.
        m_window->archiveTo(m_dir.filePath(QStringLiteral("window.sqlite")));
        ASSERT_NE(m_window->archiveRecorder(), nullptr);
        tick(6); // past the warm-up, whose ticks read the labels themselves
        QStringList args = {QStringLiteral("record"),
                            QStringLiteral("--interval"),
                            QStringLiteral("100"),
                            QStringLiteral("--archive"),
                            recordFile(),
                            m_serverName,
                            QStringLiteral("PID1")};
        for (int i = 1; i <= kItems; ++i)
            args << QStringLiteral("X%1").arg(i);
        // The recorder runs as a process of its own with its own file and link. Its configuration
        // directory is the test's temporary one, so the user's settings stay out of the result.
        ASSERT_TRUE(m_recorder.start(QStringLiteral("orvant-dde"), args,
                                     {QStringLiteral("XDG_CONFIG_HOME=") + m_dir.path()}));
    }

    void TearDown() override
    {
        // The recorder is stopped and waited for before the base class takes down what it was
        // using.
        m_recorder.signal(SIGTERM);
        m_recorder.waitForExit();
        WindowFixture::TearDown();
    }

    QString recordFile() const { return m_dir.filePath(QStringLiteral("record.sqlite")); }

    // Sets the texts, lets both programs record them, and gives each program's newest
    // sample of every item.
    std::pair<std::vector<Sample>, std::vector<Sample>> recordBoth(const QStringList& texts)
    {
        for (int i = 1; i <= kItems; ++i)
            m_server->set(QStringLiteral("X%1").arg(i), texts[i - 1]);
        const recording::RecordingModel& model = m_window->acquisition().model();
        // The six changes are separate, so all must have arrived before the tick; otherwise it
        // would mix old and new texts.
        const bool arrived = QTest::qWaitFor(
            [&] {
                for (int i = 1; i <= kItems; ++i) {
                    if (model.latestText(i) != texts[i - 1])
                        return false;
                }
                return true;
            },
            kWait);
        EXPECT_TRUE(arrived) << texts.join(u'|').toStdString();
        const qint64 arrivedMs = QDateTime::currentMSecsSinceEpoch();
        tick();
        m_window->archiveRecorder()->flush();
        // The recorder got the same notifications; a few of its ticks later they are written.
        const bool recorded = QTest::qWaitFor(
            [&] {
                // At an interval of 100 ms, a sample 1500 ms past the arrival is some 15 recorder
                // ticks later. If the texts arrived at 10000, the newest sample must be later than
                // 11500.
                return test::queryArchive(recordFile(), QStringLiteral("SELECT max(t_ms) FROM "
                                                                       "samples"))
                           .value(0)
                           .toLongLong() > arrivedMs + 1500;
            },
            kWait);
        EXPECT_TRUE(recorded) << m_recorder.readStderr().toStdString();
        return {newest(m_dir.filePath(QStringLiteral("window.sqlite"))), newest(recordFile())};
    }

    std::vector<Sample> newest(const QString& file)
    {
        ArchiveReader reader(file);
        std::vector<Sample> samples;
        for (int i = 1; i <= kItems; ++i) {
            const auto all = reader.readSamples(
                {m_serverName, QStringLiteral("PID1"), QStringLiteral("X%1").arg(i)}, 0,
                std::numeric_limits<qint64>::max());
            // An item without samples gets a default one, so that index i - 1 still belongs to
            // item Xi.
            samples.push_back(all.empty() ? Sample{} : all.back());
        }
        return samples;
    }

    test::ChildProcess m_recorder;
};

TEST_F(TwoWritersTest, TheSameTextIsArchivedAsTheSameSample)
{
    // The second round's first, second and last texts cannot be read (beyond single
    // precision, "#" without digits, nine hexadecimal digits): both keep the last value.
    const QStringList rounds[] = {
        {"12,5", "#FF", "0x1F", "N/A", "0.1", "&H1F"},
        {"1e39", "#", "12abc", "", "-7,25", "#FFFFFFFFF"},
    };
    // The times are fillers and are not compared, since the two programs tick at different
    // moments. A comma counts as a decimal point, # and &H start hexadecimal digits, and other
    // texts are read as far as they are a number: 0x1F gives 0 and 12abc gives 12.
    const std::vector<Sample> expected[] = {
        {{0, SampleKind::Value, 12.5},
         {0, SampleKind::Value, 255},
         {0, SampleKind::Value, 0},
         {0, SampleKind::NoValue, 0},
         {0, SampleKind::Value, 0.1},
         {0, SampleKind::Value, 31}},
        {{0, SampleKind::Value, 12.5},
         {0, SampleKind::Value, 255},
         {0, SampleKind::Value, 12},
         {0, SampleKind::NoValue, 0},
         {0, SampleKind::Value, -7.25},
         {0, SampleKind::Value, 31}},
    };
    // The order of the rounds matters: 12.5, 255 and 31 in the second are left over from the
    // first, in the same window and the same recorder.
    for (std::size_t round = 0; round < std::size(rounds); ++round) {
        const auto [window, recorder] = recordBoth(rounds[round]);
        ASSERT_EQ(window.size(), std::size_t(kItems));
        ASSERT_EQ(recorder.size(), std::size_t(kItems));
        for (std::size_t i = 0; i < window.size(); ++i) {
            SCOPED_TRACE(rounds[round][qsizetype(i)].toStdString());
            EXPECT_EQ(recorder[i].kind, window[i].kind);
            EXPECT_EQ(recorder[i].value, window[i].value);
            EXPECT_EQ(window[i].kind, expected[round][i].kind);
            // The 0 in a NoValue row is a filler, so only the kind is checked against the table
            // there.
            if (expected[round][i].kind == SampleKind::Value) {
                EXPECT_EQ(window[i].value, expected[round][i].value);
            }
        }
    }
}

// Another program holds the file locked when the window opens it: the window says it
// waits, records meanwhile, and says in the status bar when archiving starts.
TEST_F(ArchiveRecordingTest, AFileLockedAtStartIsArchivedOnceFree)
{
    test::SqliteShell other;
    // The exclusive transaction keeps the window's connection out of the database until release()
    // below.
    ASSERT_TRUE(other.start(archiveFile(), QStringLiteral("BEGIN EXCLUSIVE;")))
        << other.errors().data();
    m_window->archiveTo(archiveFile());
    ASSERT_NE(m_window->archiveRecorder(), nullptr);
    ASSERT_EQ(m_reporter.messages.size(), 1U);
    // A locked file is reported as information, unlike the file that is no archive, and the
    // recorder exists already.
    EXPECT_FALSE(m_reporter.messages[0].warning);
    EXPECT_EQ(m_reporter.messages[0].text, ResText(320).arg(archiveFile()));
    tick(3);
    ASSERT_TRUE(other.release());
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return ui().statusBar->runPanelText() == ResText(321).arg(archiveFile()); }, kWait))
        << ui().statusBar->runPanelText().toStdString();
    tick(1);
    // Three ticks made under the lock and one after it: the recorder kept the early ones and wrote
    // them once the file was free.
    EXPECT_EQ(readBack(QStringLiteral("PID1.PV")).size(), 4U);
    EXPECT_EQ(m_reporter.messages.size(), 1U);
}

} // namespace
} // namespace orvant
