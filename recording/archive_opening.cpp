/*
 * Decides whether a path can serve as the archive and, if it can, returns a connection ready for
 * writing. The checks that only look come first (folder, header, permissions, schema, application
 * id and version); the statements that change the file run only after them. SQLite's result codes
 * are folded into one status, and the connection goes out only with Ready. The other functions
 * move a damaged file aside, word a problem for the user and close a connection without touching
 * the log.
 */
#include "recording/archive_opening.h"

#include "core/string_ids.h"
#include "core/string_table.h"
#include "recording/archive_schema.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

namespace orvant::recording::opening {

namespace {

// An existing file that does not start like an SQLite database is never touched.
bool looksLikeSqlite(const QString& path)
{
    QFile file(path);
    // A missing or empty file passes, as SQLite makes a new database of either.
    if (!file.exists() || file.size() == 0)
        return true;
    if (!file.open(QIODevice::ReadOnly))
        return true; // SQLite gives the reason
    // The length is given because the header's sixteenth byte is a zero, which a plain literal
    // would lose.
    return file.read(16) == QByteArray("SQLite format 3\0", 16);
}

OpenStatus statusOf(int code)
{
    // Extended codes keep the primary code in their low byte: SQLITE_BUSY_SNAPSHOT, 517, becomes
    // 5, SQLITE_BUSY.
    switch (code & 0xff) {
    case SQLITE_NOTADB:
        return OpenStatus::NotAnArchive;
    case SQLITE_CORRUPT:
        return OpenStatus::Corrupt;
    case SQLITE_READONLY:
    case SQLITE_CANTOPEN:
    case SQLITE_PERM:
        return OpenStatus::ReadOnly;
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return OpenStatus::Locked;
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
    // Only SQLITE_DONE means that the whole schema was read; another code is the error that
    // stopped the loop.
    return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

OpenStatus checkArchive(SqliteConnection& db)
{
    if (db.queryInteger(QStringLiteral("PRAGMA application_id")) != schema::kApplicationId)
        return OpenStatus::NotAnArchive;
    // An older version passes: OpenArchiveFile() adds the tables it lacks.
    if (db.queryInteger(QStringLiteral("PRAGMA user_version")) > schema::kVersion)
        return OpenStatus::Newer;
    return OpenStatus::Ready;
}

int createTables(SqliteConnection& db)
{
    // IMMEDIATE takes the write lock before the count below, so two programs cannot both find the
    // schema empty and create the tables.
    int rc = db.exec("BEGIN IMMEDIATE");
    if (rc != SQLITE_OK)
        return rc;
    // Another program may have created them while this one waited for the lock.
    if (db.queryInteger(QStringLiteral("SELECT count(*) FROM sqlite_schema")) == 0)
        rc = db.exec(schema::createStatements());
    if (rc == SQLITE_OK)
        rc = db.exec("COMMIT");
    // Covers a failed COMMIT too, which can leave the transaction open. rc keeps the first error.
    if (rc != SQLITE_OK)
        db.exec("ROLLBACK");
    return rc;
}

} // namespace

Opened OpenArchiveFile(const QString& path, int busyTimeoutMs)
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
    // The folder must be writable as well, since SQLite creates the -wal and -shm files beside the
    // database.
    if (!QFileInfo(info.absolutePath()).isWritable() || (info.exists() && !info.isWritable())) {
        opened.status = OpenStatus::ReadOnly;
        return opened;
    }
    auto db = std::make_unique<SqliteConnection>();
    // NOMUTEX leaves out SQLite's own locking of the connection, so only one thread at a time may
    // use it.
    int rc = db->open(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX);
    int objects = 0;
    if (rc == SQLITE_OK) {
        // Set before the first read, so that counting the schema already waits for another
        // program's lock.
        sqlite3_busy_timeout(db->get(), busyTimeoutMs);
        rc = countSchemaObjects(*db, &objects);
    }
    OpenStatus status = OpenStatus::Ready;
    // A file without objects is taken as new and skips this check, having no application id yet.
    if (rc == SQLITE_OK && objects > 0)
        status = checkArchive(*db);
    // Only an empty file takes it, and only before the log mode writes its first page.
    if (rc == SQLITE_OK && status == OpenStatus::Ready && objects == 0)
        rc = db->exec("PRAGMA auto_vacuum = INCREMENTAL");
    if (rc == SQLITE_OK && status == OpenStatus::Ready)
        rc = db->exec("PRAGMA journal_mode = WAL");
    if (rc == SQLITE_OK && status == OpenStatus::Ready && objects == 0)
        rc = createTables(*db);
    else if (rc == SQLITE_OK && status == OpenStatus::Ready)
        rc = db->exec(schema::kCreateBlockTable); // a file from before the hour blocks
    if (rc == SQLITE_OK && status == OpenStatus::Ready && objects > 0)
        rc = db->exec(schema::kCreateItemInfoTables); // and from before item information
    if (rc == SQLITE_OK && status == OpenStatus::Ready)
        rc = db->exec(schema::kCreateEventTables); // a file from before the alarm events
    // Belongs to the connection, not the file, so it is set at each opening. With a WAL, a power
    // cut may then cost the last commits but does not damage the database.
    if (rc == SQLITE_OK && status == OpenStatus::Ready)
        rc = db->exec("PRAGMA synchronous = NORMAL");
    // status may still be Ready here when a later statement failed, so rc is asked first. The
    // reason is copied before db goes.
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

QString MoveArchiveAside(const QString& path)
{
    const QString aside = path + QStringLiteral(".corrupt-") +
                          QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    // QFile::rename() does not overwrite: a second move within the same second fails and leaves
    // the first copy alone.
    if (!QFile::rename(path, aside))
        return {};
    // SQLite finds a log by the database's name. Left behind, it would stand beside the new file,
    // and the old one would lack the commits not yet copied out of it.
    for (const char* suffix : {"-wal", "-shm"}) {
        const QString companion = path + QLatin1String(suffix);
        if (QFile::exists(companion))
            QFile::rename(companion, aside + QLatin1String(suffix));
    }
    return aside;
}

QString OpenProblemText(const Opened& opened, const QString& path)
{
    switch (opened.status) {
    case OpenStatus::NotAnArchive:
        return ResText(text::kNotAnArchive).arg(path);
    case OpenStatus::Newer:
        return ResText(text::kArchiveTooNew).arg(path);
    case OpenStatus::ReadOnly:
        return ResText(text::kArchiveReadOnly).arg(path);
    case OpenStatus::Folder:
        return ResText(text::kArchiveIsFolder).arg(path);
    case OpenStatus::Ready:
    case OpenStatus::Locked:
    case OpenStatus::Corrupt:
    case OpenStatus::Failed:
        break;
    }
    return ResText(text::kArchiveNotOpened).arg(path + QStringLiteral(": ") + opened.detail);
}

bool FileHasMoved(SqliteConnection& db)
{
    int moved = 0;
    // A file system layer that does not know this request returns an error, which counts as not
    // moved.
    return db.isOpen() &&
           sqlite3_file_control(db.get(), "main", SQLITE_FCNTL_HAS_MOVED, &moved) == SQLITE_OK &&
           moved != 0;
}

void CloseWithoutCheckpoint(std::unique_ptr<SqliteConnection>& db)
{
    // Takes effect only if set before the connection closes. The caller's pointer is null
    // afterwards in either case.
    if (db && db->isOpen())
        sqlite3_db_config(db->get(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    db.reset();
}

} // namespace orvant::recording::opening
