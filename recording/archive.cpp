#include "recording/archive.h"

#include "core/string_ids.h"
#include "core/string_table.h"
#include "recording/archive_schema.h"
#include "recording/archive_writer.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace orvant::recording {

namespace {

enum class OpenStatus
{
    Ready,
    NotAnArchive,
    Newer,
    Corrupt,
    ReadOnly,
    Folder,
    Failed
};

struct Opened
{
    OpenStatus status = OpenStatus::Failed;
    std::unique_ptr<SqliteConnection> connection;
    QString detail; // SQLite's reason, for Failed
};

// An existing file that does not start like an SQLite database is never touched.
bool looksLikeSqlite(const QString& path)
{
    QFile file(path);
    if (!file.exists() || file.size() == 0)
        return true;
    if (!file.open(QIODevice::ReadOnly))
        return true; // SQLite gives the reason
    return file.read(16) == QByteArray("SQLite format 3\0", 16);
}

OpenStatus statusOf(int code)
{
    switch (code & 0xff) {
    case SQLITE_NOTADB:
        return OpenStatus::NotAnArchive;
    case SQLITE_CORRUPT:
        return OpenStatus::Corrupt;
    case SQLITE_READONLY:
    case SQLITE_CANTOPEN:
    case SQLITE_PERM:
        return OpenStatus::ReadOnly;
    default:
        return OpenStatus::Failed;
    }
}

// The number of objects in the file's schema; reading it finds a damaged or foreign file.
int countSchemaObjects(SqliteConnection& db, int* count)
{
    SqliteStatement names = db.prepare(QStringLiteral("SELECT name FROM sqlite_schema"));
    if (!names.isValid())
        return db.lastCode();
    int rc = SQLITE_ROW;
    while ((rc = names.step()) == SQLITE_ROW)
        ++*count;
    return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

// Nothing is changed in a file until it is known to be empty or an archive of ours.
OpenStatus checkArchive(SqliteConnection& db)
{
    if (db.queryInteger(QStringLiteral("PRAGMA application_id")) != schema::kApplicationId)
        return OpenStatus::NotAnArchive;
    if (db.queryInteger(QStringLiteral("PRAGMA user_version")) > schema::kVersion)
        return OpenStatus::Newer;
    return OpenStatus::Ready;
}

int createTables(SqliteConnection& db)
{
    int rc = db.exec("BEGIN IMMEDIATE");
    if (rc != SQLITE_OK)
        return rc;
    // Another program may have created them while this one waited for the lock.
    if (db.queryInteger(QStringLiteral("SELECT count(*) FROM sqlite_schema")) == 0)
        rc = db.exec(schema::createStatements());
    if (rc == SQLITE_OK)
        rc = db.exec("COMMIT");
    if (rc != SQLITE_OK)
        db.exec("ROLLBACK");
    return rc;
}

Opened openFile(const QString& path)
{
    Opened opened;
    if (QFileInfo(path).isDir()) {
        opened.status = OpenStatus::Folder;
        return opened;
    }
    if (!looksLikeSqlite(path)) {
        opened.status = OpenStatus::NotAnArchive;
        return opened;
    }
    const QFileInfo info(path);
    if (!QFileInfo(info.absolutePath()).isWritable() || (info.exists() && !info.isWritable())) {
        opened.status = OpenStatus::ReadOnly;
        return opened;
    }
    auto db = std::make_unique<SqliteConnection>();
    int rc = db->open(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX);
    int objects = 0;
    if (rc == SQLITE_OK) {
        // Short: the window waits for this; the writer thread waits longer later.
        sqlite3_busy_timeout(db->get(), 2000);
        rc = countSchemaObjects(*db, &objects);
    }
    OpenStatus status = OpenStatus::Ready;
    if (rc == SQLITE_OK && objects > 0)
        status = checkArchive(*db);
    if (rc == SQLITE_OK && status == OpenStatus::Ready)
        rc = db->exec("PRAGMA journal_mode = WAL");
    if (rc == SQLITE_OK && status == OpenStatus::Ready && objects == 0)
        rc = createTables(*db);
    else if (rc == SQLITE_OK && status == OpenStatus::Ready)
        rc = db->exec(schema::kCreateBlockTable); // a file from before the hour blocks
    if (rc == SQLITE_OK && status == OpenStatus::Ready)
        rc = db->exec("PRAGMA synchronous = NORMAL");
    if (rc != SQLITE_OK) {
        opened.status = statusOf(rc);
        opened.detail = db->lastError();
        return opened;
    }
    opened.status = status;
    if (status == OpenStatus::Ready)
        opened.connection = std::move(db);
    return opened;
}

// Moves a damaged archive and its WAL aside under one new name; that name, empty when the
// move failed.
QString moveAside(const QString& path)
{
    const QString aside = path + QStringLiteral(".corrupt-") +
                          QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    if (!QFile::rename(path, aside))
        return {};
    for (const char* suffix : {"-wal", "-shm"}) {
        const QString companion = path + QLatin1String(suffix);
        if (QFile::exists(companion))
            QFile::rename(companion, aside + QLatin1String(suffix));
    }
    return aside;
}

} // namespace

Archive::Archive(QObject* parent) : QObject(parent) {}

Archive::~Archive() = default;

QString Archive::defaultPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/Orvant/recordings.sqlite");
}

