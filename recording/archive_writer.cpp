#include "recording/archive_writer.h"

#include "core/string_ids.h"
#include "core/string_table.h"
#include "recording/archive_opening.h"
#include "recording/archive_schema.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <algorithm>
#include <chrono>
#include <limits>
#include <sys/stat.h>
#include <sys/statvfs.h>

namespace orvant::recording {

namespace {

using namespace schema;

constexpr qint64 kDayMs = 86400000;
constexpr qint64 kNoTime = std::numeric_limits<qint64>::min();
// The earliest time a key holds, and more days than lie between it and any tick.
constexpr qint64 kEarliestKeyMs = std::numeric_limits<qint64>::min() / kKeysPerMs;
constexpr qint64 kMaxKeptDays = -(kEarliestKeyMs / kDayMs);

bool isConstraint(int code)
{
    return (code & 0xff) == SQLITE_CONSTRAINT;
}

int doneOrError(int code)
{
    return code == SQLITE_DONE || code == SQLITE_ROW ? SQLITE_OK : code;
}

QString placeholders(int first, int count)
{
    QStringList marks;
    for (int i = 0; i < count; ++i)
        marks << QStringLiteral("?%1").arg(first + i);
    return marks.join(u", ");
}

constexpr int kBusyTimeoutMs = 5000;
constexpr int kIncrementalVacuum = 2; // PRAGMA auto_vacuum
constexpr qint64 kMinLogBytes = 64 << 10;

bool isDamage(int code)
{
    return (code & 0xff) == SQLITE_CORRUPT || (code & 0xff) == SQLITE_NOTADB;
}

// The bytes free to this user on the file system of a folder; -1 when unknown.
qint64 freeBytes(const QString& folder)
{
    struct statvfs info = {};
    if (::statvfs(QFile::encodeName(folder).constData(), &info) != 0)
        return -1;
    return qint64(info.f_bavail) * qint64(info.f_frsize);
}

bool sameDevice(const QString& a, const QString& b)
{
    struct stat first = {};
    struct stat second = {};
    return ::stat(QFile::encodeName(a).constData(), &first) == 0 &&
           ::stat(QFile::encodeName(b).constData(), &second) == 0 && first.st_dev == second.st_dev;
}

// Where SQLite puts the copy that VACUUM builds: the first of these that is a folder it
// may write.
QString sqliteTemporaryFolder()
{
    QStringList candidates;
    for (const char* name : {"SQLITE_TMPDIR", "TMPDIR"}) {
        if (const QString value = qEnvironmentVariable(name); !value.isEmpty())
            candidates << value;
    }
    candidates << QStringLiteral("/var/tmp") << QStringLiteral("/usr/tmp")
               << QStringLiteral("/tmp");
    for (const QString& folder : candidates) {
        const QFileInfo info(folder);
        if (info.isDir() && info.isWritable())
            return folder;
    }
    return QStringLiteral(".");
}

// Drops the oldest ticks beyond `count`, whatever times they carry.
void trimQueue(std::deque<QueuedTick>& queue, std::size_t count)
{
    if (queue.size() > count)
        queue.erase(queue.begin(), queue.begin() + std::ptrdiff_t(queue.size() - count));
}

} // namespace

ArchiveWriter::ArchiveWriter(std::unique_ptr<SqliteConnection> connection, QString path,
                             const ArchiveLimits& limits, FaultHandler onFault, NoteHandler onNote)
    : m_db(std::move(connection)), m_path(std::move(path)), m_limits(limits),
      m_onFault(std::move(onFault)), m_onNote(std::move(onNote))
{
    // A file locked at start was said to be waited for: the busy waits are not news.
    m_reported[std::size_t(ArchiveFault::Busy)] = m_db == nullptr;
    m_thread = std::thread([this] { loop(); });
}

ArchiveWriter::~ArchiveWriter()
{
    finish();
}

ArchiveWriter::Unwritten ArchiveWriter::finish()
{
    if (!m_finished) {
        {
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_all();
        m_thread.join();
        m_finished = true;
        // Closing checkpoints and deletes the log by its name, which may now be another
        // file's.
        if (m_db && opening::FileHasMoved(*m_db)) {
            dropStatements();
            opening::CloseWithoutCheckpoint(m_db);
        }
    }
    Unwritten lost;
    lost.ticks = qsizetype(m_queue.size());
    if (!m_queue.empty()) {
        const auto [oldest, newest] = std::minmax_element(
            m_queue.begin(), m_queue.end(),
            [](const QueuedTick& a, const QueuedTick& b) { return a.timeMs < b.timeMs; });
        lost.firstMs = oldest->timeMs;
        lost.lastMs = newest->timeMs;
    }
    return lost;
}

void ArchiveWriter::enqueue(QueuedTick tick)
{
    std::lock_guard lock(m_mutex);
    m_queue.push_back(std::move(tick));
    trimQueue(m_queue, kMaxQueuedTicks);
}

void ArchiveWriter::flush()
{
    std::unique_lock lock(m_mutex);
    const quint64 wanted = ++m_flushWanted;
    m_wake.notify_all();
    m_flushed.wait(lock, [&] { return m_flushDone >= wanted; });
}

void ArchiveWriter::loop()
{
    if (m_db)
        configure();
    for (;;) {
        std::vector<QueuedTick> batch;
        quint64 flushTarget = 0;
        bool stop = false;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait_for(lock, std::chrono::seconds(1),
                            [this] { return m_stop || m_flushWanted > m_flushDone; });
            batch.assign(std::make_move_iterator(m_queue.begin()),
                         std::make_move_iterator(m_queue.end()));
            m_queue.clear();
            flushTarget = m_flushWanted;
            stop = m_stop;
        }
        // A file locked at start is tried each round with the busy time-out, as a write is.
        if (!m_db && !m_unusable && reopen())
            m_onNote(ResText(text::kArchiveStarted).arg(m_path));
        followMovedFile();
        if (!stop)
            convertOnce();
        if (!batch.empty())
            writeOrKeep(std::move(batch));
        {
            std::lock_guard lock(m_mutex);
            m_flushDone = flushTarget;
        }
        m_flushed.notify_all();
        if (stop)
            return;
    }
}

void ArchiveWriter::configure()
{
    sqlite3_busy_timeout(m_db->get(), kBusyTimeoutMs);
    m_openedAt = std::chrono::steady_clock::now();
    m_openedNewestMs.reset();
    m_ownRuns.clear(); // runs of a file set aside are not this file's
    if (const qint64 newest =
            m_db->queryInteger(QStringLiteral("SELECT max(last_ms) FROM runs"), kNoTime);
        newest != kNoTime)
        m_openedNewestMs = newest;
    m_logBytes = 0;
    sizeLog();
    const qint64 pageSize = m_db->queryInteger(QStringLiteral("PRAGMA page_size"), 4096);
    // A hard stop at twice the limit, should pruning ever fall behind: SQLite then refuses
    // with "database or disk is full" and the fault is reported like a full disk.
    m_db->exec(QStringLiteral("PRAGMA max_page_count = %1")
                   .arg(std::max<qint64>(64, 2 * m_limits.maxMB * (1 << 20) / pageSize)));
    m_convertDue = m_db->queryInteger(QStringLiteral("PRAGMA auto_vacuum")) != kIncrementalVacuum;
    m_overSize = true; // until the first pruning step has looked
    m_insertTick = m_db->prepare(
        QStringLiteral("INSERT INTO ticks VALUES(%1)").arg(placeholders(1, 2 + kSlotsPerRun)));
    for (std::size_t level = 0; level < kRollupLevels.size(); ++level) {
        const QString values = placeholders(1, 2 + 2 * kSlotsPerRun);
        const auto table = QLatin1String(kRollupLevels[level].table);
        m_insertRollup[level] =
            m_db->prepare(QStringLiteral("INSERT INTO %1 VALUES(%2)").arg(table, values));
        m_replaceRollup[level] = m_db->prepare(
            QStringLiteral("INSERT OR REPLACE INTO %1 VALUES(%2)").arg(table, values));
    }
    m_insertBlock = m_db->prepare(
        QStringLiteral("INSERT INTO %1 VALUES(?1, ?2, ?3)").arg(QLatin1String(kBlockTable)));
    m_insertEvent = m_db->prepare(QStringLiteral("INSERT INTO alarm_events VALUES(%1)")
                                      .arg(placeholders(1, 14)));
}

void ArchiveWriter::dropStatements()
{
    m_insertTick = {};
    for (auto& statement : m_insertRollup)
        statement = {};
    for (auto& statement : m_replaceRollup)
        statement = {};
    m_insertBlock = {};
    m_insertEvent = {};
    // What this connection created belongs to the file it wrote.
    m_runs.clear();
    m_layout.clear();
}

// Opens the file under the archive's name (again); a damaged one found there goes aside.
bool ArchiveWriter::reopen()
{
    opening::Opened opened = opening::OpenArchiveFile(m_path, kBusyTimeoutMs);
    QString aside;
    if (opened.status == opening::OpenStatus::Corrupt) {
        aside = opening::MoveArchiveAside(m_path);
        if (!aside.isEmpty())
            opened = opening::OpenArchiveFile(m_path, kBusyTimeoutMs);
    }
    switch (opened.status) {
    case opening::OpenStatus::Ready:
        m_db = std::move(opened.connection);
        configure();
        if (!aside.isEmpty())
            m_onFault(ArchiveFault::Damaged, ResText(text::kArchiveRenamedAside).arg(aside));
        return true;
    case opening::OpenStatus::Locked:
        return false;
    default:
        m_unusable = true;
        m_onFault(ArchiveFault::Unusable, opening::OpenProblemText(opened, m_path));
        return false;
    }
}

// A damaged page fails every write that touches it: the file is kept aside as it is, with
// its log, and recording goes on in a new one. Another writer may have done so already.
bool ArchiveWriter::replaceDamaged()
{
    const bool moved = opening::FileHasMoved(*m_db);
    dropStatements();
    opening::CloseWithoutCheckpoint(m_db);
    QString aside;
    if (!moved && (aside = opening::MoveArchiveAside(m_path)).isEmpty())
        return reopen(); // the same file again: the fault is reported as it comes
    if (!reopen())
        return false;
    if (!aside.isEmpty())
        m_onFault(ArchiveFault::Damaged, ResText(text::kArchiveRenamedAside).arg(aside));
    return true;
}

// The file was moved away or deleted (by another writer that found it damaged, or by
// hand): recording goes on under the archive's name.
void ArchiveWriter::followMovedFile()
{
    if (!m_db || !opening::FileHasMoved(*m_db))
        return;
    dropStatements();
    opening::CloseWithoutCheckpoint(m_db);
    reopen();
}

// The log is checkpointed before it alone could fill a small disk or outgrow a small archive.
void ArchiveWriter::sizeLog()
{
    const QFileInfo log(m_path + QStringLiteral("-wal"));
    qint64 bytes = std::min<qint64>(kMaxLogBytes, m_limits.maxMB * (1 << 20) / 8);
    if (const qint64 free = freeBytes(QFileInfo(m_path).absolutePath()); free >= 0)
        bytes = std::min(bytes, (free + (log.exists() ? log.size() : 0)) / 4);
    bytes = std::max<qint64>(bytes, kMinLogBytes);
    // Half steps: a disk that fills slowly does not re-set it every second.
    if (m_logBytes != 0 && bytes <= m_logBytes && bytes > m_logBytes / 2)
        return;
    m_logBytes = bytes;
    const qint64 pageSize = m_db->queryInteger(QStringLiteral("PRAGMA page_size"), 4096);
    m_db->exec(QStringLiteral("PRAGMA journal_size_limit = %1").arg(bytes));
    m_db->exec(QStringLiteral("PRAGMA wal_autocheckpoint = %1")
                   .arg(std::max<qint64>(16, bytes / pageSize)));
}

// A file from before incremental vacuum keeps the pages of deleted rows: it is converted
// once, when its size is down to the limit (less to copy) and the disks have room for a
// copy in the log and one in the temporary folder. Ticks queue meanwhile.
void ArchiveWriter::convertOnce()
{
    if (!m_db || !m_convertDue || m_overSize ||
        std::chrono::steady_clock::now() < m_nextConversionTry)
        return;
    m_nextConversionTry = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    const qint64 pageSize = m_db->queryInteger(QStringLiteral("PRAGMA page_size"), 4096);
    const qint64 pages = m_db->queryInteger(QStringLiteral("PRAGMA page_count"));
    const qint64 freePages = m_db->queryInteger(QStringLiteral("PRAGMA freelist_count"));
    if (!roomToConvert((pages - freePages) * pageSize))
        return;
    m_onNote(ResText(text::kArchiveConverting).arg(m_path));
    int rc = m_db->exec("PRAGMA auto_vacuum = INCREMENTAL");
    if (rc == SQLITE_OK)
        rc = m_db->exec("VACUUM");
    // The copy went through the log: give its space back at once.
    m_db->exec("PRAGMA wal_checkpoint(TRUNCATE)");
    if (rc != SQLITE_OK)
        return; // another program held the file, or the disk filled: next minute
    m_convertDue = false;
    const double mb =
        double(QFileInfo(m_path).size() + QFileInfo(m_path + QStringLiteral("-wal")).size()) /
        (1024.0 * 1024.0);
    m_onNote(ResText(text::kArchiveConverted).arg(m_path).arg(mb, 0, 'f', 1));
}

bool ArchiveWriter::roomToConvert(qint64 databaseBytes) const
{
    const QString folder = QFileInfo(m_path).absolutePath();
    const QString temporary = sqliteTemporaryFolder();
    const qint64 margin = 16 << 20;
    const qint64 freeHere = freeBytes(folder);
    const qint64 freeThere = freeBytes(temporary);
    if (freeHere < 0 || freeThere < 0)
        return false;
    if (sameDevice(folder, temporary))
        return freeHere >= 2 * databaseBytes + margin;
    return freeHere >= databaseBytes + margin && freeThere >= databaseBytes + margin;
}

void ArchiveWriter::writeOrKeep(std::vector<QueuedTick> batch)
{
    if (m_unusable)
        return; // said once: nothing is archived
    int rc = m_db ? write(batch) : SQLITE_BUSY;
    if (isDamage(rc))
        rc = replaceDamaged() ? write(batch) : SQLITE_BUSY; // not open again: locked
    if (m_unusable)
        return;
    if ((rc & 0xff) == SQLITE_FULL && m_db) {
        // Frames of the failed transaction stay in the log: give them back and try once more.
        m_db->exec("PRAGMA wal_checkpoint(TRUNCATE)");
        rc = write(batch);
    }
    if (rc == SQLITE_OK) {
        m_reported.fill(false); // a fault that comes again is said again
        return;
    }
    report(rc);
    keepForRetry(std::move(batch));
}

int ArchiveWriter::write(const std::vector<QueuedTick>& batch)
{
    sizeLog();
    int rc = m_db->exec("BEGIN IMMEDIATE");
    if (rc != SQLITE_OK)
        return rc;
    if (!m_runs.empty() && !runsStillExist()) {
        m_runs.clear();
        m_layout.clear();
    }
    for (const QueuedTick& tick : batch) {
        if ((rc = writeTick(tick)) != SQLITE_OK)
            break;
    }
    if (rc == SQLITE_OK)
        rc = finishRuns();
    if (rc == SQLITE_OK)
        rc = prune(batch.back().timeMs);
    if (rc == SQLITE_OK)
        rc = releaseFreePages();
    if (rc == SQLITE_OK)
        rc = m_db->exec("COMMIT");
    if (rc != SQLITE_OK) {
        m_db->exec("ROLLBACK");
        // What the rolled-back transaction created is gone: start again from nothing.
        m_runs.clear();
        m_layout.clear();
    }
    return rc;
}

// Only what changed gets a row: the file's latest row for the series is the comparison, so
// a program that links again (or several recording the same item) adds nothing.
int ArchiveWriter::writeItemInfo(const ItemInfoNote& note)
{
    SqliteStatement latest = m_db->prepare(QStringLiteral(
        "SELECT unit, low, high, decimals, description, alarm_low, alarm_high FROM series_info"
        " WHERE item = ?1 AND topic = ?2 AND server = ?3 ORDER BY t_ms DESC LIMIT 1"));
    if (!latest.isValid()) {
        // Made by a program from before the table while this one waited for the file.
        if (const int rc = m_db->exec(schema::kCreateItemInfoTables); rc != SQLITE_OK)
            return rc;
        return writeItemInfo(note);
    }
    latest.bind(1, note.key.item).bind(2, note.key.topic).bind(3, note.key.server);
    const int found = latest.step();
    if (found != SQLITE_ROW && found != SQLITE_DONE)
        return found;
    const ItemInfo known = found == SQLITE_ROW ? schema::readItemInfo(latest, 0) : ItemInfo{};
    if (known == note.info)
        return SQLITE_OK;
    SqliteStatement insert = m_db->prepare(QStringLiteral(
        "INSERT INTO series_info VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11)"));
    insert.bind(1, note.timeMs)
        .bind(2, note.key.server)
        .bind(3, note.key.topic)
        .bind(4, note.key.item);
    schema::bindItemInfo(insert, 5, note.info);
    const int rc = insert.step();
    return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

int ArchiveWriter::writeTick(const QueuedTick& tick)
{
    for (const ItemInfoNote& note : tick.infos) {
        if (const int rc = writeItemInfo(note); rc != SQLITE_OK)
            return rc;
    }
    for (const ArchivedEvent& event : tick.events) {
        if (const int rc = writeEvent(event); rc != SQLITE_OK)
            return rc;
    }
    if (tick.samples.empty())
        return SQLITE_OK;
    const bool sameLayout =
        tick.samples.size() == m_layout.size() &&
        std::equal(m_layout.begin(), m_layout.end(), tick.samples.begin(),
                   [](const SeriesKey& key, const auto& sample) { return key == sample.first; });
    if (!sameLayout) {
        if (const int rc = startRuns(tick); rc != SQLITE_OK)
            return rc;
    }
    for (Run& run : m_runs) {
        if (int rc = insertTick(run, tick); rc != SQLITE_OK)
            return rc;
        run.lastMs = tick.timeMs;
        for (std::size_t level = 0; level < kRollupLevels.size(); ++level) {
            Bucket& bucket = run.buckets[level];
            const qint64 startMs = floorTo(tick.timeMs, kRollupLevels[level].bucketMs);
            if (bucket.startMs == startMs)
                continue;
            if (bucket.dirty) {
                if (int rc = writeBucket(run, level, bucket); rc != SQLITE_OK)
                    return rc;
            }
            if (level == kBlockLevel && bucket.startMs >= 0) {
                if (int rc = closeIntoBlock(run, bucket, startMs); rc != SQLITE_OK)
                    return rc;
            }
            bucket = Bucket{};
            bucket.startMs = startMs;
        }
        addToBuckets(run, tick);
    }
    return SQLITE_OK;
}

int ArchiveWriter::writeEvent(const ArchivedEvent& archived)
{
    if (!m_insertEvent.isValid())
        return SQLITE_OK; // a file this build could not give the table to
    const AlarmEvent& e = archived.event;
    sqlite3_stmt* s = m_insertEvent.get();
    sqlite3_reset(s);
    sqlite3_clear_bindings(s);
    const auto bindText = [s](int index, const QString& text) {
        const QByteArray bytes = text.toUtf8();
        sqlite3_bind_text(s, index, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
    };
    const auto bindNumber = [s](int index, std::optional<double> v) {
        if (v)
            sqlite3_bind_double(s, index, *v);
    };
    sqlite3_bind_int64(s, 1, e.timeMs);
    bindText(2, archived.key.server);
    bindText(3, archived.key.topic);
    bindText(4, archived.key.item);
    bindText(5, QLatin1String(AlarmEventWord(e.kind)));
    if (e.alarmId != 0)
        sqlite3_bind_int64(s, 6, e.alarmId);
    const bool limits = e.kind == AlarmEventKind::Limits;
    // A change of limits shows the high one as its limit and the low one as its value.
    bindNumber(7, limits ? e.limits.high : e.limit);
    bindNumber(8, limits ? e.limits.low : e.value);
    bindNumber(9, e.worstValue);
    if (e.worstTimeMs)
        sqlite3_bind_int64(s, 10, *e.worstTimeMs);
    if (limits) {
        bindNumber(11, e.limits.low);
        bindNumber(12, e.limits.high);
        sqlite3_bind_double(s, 13, e.limits.deadband);
        sqlite3_bind_double(s, 14, e.limits.delaySeconds);
    }
    const int rc = sqlite3_step(s);
    return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

// A layout of more than eight slots is recorded as several runs of up to eight.
int ArchiveWriter::startRuns(const QueuedTick& tick)
{
    if (const int rc = finishRuns(); rc != SQLITE_OK)
        return rc;
    m_runs.clear();
    m_layout.clear();
    SqliteStatement addRun = m_db->prepare(
        QStringLiteral("INSERT INTO runs(first_ms, last_ms, slots) VALUES(?1, ?1, ?2)"));
    SqliteStatement addSeries =
        m_db->prepare(QStringLiteral("INSERT INTO series VALUES(?1, ?2, ?3, ?4, ?5)"));
    if (!addRun.isValid() || !addSeries.isValid())
        return m_db->lastCode();
    const int total = int(tick.samples.size());
    for (int first = 0; first < total; first += kSlotsPerRun) {
        Run run;
        run.first = first;
        run.count = std::min(kSlotsPerRun, total - first);
        if (int rc = doneOrError(addRun.reset().bind(1, tick.timeMs).bind(2, run.count).run()))
            return rc;
        run.id = sqlite3_last_insert_rowid(m_db->get());
        m_ownRuns.push_back(run.id);
        for (int slot = 0; slot < run.count; ++slot) {
            const SeriesKey& key = tick.samples[std::size_t(first + slot)].first;
            addSeries.reset().bind(1, run.id).bind(2, slot).bind(3, key.server);
            addSeries.bind(4, key.topic).bind(5, key.item);
            if (int rc = doneOrError(addSeries.run()))
                return rc;
        }
        m_runs.push_back(run);
    }
    for (const auto& sample : tick.samples)
        m_layout.push_back(sample.first);
    return SQLITE_OK;
}

// Pruning by another writer may have taken a run that stood still (recording stopped).
bool ArchiveWriter::runsStillExist()
{
    SqliteStatement find = m_db->prepare(QStringLiteral("SELECT 1 FROM runs WHERE run = ?1"));
    return std::all_of(m_runs.begin(), m_runs.end(), [&find](const Run& run) {
        return find.reset().bind(1, run.id).step() == SQLITE_ROW;
    });
}

int ArchiveWriter::insertTick(Run& run, const QueuedTick& tick)
{
    const qint64 firstN = &run - m_runs.data();
    for (qint64 n = firstN; n < firstN + kKeysPerMs; ++n) {
        m_insertTick.reset().bind(1, firstKey(tick.timeMs) + n % kKeysPerMs).bind(2, run.id);
        for (int slot = 0; slot < run.count; ++slot)
            bindSample(m_insertTick, 3 + slot, tick.samples[std::size_t(run.first + slot)].second);
        const int rc = m_insertTick.step();
        sqlite3_reset(m_insertTick.get());
        if (!isConstraint(rc))
            return doneOrError(rc);
    }
    return SQLITE_OK; // 128 rows in one millisecond: this one is dropped
}

void ArchiveWriter::addToBuckets(Run& run, const QueuedTick& tick)
{
    for (Bucket& bucket : run.buckets) {
        bucket.dirty = true;
        for (int slot = 0; slot < run.count; ++slot) {
            const Sample& sample = tick.samples[std::size_t(run.first + slot)].second;
            if (!sample.hasValue())
                continue;
            const auto s = std::size_t(slot);
            bucket.lo[s] = bucket.has[s] ? std::min(bucket.lo[s], sample.value) : sample.value;
            bucket.hi[s] = bucket.has[s] ? std::max(bucket.hi[s], sample.value) : sample.value;
            bucket.has[s] = true;
        }
    }
}

int ArchiveWriter::writeBucket(const Run& run, std::size_t level, Bucket& bucket)
{
    const bool known = bucket.key >= 0;
    SqliteStatement& statement = known ? m_replaceRollup[level] : m_insertRollup[level];
    const qint64 firstN = known ? 0 : &run - m_runs.data();
    for (qint64 n = firstN; n < firstN + kKeysPerMs; ++n) {
        const qint64 key = known ? bucket.key : firstKey(bucket.startMs) + n % kKeysPerMs;
        statement.reset().bind(1, key).bind(2, run.id);
        for (int slot = 0; slot < run.count; ++slot) {
            const auto s = std::size_t(slot);
            if (!bucket.has[s])
                continue;
            bindNumber(statement, 3 + 2 * slot, bucket.lo[s]);
            bindNumber(statement, 4 + 2 * slot, bucket.hi[s]);
        }
        const int rc = statement.step();
        sqlite3_reset(statement.get());
        if (!isConstraint(rc)) {
            if (rc == SQLITE_DONE) {
                bucket.key = key;
                bucket.dirty = false;
            }
            return doneOrError(rc);
        }
    }
    return SQLITE_OK;
}

// A closed 10-second bucket goes into its hour's block, which is written as soon as the next
// bucket lies outside that hour.
int ArchiveWriter::closeIntoBlock(Run& run, const Bucket& bucket, qint64 nextStartMs)
{
    const qint64 blockStartMs = floorTo(bucket.startMs, kBlockMs);
    if (run.blockStartMs != blockStartMs) {
        // A clock stepped back re-enters an hour: its block so far is written as it is.
        if (int rc = writeBlock(run); rc != SQLITE_OK)
            return rc;
        run.blockStartMs = blockStartMs;
        run.block.emplace(run.count);
    }
    const int index = int((bucket.startMs - blockStartMs) / kRollupLevels[kBlockLevel].bucketMs);
    for (int slot = 0; slot < run.count; ++slot) {
        const auto s = std::size_t(slot);
        if (bucket.has[s])
            run.block->widen(index, slot, bucket.lo[s], bucket.hi[s]);
    }
    if (floorTo(nextStartMs, kBlockMs) != blockStartMs)
        return writeBlock(run);
    return SQLITE_OK;
}

int ArchiveWriter::writeBlock(Run& run)
{
    if (!run.block || !m_insertBlock.isValid())
        return SQLITE_OK;
    const QByteArray bytes = run.block->bytes();
    run.block.reset();
    const qint64 firstN = &run - m_runs.data();
    for (qint64 n = firstN; n < firstN + kKeysPerMs; ++n) {
        m_insertBlock.reset().bind(1, firstKey(run.blockStartMs) + n % kKeysPerMs).bind(2, run.id);
        sqlite3_bind_blob(m_insertBlock.get(), 3, bytes.constData(), int(bytes.size()),
                          SQLITE_STATIC);
        const int rc = m_insertBlock.step();
        sqlite3_reset(m_insertBlock.get());
        if (!isConstraint(rc))
            return doneOrError(rc);
    }
    return SQLITE_OK;
}

// Writes the open rollup buckets and the runs' last tick times.
int ArchiveWriter::finishRuns()
{
    SqliteStatement update =
        m_db->prepare(QStringLiteral("UPDATE runs SET last_ms = ?1 WHERE run = ?2"));
    for (Run& run : m_runs) {
        for (std::size_t level = 0; level < run.buckets.size(); ++level) {
            if (!run.buckets[level].dirty)
                continue;
            if (int rc = writeBucket(run, level, run.buckets[level]); rc != SQLITE_OK)
                return rc;
        }
        if (int rc = doneOrError(update.reset().bind(1, run.lastMs).bind(2, run.id).run()))
            return rc;
    }
    return SQLITE_OK;
}

// One small step a second: ticks and rollups older than the days kept, then, while the
// file is over its size, the oldest ticks; then the runs none of whose ticks are left.
int ArchiveWriter::prune(qint64 newestMs)
{
    // Any number of days: a limit before the earliest time a key can hold keeps everything.
    const qint64 keptMs = std::clamp<qint64>(m_limits.days, 1, kMaxKeptDays) * kDayMs;
    const qint64 nowMs = retentionNowMs(newestMs);
    qint64 belowKey =
        nowMs - keptMs < kEarliestKeyMs ? firstKey(kEarliestKeyMs) : firstKey(nowMs - keptMs);
    m_overSize = usedBytes() > m_limits.maxMB * (1 << 20);
    if (m_overSize) {
        const qint64 stepKey = m_db->queryInteger(
            QStringLiteral("SELECT key FROM ticks ORDER BY key LIMIT 1 OFFSET %1")
                .arg(kPruneStepRows),
            belowKey);
        belowKey = std::max(belowKey, stepKey);
    }
    if (int rc = pruneTable("ticks", belowKey); rc != SQLITE_OK)
        return rc;
    for (const RollupLevel& level : kRollupLevels) {
        if (int rc = pruneTable(level.table, belowKey); rc != SQLITE_OK)
            return rc;
    }
    // A block that starts before the limit goes whole: its hour is then read from the rows.
    if (m_insertBlock.isValid()) {
        if (int rc = pruneTable(kBlockTable, belowKey); rc != SQLITE_OK)
            return rc;
    }
    const qint64 oldestMs =
        timeOfKey(m_db->queryInteger(QStringLiteral("SELECT min(key) FROM ticks"), belowKey));
    SqliteStatement dropSeries = m_db->prepare(QStringLiteral(
        "DELETE FROM series WHERE run IN (SELECT run FROM runs WHERE last_ms < ?1)"));
    SqliteStatement dropRuns = m_db->prepare(QStringLiteral("DELETE FROM runs WHERE last_ms < ?1"));
    if (int rc = doneOrError(dropSeries.bind(1, oldestMs).run()))
        return rc;
    // Events go by their age alone: they are few, and one may come before the first tick.
    if (m_insertEvent.isValid()) {
        SqliteStatement dropEvents =
            m_db->prepare(QStringLiteral("DELETE FROM alarm_events WHERE t_ms < ?1"));
        if (int rc = doneOrError(dropEvents.bind(1, nowMs - keptMs).run()))
            return rc;
    }
    return doneOrError(dropRuns.bind(1, oldestMs).run());
}

// Age counts from this writer's newest tick only as far as the file confirms it: the newest
// tick of the other runs, or the file's newest when this writer opened it plus the time it
// has run since. A clock set a year ahead then makes nothing that others recorded look a
// year old; a file that only this writer has written ages by its clock alone.
qint64 ArchiveWriter::retentionNowMs(qint64 newestMs)
{
    QStringList own;
    for (const qint64 run : m_ownRuns)
        own << QString::number(run);
    const qint64 othersNewest = m_db->queryInteger(
        QStringLiteral("SELECT max(last_ms) FROM runs WHERE run NOT IN (%1)").arg(own.join(u',')),
        kNoTime);
    qint64 confirmedMs = othersNewest;
    if (m_openedNewestMs) {
        const auto ran = std::chrono::steady_clock::now() - m_openedAt;
        confirmedMs = std::max(
            confirmedMs,
            *m_openedNewestMs + std::chrono::duration_cast<std::chrono::milliseconds>(ran).count());
    }
    return confirmedMs == kNoTime ? newestMs : std::min(newestMs, confirmedMs);
}

int ArchiveWriter::pruneTable(const char* table, qint64 belowKey)
{
    const auto name = QLatin1String(table);
    const qint64 oldest =
        m_db->queryInteger(QStringLiteral("SELECT min(key) FROM %1").arg(name), belowKey);
    if (oldest >= belowKey)
        return SQLITE_OK;
    SqliteStatement remove =
        m_db->prepare(QStringLiteral("DELETE FROM %1 WHERE key < ?1 AND key <= coalesce("
                                     "(SELECT key FROM %1 ORDER BY key LIMIT 1 OFFSET %2), ?1)")
                          .arg(name)
                          .arg(kPruneStepRows - 1));
    if (!remove.isValid())
        return m_db->lastCode();
    return doneOrError(remove.bind(1, belowKey).run());
}

// Free pages are given back after each step (or used again before the file grows), so
// they do not count; the log counts at the size it may reach: its checkpoint size and the
// transaction that crosses it.
qint64 ArchiveWriter::usedBytes()
{
    const qint64 pages = m_db->queryInteger(QStringLiteral("PRAGMA page_count"));
    const qint64 freePages = m_db->queryInteger(QStringLiteral("PRAGMA freelist_count"));
    const qint64 pageSize = m_db->queryInteger(QStringLiteral("PRAGMA page_size"), 4096);
    const qint64 logBytes = QFileInfo(m_path + QStringLiteral("-wal")).size();
    return (pages - freePages) * pageSize + std::max(logBytes, 2 * m_logBytes);
}

// The file shrinks by the pages pruning freed, a bounded number per step.
int ArchiveWriter::releaseFreePages()
{
    if (m_convertDue)
        return SQLITE_OK; // such a file keeps its free pages until it is converted
    const qint64 freePages = m_db->queryInteger(QStringLiteral("PRAGMA freelist_count"));
    if (freePages <= 0)
        return SQLITE_OK;
    return m_db->exec(QStringLiteral("PRAGMA incremental_vacuum(%1)")
                          .arg(std::min<qint64>(freePages, kVacuumStepPages)));
}

void ArchiveWriter::keepForRetry(std::vector<QueuedTick> batch)
{
    std::lock_guard lock(m_mutex);
    m_queue.insert(m_queue.begin(), std::make_move_iterator(batch.begin()),
                   std::make_move_iterator(batch.end()));
    trimQueue(m_queue, kKeptWhileFailing);
}

void ArchiveWriter::report(int code)
{
    const int primary = code & 0xff;
    ArchiveFault fault = ArchiveFault::IoError;
    if (primary == SQLITE_FULL)
        fault = ArchiveFault::DiskFull;
    else if (primary == SQLITE_BUSY || primary == SQLITE_LOCKED)
        fault = ArchiveFault::Busy;
    bool& reported = m_reported[std::size_t(fault)];
    if (reported)
        return;
    reported = true;
    static constexpr int kTextIds[] = {text::kArchiveDiskFull, text::kArchiveIoError,
                                       text::kArchiveBusy};
    m_onFault(fault, ResText(kTextIds[int(fault)]).arg(m_path));
}

} // namespace orvant::recording
