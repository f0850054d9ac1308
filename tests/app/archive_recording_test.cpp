// The window's archive: the ticks that feed the chart, with the export's tick times, on a
// real window linked to a real server, read back from the file.
#include "app/archive_recorder.h"
#include "app/main_window.h"
#include "app/widgets/status_panels.h"
#include "controls/chart/lumo_chart.h"
#include "core/string_table.h"
#include "recording/archive_reader.h"
#include "tests/app/window_fixture.h"
#include "tests/recording/archive_faults.h"

#include <QAction>
#include <QFile>
#include <QTest>
#include <gtest/gtest.h>
#include <limits>

namespace orvant {
namespace {

using recording::ArchiveReader;
using recording::Sample;
using recording::SampleKind;
using recording::SeriesKey;

constexpr int kWait = 10000;

class ArchiveRecordingTest : public test::WindowFixture
{
protected:
    void SetUp() override
    {
        WindowFixture::SetUp();
        tickOnlyByHand();
        serve("Arc", {QStringLiteral("PID1.PV=10"), QStringLiteral("PID1.SP=5")});
        open(m_serverName + QStringLiteral(" PID1 PID1.PV PID1.SP"));
    }

    QString archiveFile() const { return m_dir.filePath(QStringLiteral("recordings.sqlite")); }

    void setAndWait(const QString& item, const QString& value, double expected)
    {
        m_server->set(item, value);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return m_window->state().slot(1).value == Value::fromDouble(expected); }, kWait));
    }

    std::vector<Sample> readBack(const QString& item)
    {
        m_window->archiveRecorder()->flush();
        ArchiveReader reader(archiveFile());
        EXPECT_TRUE(reader.isOpen()) << reader.errorText().toStdString();
        return reader.readSamples(SeriesKey{m_serverName, QStringLiteral("PID1"), item}, 0,
                                  std::numeric_limits<qint64>::max());
    }

    // The time of a tick the recording holds, 0 the newest.
    qint64 tickTimeMs(int back) const
    {
        const recording::RecordingModel& model = m_window->acquisition().model();
        return model.windowTime(model.windowTicks() - 1 - back);
    }
};

TEST_F(ArchiveRecordingTest, TicksAreArchivedWithTheirValuesAndTheExportsTimes)
{
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return m_window->state().slot(1).value == Value::fromDouble(10); }, kWait));
    m_window->archiveTo(archiveFile());
    ASSERT_NE(m_window->archiveRecorder(), nullptr);
    EXPECT_TRUE(m_reporter.messages.empty());
    EXPECT_TRUE(ui().statusBar->archiveText().contains(archiveFile()))
        << ui().statusBar->archiveText().toStdString();

    const double values[] = {10, 12.5, -3};
    tick();
    setAndWait(QStringLiteral("PID1.PV"), QStringLiteral("12.5"), 12.5);
    tick();
    setAndWait(QStringLiteral("PID1.PV"), QStringLiteral("-3"), -3);
    tick();

    const std::vector<Sample> pv = readBack(QStringLiteral("PID1.PV"));
    ASSERT_EQ(pv.size(), 3U);
    for (std::size_t k = 0; k < pv.size(); ++k) {
        EXPECT_EQ(pv[k].kind, SampleKind::Value) << k;
        EXPECT_DOUBLE_EQ(pv[k].value, values[k]) << k;
        EXPECT_EQ(pv[k].timeMs, tickTimeMs(2 - static_cast<int>(k))) << k;
    }
    const std::vector<Sample> sp = readBack(QStringLiteral("PID1.SP"));
    ASSERT_EQ(sp.size(), 3U) << "every enabled slot, every tick";
    EXPECT_DOUBLE_EQ(sp[2].value, 5);

    // Graphic, Stop stops the ticks, and so the archive.
    ui().menus.graphStopAction->trigger();
    tick(2);
    EXPECT_EQ(readBack(QStringLiteral("PID1.PV")).size(), 3U);
    ui().menus.graphStartAction->trigger();
    tick();
    EXPECT_EQ(readBack(QStringLiteral("PID1.PV")).size(), 4U);
}

TEST_F(ArchiveRecordingTest, ALostServerIsArchivedAsAnOutage)
{
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return m_window->state().slot(1).value == Value::fromDouble(10); }, kWait));
    m_window->archiveTo(archiveFile());
    ASSERT_NE(m_window->archiveRecorder(), nullptr);
    tick();
    m_server->kill();
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_window->state().slot(1).serverLost; }, kWait));
    tick(2);

    for (const QString& item : {QStringLiteral("PID1.PV"), QStringLiteral("PID1.SP")}) {
        const std::vector<Sample> samples = readBack(item);
        ASSERT_EQ(samples.size(), 3U) << item.toStdString();
        EXPECT_EQ(samples[0].kind, SampleKind::Value);
        EXPECT_EQ(samples[1].kind, SampleKind::Outage);
        EXPECT_EQ(samples[2].kind, SampleKind::Outage);
    }
}

TEST_F(ArchiveRecordingTest, AFileThatIsNoArchiveGivesOneMessageAndTheWindowGoesOn)
{
    const QByteArray text = "these are notes, not a database\n";
    {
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
    EXPECT_EQ(m_reporter.messages.size(), 1U);
    QFile file(archiveFile());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), text) << "the file is left as it was";
}

// Another program holds the file locked when the window opens it: the window says it
// waits, records meanwhile, and says in the status bar when archiving starts.
TEST_F(ArchiveRecordingTest, AFileLockedAtStartIsArchivedOnceFree)
{
    test::SqliteShell other;
    ASSERT_TRUE(other.start(archiveFile(), QStringLiteral("BEGIN EXCLUSIVE;")))
        << other.errors().data();
    m_window->archiveTo(archiveFile());
    ASSERT_NE(m_window->archiveRecorder(), nullptr);
    ASSERT_EQ(m_reporter.messages.size(), 1U);
    EXPECT_FALSE(m_reporter.messages[0].warning);
    EXPECT_EQ(m_reporter.messages[0].text, ResText(320).arg(archiveFile()));
    tick(3);
    ASSERT_TRUE(other.release());
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return ui().statusBar->runPanelText() == ResText(321).arg(archiveFile()); }, kWait))
        << ui().statusBar->runPanelText().toStdString();
    tick(1);
    EXPECT_EQ(readBack(QStringLiteral("PID1.PV")).size(), 4U);
    EXPECT_EQ(m_reporter.messages.size(), 1U);
}

} // namespace
} // namespace orvant
