#pragma once

#include "core/item_info.h"
#include "core/alarm_book.h"
#include "recording/series.h"

#include <QObject>
#include <QString>
#include <memory>
#include <utility>
#include <vector>

namespace orvant::recording {

// How much of the past the archive keeps. Older ticks, and then the oldest ones beyond
// the size, are deleted a little at a time while recording goes on.
struct ArchiveLimits
{
    int days = 30;       // [Archive] Days
    qint64 maxMB = 1024; // [Archive] MaxMB: the database and its WAL together, MiB
};

// The faults a running archive reports: each once, and again when it returns after a
// write went through.
enum class ArchiveFault
{
    DiskFull, // SQLite's "database or disk is full"
    IoError,  // a read or write of the file failed
    Busy,     // another program held the file beyond the busy time-out
    Damaged,  // the file was damaged: moved aside, recording goes on in a new one
    Unusable, // the file found when opening it again cannot be used: nothing is archived
};

class ArchiveWriter;

struct ItemInfoNote
{
    qint64 timeMs = 0;
    SeriesKey key;
    ItemInfo info;
};

// An alarm event under the series it belongs to.
struct ArchivedEvent
{
    SeriesKey key;
    AlarmEvent event;
};

// Appends every tick to an SQLite database. append() only queues the tick: a writer
// thread commits the queue at most once a second (WAL), so a crash loses at most the
// last second and the file always passes `PRAGMA integrity_check`. The user's view of the
// file is
//
//   samples(t_ms INTEGER, server TEXT, topic TEXT, item TEXT, value REAL)
//
// with t_ms Unix time in ms (UTC) and value NULL for a gap, readable by plain sqlite3.
// Several programs may append to one file; each keeps its own series.
class Archive : public QObject
{
    Q_OBJECT
public:
    explicit Archive(QObject* parent = nullptr);
    // Commits what is queued and waits for the writer thread.
    ~Archive() override;

    // $XDG_DATA_HOME/Orvant/recordings.sqlite (normally ~/.local/share/Orvant/...).
    static QString defaultPath();

    // Opens or creates the file (and its folder). False, with errorText(), when it cannot
    // be used: a file that is not an archive is left as it is; a corrupt archive is
    // renamed aside (name.corrupt-DATE) and a new one started, which counts as success
    // but leaves the reason in errorText() for the user to see once. So does a file that
    // another program holds locked: the writer opens it once it is free and says so.
    bool open(const QString& path, const ArchiveLimits& limits = {});
    bool isOpen() const;
    QString errorText() const;
    // Writes what is queued and ends the writer. The user's text when ticks could not be
    // written (how many, over how long), else empty.
    QString close();

    QString path() const;
    // The bytes of the database and its WAL on disk.
    qint64 sizeBytes() const;

    // One tick of the enabled slots, in slot order; returns at once. A slot list that
    // differs from the last tick's (an item changed, a slot turned off) starts a new run
    // of series. Call from one thread only. Should the file hang, the queue holds ten
    // minutes at the fastest interval (6000 ticks) and drops the oldest beyond; tests that
    // append faster than real time flush.
    void append(qint64 tickTimeMs, const std::vector<std::pair<SeriesKey, Sample>>& samples);

    // What a series' server said about its item, learned at `timeMs`: written with the next
    // tick into series_info (the view item_info), unless the file's latest row for the
    // series says the same. Call from the thread that appends.
    void noteItemInfo(qint64 timeMs, const SeriesKey& key, const ItemInfo& info);
    // Alarm events, archived with the ticks queued before them (see archive_schema.h for the
    // events view).
    void appendEvents(std::vector<ArchivedEvent> events);

    // Commits the queue now and waits for it (shutdown, tests).
    void flush();

Q_SIGNALS:
    // Delivered on the thread the archive lives on; the message is the user's text.
    // Recording goes on: the newest ticks (a minute at the fastest interval) are kept and
    // tried again.
    void faultRaised(orvant::recording::ArchiveFault fault, const QString& message);
    // News to show in passing: archiving began once a locked file was free, a one-time
    // conversion of an older file started or ended.
    void noteRaised(const QString& message);

private:
    bool fail(const QString& message);

    std::unique_ptr<ArchiveWriter> m_writer;
    std::vector<ItemInfoNote> m_pendingInfos;
    QString m_path;
    QString m_errorText;
};

} // namespace orvant::recording
