#include "core/file_writing.h"

#include "core/string_ids.h"
#include "core/string_table.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFile>
#include <QSaveFile>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orvant {

namespace {

// How often a FIFO's reader or room in a full pipe is looked for.
constexpr int kRetryMs = 20;

QString systemError(int number)
{
    return QString::fromLocal8Bit(std::strerror(number));
}

// Lets the window repaint and the recording go on while a reader is awaited; the user's
// clicks and keys wait until the write is over, so no second command starts meanwhile.
void waitWithEvents(int ms)
{
    const QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread()) {
        QThread::msleep(static_cast<unsigned long>(ms));
        return;
    }
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
}

// A reader that goes away makes write() raise SIGPIPE, which would end the program: it is
// held back on this thread for one write, and one it raised is taken off again, so the
// write fails with EPIPE instead.
class SigpipeHeld
{
public:
    SigpipeHeld()
    {
        sigemptyset(&m_pipe);
        sigaddset(&m_pipe, SIGPIPE);
        m_wasPending = isPending();
        pthread_sigmask(SIG_BLOCK, &m_pipe, &m_oldMask);
    }
    ~SigpipeHeld()
    {
        if (!m_wasPending && isPending()) {
            const timespec now{};
            sigtimedwait(&m_pipe, nullptr, &now);
        }
        pthread_sigmask(SIG_SETMASK, &m_oldMask, nullptr);
    }
    SigpipeHeld(const SigpipeHeld&) = delete;
    SigpipeHeld& operator=(const SigpipeHeld&) = delete;

private:
    static bool isPending()
    {
        sigset_t pending;
        sigpending(&pending);
        return sigismember(&pending, SIGPIPE) == 1;
    }

    sigset_t m_pipe{};
    sigset_t m_oldMask{};
    bool m_wasPending = false;
};

// Opens without waiting: a FIFO nobody reads refuses (ENXIO) until a reader comes.
int openInPlace(const QByteArray& path, bool fifo, const QDeadlineTimer& deadline, QString* error)
{
    for (;;) {
        const int fd = ::open(path.constData(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd >= 0)
            return fd;
        const int cause = errno;
        if (cause == EINTR)
            continue;
        if (cause != ENXIO || !fifo) {
            *error = systemError(cause);
            return -1;
        }
        if (deadline.hasExpired()) {
            *error = ResText(text::kPipeGaveNoReader);
            return -1;
        }
        waitWithEvents(kRetryMs);
    }
}

bool writeAll(int fd, const QByteArray& data, const QDeadlineTimer& deadline, QString* error)
{
    qsizetype done = 0;
    while (done < data.size()) {
        ssize_t written = 0;
        int cause = 0;
        {
            const SigpipeHeld held;
            written = ::write(fd, data.constData() + done, static_cast<size_t>(data.size() - done));
            cause = errno;
        }
        if (written > 0) {
            done += written;
            continue;
        }
        if (written < 0 && cause == EINTR)
            continue;
        if (written < 0 && cause != EAGAIN && cause != EWOULDBLOCK) {
            *error = systemError(cause);
            return false;
        }
        if (deadline.hasExpired()) {
            *error = ResText(text::kReaderTookTooLong);
            return false;
        }
        waitWithEvents(kRetryMs);
    }
    return true;
}

enum class Target
{
    Replaceable, // absent or a regular file
    Fifo,
    OtherSpecial // a device, a directory, a socket
};

Target targetKind(const QByteArray& path)
{
    struct stat info = {};
    if (::stat(path.constData(), &info) != 0 || S_ISREG(info.st_mode))
        return Target::Replaceable;
    return S_ISFIFO(info.st_mode) ? Target::Fifo : Target::OtherSpecial;
}

bool writeThroughTemporaryFile(const QString& path, const QByteArray& data, QString* error)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        *error = file.errorString();
        return false;
    }
    // commit() alone lets a short final write through (a full disk leaves a cut file
    // in place of the old one); flushing first makes it fail. The file class loses the
    // reason of a failed flush ("Unknown error"): the system's is taken instead.
    errno = 0;
    if (file.write(data) != data.size() || !file.flush()) {
        const int cause = errno;
        *error = cause != 0 ? systemError(cause) : file.errorString();
        file.cancelWriting();
        return false;
    }
    if (!file.commit()) {
        *error = file.errorString();
        return false;
    }
    return true;
}

// Nothing is renamed over a pipe or a device: as root that would turn /dev/null into a
// plain file.
bool writeInPlace(const QString& path, Target kind, const QByteArray& data, QString* error,
                  int waitMs)
{
    const QDeadlineTimer deadline(std::max(waitMs, 0));
    const int fd = openInPlace(QFile::encodeName(path), kind == Target::Fifo, deadline, error);
    if (fd < 0)
        return false;
    // Replaced by a plain file since it was looked at: that one is not written into.
    struct stat info = {};
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
        ::close(fd);
        return writeThroughTemporaryFile(path, data, error);
    }
    bool ok = writeAll(fd, data, deadline, error);
    if (::close(fd) != 0 && ok && errno != EINTR) {
        *error = systemError(errno);
        ok = false;
    }
    return ok;
}

} // namespace

bool WriteWholeFile(const QString& path, const QByteArray& data, QString* error, int waitMs)
{
    const QByteArray native = QFile::encodeName(path);
    const Target kind = native.isEmpty() ? Target::Replaceable : targetKind(native);
    if (kind == Target::Replaceable)
        return writeThroughTemporaryFile(path, data, error);
    return writeInPlace(path, kind, data, error, waitMs);
}

} // namespace orvant
