#pragma once

#include "core/graph_options_rules.h"
#include "recording/archive.h"
#include "recording/archive_schema.h"
#include "recording/sqlite_connection.h"

#include <array>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace orvant::recording {

struct QueuedTick
{
    qint64 timeMs = 0;
    std::vector<std::pair<SeriesKey, Sample>> samples;
    std::vector<ItemInfoNote> infos; // written before the samples
    std::vector<ArchivedEvent> events;
};

// The thread that owns the writing connection: once a second it takes the queued ticks and
// writes them, their rollups and one pruning step in one transaction.
class ArchiveWriter
{
public:
    // Called on the writer thread with the user's text.
    using FaultHandler = std::function<void(ArchiveFault, const QString&)>;
    using NoteHandler = std::function<void(const QString&)>;

    // A null connection: the file was locked at start, and is opened once it is free.
    ArchiveWriter(std::unique_ptr<SqliteConnection> connection, QString path,
                  const ArchiveLimits& limits, FaultHandler onFault, NoteHandler onNote);
    // Writes what is queued, then ends the thread.
    ~ArchiveWriter();

    void enqueue(QueuedTick tick);
    void flush();

    // The ticks that could not be written when the writer ended.
    struct Unwritten
    {
        qsizetype ticks = 0;
        qint64 firstMs = 0;
        qint64 lastMs = 0;
    };
    // Writes what is queued, ends the thread, and tells what could not be written.
    Unwritten finish();

    // The queue is bounded by its count of ticks, never by their times: a clock stepped
    // back or forward (NTP, a resume, the user) must not make recorded ticks look too old.
    static constexpr std::size_t kTicksPerMinuteAtFastest = 60000 / kMinSampleInterval;
    // Ticks kept while the file cannot be written: the newest minute at the fastest
    // interval, more at a slower one.
    static constexpr std::size_t kKeptWhileFailing = kTicksPerMinuteAtFastest;
    // Ticks queued at most while the file hangs: ten minutes at the fastest interval.
    static constexpr std::size_t kMaxQueuedTicks = 10 * kTicksPerMinuteAtFastest;
    // Rows deleted by one pruning step of a table.
    static constexpr int kPruneStepRows = 5000;
    // Free pages given back to the file system by one step: a backlog goes over some seconds.
    static constexpr int kVacuumStepPages = 1024;
    // The log is checkpointed at this size at most, less on a small archive or disk.
    static constexpr qint64 kMaxLogBytes = 4 << 20;

private:
    struct Bucket
    {
        qint64 startMs = -1;
        qint64 key = -1; // the row's key once written
        std::array<double, schema::kSlotsPerRun> lo{};
        std::array<double, schema::kSlotsPerRun> hi{};
        std::array<bool, schema::kSlotsPerRun> has{};
        bool dirty = false;
    };
    struct Run
    {
        qint64 id = 0;
        int first = 0; // index of its first slot in the tick
        int count = 0;
        qint64 lastMs = 0; // of its last tick written
        std::array<Bucket, schema::kRollupLevels.size()> buckets;
        qint64 blockStartMs = -1; // the hour whose closed 10-second buckets `block` gathers
        std::optional<schema::BlockData> block;
    };

    void loop();
    void configure();
    void dropStatements();
    bool reopen();
    bool replaceDamaged();
    void followMovedFile();
    void sizeLog();
    void convertOnce();
    bool roomToConvert(qint64 databaseBytes) const;
    void writeOrKeep(std::vector<QueuedTick> batch);
    int write(const std::vector<QueuedTick>& batch);
    int releaseFreePages();
    int writeTick(const QueuedTick& tick);
    int writeItemInfo(const ItemInfoNote& note);
    int writeEvent(const ArchivedEvent& event);
    int startRuns(const QueuedTick& tick);
    bool runsStillExist();
    int insertTick(Run& run, const QueuedTick& tick);
    void addToBuckets(Run& run, const QueuedTick& tick);
    int writeBucket(const Run& run, std::size_t level, Bucket& bucket);
    int closeIntoBlock(Run& run, const Bucket& bucket, qint64 nextStartMs);
    int writeBlock(Run& run);
    int finishRuns();
    int prune(qint64 newestMs);
    qint64 retentionNowMs(qint64 newestMs);
    int pruneTable(const char* table, qint64 belowKey);
    qint64 usedBytes();
    void keepForRetry(std::vector<QueuedTick> batch);
    void report(int code);

    std::unique_ptr<SqliteConnection> m_db; // null while the file is locked or unusable
    QString m_path;
    ArchiveLimits m_limits;
    FaultHandler m_onFault;
    NoteHandler m_onNote;

    // The writer thread's own state.
    std::vector<SeriesKey> m_layout;
    std::vector<Run> m_runs;
    SqliteStatement m_insertTick;
    std::array<SqliteStatement, schema::kRollupLevels.size()> m_insertRollup;
    std::array<SqliteStatement, schema::kRollupLevels.size()> m_replaceRollup;
    SqliteStatement m_insertBlock;
    SqliteStatement m_insertEvent;
    std::array<bool, 5> m_reported{};
    bool m_unusable = false;   // the file found on opening again is no archive: give up
    bool m_overSize = false;   // the last pruning step still found the file over its size
    bool m_convertDue = false; // a file from before incremental vacuum
    std::chrono::steady_clock::time_point m_nextConversionTry;
    qint64 m_logBytes = 0; // the log's size between checkpoints, as configured
    // What retention may take this writer's clock for: the file's newest tick when it
    // opened, and since when this writer has run (a clock that cannot be set).
    std::optional<qint64> m_openedNewestMs;
    std::chrono::steady_clock::time_point m_openedAt;
    std::vector<qint64> m_ownRuns;

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_flushed;
    std::deque<QueuedTick> m_queue;
    quint64 m_flushWanted = 0;
    quint64 m_flushDone = 0;
    bool m_stop = false;
    bool m_finished = false;
    std::thread m_thread;
};

} // namespace orvant::recording
