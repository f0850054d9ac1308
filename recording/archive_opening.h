#pragma once

#include "recording/sqlite_connection.h"

#include <QString>
#include <memory>

// Opening an archive file for writing, shared by the archive (at start) and its writer
// thread (a file that was locked at start, damaged or moved away while recording).
namespace orvant::recording::opening {

enum class OpenStatus
{
    Ready,
    NotAnArchive,
    Newer,
    Corrupt,
    ReadOnly,
    Folder, // a folder stands where the file should be
    Locked, // another program holds a lock beyond the busy time-out
    Failed
};

struct Opened
{
    OpenStatus status = OpenStatus::Failed;
    std::unique_ptr<SqliteConnection> connection;
    QString detail; // SQLite's reason, for Failed
};

// Opens or creates the archive at `path`; nothing is changed in a file until it is known to
// be empty or an archive of ours. A new file releases the space of deleted rows as it goes.
Opened OpenArchiveFile(const QString& path, int busyTimeoutMs);

// Moves a damaged archive and its WAL aside under one new name; that name, empty when the
// move failed.
QString MoveArchiveAside(const QString& path);

// The user's text for a file that cannot be written (any status but Ready and Locked).
QString OpenProblemText(const Opened& opened, const QString& path);

// True when the connection's file no longer has its name (moved aside or deleted).
bool FileHasMoved(SqliteConnection& db);

// Closes a connection without checkpointing: a file that was moved or is damaged stays as
// it is, and the log under its old name (which may now be another file's) is not deleted.
void CloseWithoutCheckpoint(std::unique_ptr<SqliteConnection>& db);

} // namespace orvant::recording::opening
