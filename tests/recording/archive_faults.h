#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <sys/mount.h>
#include <sys/statvfs.h>

namespace orvant::test {

// A second program, the `sqlite3` shell, holding a lock on a file until release(): the
// statements it is given run as they would for a user at its prompt.
class SqliteShell
{
public:
    // Runs `statements` and waits until they are done (the shell then holds what they took).
    bool start(const QString& path, const QString& statements)
    {
        m_process.start(QStringLiteral("sqlite3"), {path});
        if (!m_process.waitForStarted(20000))
            return false;
        m_process.write((statements + QStringLiteral("\nSELECT 'held';\n")).toUtf8());
        while (!m_output.contains("held\n")) {
            if (!m_process.waitForReadyRead(20000))
                return false;
            m_output += m_process.readAllStandardOutput();
        }
        return true;
    }
    // Ends the shell after `statements` (ROLLBACK, COMMIT); its locks go with it.
    bool release(const QString& statements = QStringLiteral("ROLLBACK;"))
    {
        if (m_process.state() == QProcess::NotRunning)
            return true;
        m_process.write((statements + QStringLiteral("\n.quit\n")).toUtf8());
        m_process.closeWriteChannel();
        return m_process.waitForFinished(20000);
    }
    ~SqliteShell()
    {
        if (!release()) {
            m_process.kill();
            m_process.waitForFinished(20000);
        }
    }
    QByteArray errors() { return m_process.readAllStandardError(); }

private:
    QProcess m_process;
    QByteArray m_output;
};

// A small disk: a tmpfs of its own, mounted while the object lives (mounting needs root;
// ok() says whether it worked).
class SmallDisk
{
public:
    explicit SmallDisk(qint64 bytes)
    {
        const QByteArray folder = QFile::encodeName(m_dir.path());
        const QByteArray options = "size=" + QByteArray::number(bytes);
        m_mounted = m_dir.isValid() &&
                    ::mount("tmpfs", folder.constData(), "tmpfs", 0, options.constData()) == 0;
    }
    ~SmallDisk()
    {
        if (m_mounted)
            ::umount2(QFile::encodeName(m_dir.path()).constData(), MNT_DETACH);
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool ok() const { return m_mounted; }
    QString filePath(const QString& name) const { return m_dir.filePath(name); }

    qint64 freeBytes() const
    {
        struct statvfs info = {};
        if (::statvfs(QFile::encodeName(m_dir.path()).constData(), &info) != 0)
            return -1;
        return qint64(info.f_bavail) * qint64(info.f_frsize);
    }
    // Takes all the space but `leave` bytes with a file of its own.
    void fill(qint64 leave)
    {
        QFile filler(filePath(QStringLiteral("filler")));
        if (!filler.open(QIODevice::Append))
            return;
        const QByteArray block(4096, '\0');
        while (freeBytes() > leave && filler.write(block) == block.size())
            filler.flush();
    }
    void unfill() { QFile::remove(filePath(QStringLiteral("filler"))); }

private:
    QTemporaryDir m_dir;
    bool m_mounted = false;
};

} // namespace orvant::test
