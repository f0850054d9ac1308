// Files written whole or not at all, and pipes and devices written in place.
#include "core/file_writing.h"
#include "core/string_table.h"
#include "tests/support/file_size_limit.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orvant {
namespace {

mode_t fileType(const QString& path)
{
    struct stat info = {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return 0;
    return info.st_mode & S_IFMT;
}

// A FIFO in a folder of its own, and the read end a test opens on it.
class FifoTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        LoadStringTable(QStringLiteral("en"));
        ASSERT_TRUE(m_dir.isValid());
        ASSERT_EQ(::mkfifo(QFile::encodeName(fifo()).constData(), 0600), 0);
    }
    void TearDown() override { closeReader(); }

    QString fifo() const { return m_dir.filePath(QStringLiteral("pipe")); }

    void openReader()
    {
        m_reader = ::open(QFile::encodeName(fifo()).constData(), O_RDONLY | O_NONBLOCK);
        ASSERT_GE(m_reader, 0) << std::strerror(errno);
    }
    void closeReader()
    {
        if (m_reader >= 0)
            ::close(m_reader);
        m_reader = -1;
    }
    QByteArray readAvailable() const
    {
        QByteArray all;
        char chunk[4096];
        for (ssize_t n; (n = ::read(m_reader, chunk, sizeof chunk)) > 0;)
            all.append(chunk, n);
        return all;
    }

    QTemporaryDir m_dir;
    int m_reader = -1;
};

TEST(WriteWholeFile, FailedWriteLeavesTheEarlierFileAndSaysWhy)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("run.csv");
    QString error;
    ASSERT_TRUE(WriteWholeFile(path, "time,A\nold\n", &error)) << error.toStdString();
    // Larger than the file's write buffer, and smaller: the latter fails only at the end.
    for (const qsizetype size : {64 * 1024, 60}) {
        {
            const test::FileSizeLimit limit(16);
            EXPECT_FALSE(WriteWholeFile(path, QByteArray(size, 'x'), &error)) << size;
        }
        EXPECT_FALSE(error.isEmpty()) << size;
        EXPECT_EQ(error, QString::fromLocal8Bit(std::strerror(EFBIG))) << size;
        error.clear();
    }
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("time,A\nold\n"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"run.csv"}) << "no leftovers";

    EXPECT_FALSE(WriteWholeFile(dir.filePath("missing/run.csv"), "x", &error));
    EXPECT_FALSE(error.isEmpty());
    ASSERT_TRUE(WriteWholeFile(path, "new\n", &error));
    file.close();
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("new\n"));
}

// Renaming a temporary file over a device would, as root, turn /dev/null into a plain file.
TEST(WriteWholeFile, DevicesAreWrittenInPlace)
{
    QString error;
    EXPECT_TRUE(WriteWholeFile(QStringLiteral("/dev/null"), "time,A\n", &error))
        << error.toStdString();
    EXPECT_EQ(fileType(QStringLiteral("/dev/null")), S_IFCHR);

    // The reason comes from the system, not from a file class that lost it.
    EXPECT_FALSE(WriteWholeFile(QStringLiteral("/dev/full"), QByteArray(100, 'x'), &error));
    EXPECT_EQ(error, QString::fromLocal8Bit(std::strerror(ENOSPC)));
    EXPECT_NE(error, QStringLiteral("Unknown error"));

    QTemporaryDir dir;
    EXPECT_FALSE(WriteWholeFile(dir.path(), "x", &error)) << "a folder is not written";
    EXPECT_EQ(error, QString::fromLocal8Bit(std::strerror(EISDIR)));
    EXPECT_TRUE(QFileInfo(dir.path()).isDir());
}

TEST_F(FifoTest, WithAReaderTheDataGoesThroughThePipe)
{
    openReader();
    QString error;
    ASSERT_TRUE(WriteWholeFile(fifo(), "time,A\n1,2\n", &error)) << error.toStdString();
    EXPECT_EQ(readAvailable(), QByteArray("time,A\n1,2\n"));
    EXPECT_EQ(fileType(fifo()), S_IFIFO) << "the pipe stays a pipe";
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::System | QDir::Files), QStringList{"pipe"});
}

// Nobody reads: the write gives up after the wait, and the event loop ran meanwhile, so
// the window repaints and the recording goes on; a reader that comes in time is served.
TEST_F(FifoTest, WithoutAReaderItGivesUpAfterTheWaitWithoutBlocking)
{
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(10);
    QElapsedTimer clock;
    clock.start();
    QString error;
    EXPECT_FALSE(WriteWholeFile(fifo(), "time,A\n", &error, 400));
    const qint64 elapsed = clock.elapsed();
    EXPECT_EQ(error, ResText(218));
    EXPECT_GE(elapsed, 400);
    EXPECT_LT(elapsed, 4000); // generous: a behaviour check on a loaded machine
    EXPECT_GE(ticks, 10) << "the event loop ran while it waited";
    EXPECT_EQ(fileType(fifo()), S_IFIFO);

    QTimer::singleShot(100, [this] { openReader(); });
    ASSERT_TRUE(WriteWholeFile(fifo(), "late reader\n", &error, 5000)) << error.toStdString();
    EXPECT_EQ(readAvailable(), QByteArray("late reader\n"));
}

// The reader opened the pipe but takes nothing: the write ends after the wait.
TEST_F(FifoTest, AReaderThatTakesNothingCostsOneWait)
{
    openReader();
    QElapsedTimer clock;
    clock.start();
    QString error;
    EXPECT_FALSE(WriteWholeFile(fifo(), QByteArray(1 << 20, 'x'), &error, 400));
    EXPECT_EQ(error, ResText(219));
    EXPECT_GE(clock.elapsed(), 400);
    EXPECT_LT(clock.elapsed(), 4000);
}

// A reader that goes away would raise SIGPIPE, which ends a program; the write fails instead.
TEST_F(FifoTest, AReaderThatGoesAwayFailsTheWriteAndNotTheProgram)
{
    openReader();
    QTimer::singleShot(50, [this] { closeReader(); });
    QString error;
    EXPECT_FALSE(WriteWholeFile(fifo(), QByteArray(1 << 20, 'x'), &error, 5000));
    EXPECT_EQ(error, QString::fromLocal8Bit(std::strerror(EPIPE)));
    sigset_t pending;
    sigpending(&pending);
    EXPECT_FALSE(sigismember(&pending, SIGPIPE)) << "no SIGPIPE left behind";
}

} // namespace
} // namespace orvant