bool Archive::fail(const QString& message)
{
    m_errorText = message;
    return false;
}

bool Archive::open(const QString& path, const ArchiveLimits& limits)
{
    m_writer.reset();
    m_errorText.clear();
    m_path = QFileInfo(path.isEmpty() ? defaultPath() : path).absoluteFilePath();
    const QString folder = QFileInfo(m_path).absolutePath();
    if (!QDir().mkpath(folder))
        return fail(ResText(text::kArchiveFolderMissing).arg(folder));
    Opened opened = openFile(m_path);
    if (opened.status == OpenStatus::Corrupt) {
        const QString aside = moveAside(m_path);
        if (aside.isEmpty())
            return fail(ResText(text::kArchiveNotOpened)
                            .arg(m_path + QStringLiteral(": ") + opened.detail));
        opened = openFile(m_path);
        if (opened.status == OpenStatus::Ready)
            m_errorText = ResText(text::kArchiveRenamedAside).arg(aside);
    }
    switch (opened.status) {
    case OpenStatus::Ready:
        break;
    case OpenStatus::NotAnArchive:
        return fail(ResText(text::kNotAnArchive).arg(m_path));
    case OpenStatus::Newer:
        return fail(ResText(text::kArchiveTooNew).arg(m_path));
    case OpenStatus::ReadOnly:
        return fail(ResText(text::kArchiveReadOnly).arg(m_path));
    case OpenStatus::Folder:
        return fail(ResText(text::kArchiveIsFolder).arg(m_path));
    case OpenStatus::Corrupt:
    case OpenStatus::Failed:
        return fail(
            ResText(text::kArchiveNotOpened).arg(m_path + QStringLiteral(": ") + opened.detail));
    }
    // The writer thread ends in the destructor before this object goes, and a queued call
    // whose context object is gone is dropped.
    auto onFault = [this, shownPath = m_path](ArchiveFault fault) {
        QMetaObject::invokeMethod(
            this,
            [this, fault, shownPath] {
                static constexpr int kTextIds[] = {text::kArchiveDiskFull, text::kArchiveIoError,
                                                   text::kArchiveBusy};
                Q_EMIT faultRaised(fault, ResText(kTextIds[int(fault)]).arg(shownPath));
            },
            Qt::QueuedConnection);
    };
    m_writer = std::make_unique<ArchiveWriter>(std::move(opened.connection), m_path, limits,
                                               std::move(onFault));
    return true;
}

bool Archive::isOpen() const
{
    return m_writer != nullptr;
}

QString Archive::errorText() const
{
    return m_errorText;
}

QString Archive::path() const
{
    return m_path;
}

qint64 Archive::sizeBytes() const
{
    return QFileInfo(m_path).size() + QFileInfo(m_path + QStringLiteral("-wal")).size();
}

void Archive::append(qint64 tickTimeMs, const std::vector<std::pair<SeriesKey, Sample>>& samples)
{
    if (m_writer)
        m_writer->enqueue({tickTimeMs, samples});
}

void Archive::flush()
{
    if (m_writer)
        m_writer->flush();
}

} // namespace orvant::recording
