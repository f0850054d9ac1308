/*
 * Reads series, item information and alarm events back from an archive. Samples and columns start
 * from runsOf(), which turns a series name into runs and slots; each run is then read by a range
 * of keys, from the ticks or, for wide columns, from rollup buckets and hour blocks. Reads share
 * one connection opened without SQLite's locking, so one thread at a time may use a reader. If
 * opening fails, the connection is closed, the reason stays in errorText() and reads come back
 * empty.
 */
#include "recording/archive_reader.h"

#include "core/string_ids.h"
#include "core/string_table.h"
#include "recording/archive_schema.h"
#include "recording/sqlite_connection.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cmath>

namespace orvant::recording {

using namespace schema;

struct ArchiveReader::Connection
{
    SqliteConnection db;
    // Set by the constructor only; a later read that fails leaves it as it is and returns less or
    // nothing.
    QString error;
    // Once a writer has added the hour blocks, the table stays: asked until it is there.
    bool hasBlocks = false;
};

namespace {

// A run that recorded the series, and in which of its slots.
struct RunSlot
{
    qint64 run = 0;
    // Names the value columns: slot 3 is v3 in the ticks and lo3 and hi3 in the rollups.
    int slot = 0;
    qint64 firstMs = 0;
    qint64 lastMs = 0;
};

// A file that starts as SQLite's do but cannot be read as such was an archive once.
bool startsLikeSqlite(const QString& path)
{
    QFile file(path);
    // False also when the file cannot be read, so that the constructor does not call it damaged.
    return file.open(QIODevice::ReadOnly) && file.read(16) == QByteArray("SQLite format 3\0", 16);
}

std::optional<double> optionalNumber(const SqliteStatement& query, int column)
{
    // SQLite reads NULL as 0.0, so without this check a missing limit would look like a limit of
    // 0.
    if (query.isNull(column))
        return std::nullopt;
    return sqlite3_column_double(query.get(), column);
}

AlarmEvent readEvent(const SqliteStatement& q)
{
    AlarmEvent e;
    e.timeMs = q.integer(0);
    // A kind without a known name is read as Limits, and its numbers are then taken from columns
    // 10 to 13.
    e.kind = AlarmEventKindOf(q.text(4)).value_or(AlarmEventKind::Limits);
    e.alarmId = q.isNull(5) ? 0 : q.integer(5);
    if (e.kind == AlarmEventKind::Limits) {
        // A NULL low or high stays unset, meaning no such limit, while deadband and delay fall
        // back to 0.
        e.limits = {optionalNumber(q, 10), optionalNumber(q, 11),
                    optionalNumber(q, 12).value_or(0.0), optionalNumber(q, 13).value_or(0.0)};
    } else {
        e.limit = optionalNumber(q, 6);
        e.value = optionalNumber(q, 7);
    }
    e.worstValue = optionalNumber(q, 8);
    if (!q.isNull(9))
        e.worstTimeMs = q.integer(9);
    return e;
}

// readEvent() and eventsOf() take these by position (kind is 4, low is 10), so a change of order
// here must be made there too.
constexpr const char* kEventColumns =
    "t_ms, server, topic, item, kind, alarm_id, limit_value, value, worst_value, worst_t_ms,"
    " low, high, deadband, delay_s";

// Returns a result code, not a number of objects: SQLITE_OK once the whole schema could be read,
// else the error that stopped it.
int countSchemaObjects(SqliteConnection& db)
{
    SqliteStatement names = db.prepare(QStringLiteral("SELECT name FROM sqlite_schema"));
    if (!names.isValid())
        return db.lastCode();
    int rc = SQLITE_ROW;
    while ((rc = names.step()) == SQLITE_ROW) {
    }
    return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

} // namespace

ArchiveReader::ArchiveReader(const QString& path) : m_connection(std::make_unique<Connection>())
{
    SqliteConnection& db = m_connection->db;
    if (!QFileInfo::exists(path)) {
        m_connection->error = QStringLiteral("no such file: %1").arg(path);
        return;
    }
    // Opened for writing although it only reads, because a reader of a WAL database may have to
    // set up the shared-memory file or recover the log. query_only below then refuses changes to
    // the data.
    if (db.open(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX) != SQLITE_OK) {
        m_connection->error = db.lastError();
        return;
    }
    sqlite3_busy_timeout(db.get(), 2000);
    db.exec("PRAGMA query_only = 1");
    // Reading the table of tables finds a damaged file at once, not as empty reads later.
    SqliteStatement id = db.prepare(QStringLiteral("PRAGMA application_id"));
    int rc = id.isValid() ? id.step() : db.lastCode();
    // A row with another id is a sound database of some other program; rc stays SQLITE_ROW then,
    // which the texts below rely on.
    const bool ours = rc == SQLITE_ROW && id.integer(0) == kApplicationId;
    if (ours)
        rc = countSchemaObjects(db);
    if (ours && rc == SQLITE_OK)
        return;
    // Reduces extended codes to the primary one: SQLITE_CORRUPT_VTAB, 267, becomes 11,
    // SQLITE_CORRUPT.
    const int primary = rc & 0xff;
    // The order matters: SQLITE_NOTADB means damage if the header is SQLite's, and a foreign file
    // otherwise, which the next branch catches.
    if ((primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB) && startsLikeSqlite(path))
        m_connection->error = ResText(text::kArchiveDamaged).arg(path, db.lastError());
    else if (rc == SQLITE_ROW || rc == SQLITE_DONE || primary == SQLITE_NOTADB)
        m_connection->error = QStringLiteral("not a recording archive: %1").arg(path);
    else
        m_connection->error = QStringLiteral("%1: %2").arg(path, db.lastError());
    // Comes last, as the texts above ask the connection for its error. From here on isOpen() is
    // false.
    db.close();
}

ArchiveReader::~ArchiveReader()
{
    // The last connection to close deletes the log by its name: should the file have been
    // moved aside (damaged), that name is the new file's log.
    int moved = 0;
    SqliteConnection& db = m_connection->db;
    // The option has to be set while the connection is open; it closes afterwards, when
    // m_connection is destroyed.
    if (db.isOpen() &&
        sqlite3_file_control(db.get(), "main", SQLITE_FCNTL_HAS_MOVED, &moved) == SQLITE_OK &&
        moved != 0)
        sqlite3_db_config(db.get(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
}

bool ArchiveReader::isOpen() const
{
    return m_connection->db.isOpen();
}

QString ArchiveReader::errorText() const
{
    return m_connection->error;
}

std::vector<SeriesKey> ArchiveReader::series()
{
    std::vector<SeriesKey> keys;
    if (!isOpen())
        return keys;
    // Ordered by when each series was first recorded; of series that began in the same
    // millisecond, the one with the lowest run number comes first.
    SqliteStatement query = m_connection->db.prepare(
        QStringLiteral("SELECT server, topic, item FROM series JOIN runs USING(run)"
                       " GROUP BY server, topic, item ORDER BY min(first_ms), min(run)"));
    while (query.isValid() && query.step() == SQLITE_ROW)
        keys.push_back({query.text(0), query.text(1), query.text(2)});
    return keys;
}

namespace {

// Names match without regard to ASCII case, as the links match them: a series recorded as
// "QDSV" is found as "qdsv".
std::vector<RunSlot> runsOf(SqliteConnection& db, const SeriesKey& key)
{
    // A series has an entry for each run it took part in, and two for one run if it stood in two
    // of its slots.
    std::vector<RunSlot> runs;
    SqliteStatement query = db.prepare(QStringLiteral(
        "SELECT s.run, s.slot, r.first_ms, r.last_ms FROM series AS s JOIN runs AS r USING(run)"
        " WHERE s.item = ?1 COLLATE NOCASE AND s.topic = ?2 COLLATE NOCASE"
        " AND s.server = ?3 COLLATE NOCASE ORDER BY r.first_ms"));
    if (!query.isValid())
        return runs;
    query.bind(1, key.item).bind(2, key.topic).bind(3, key.server);
    while (query.step() == SQLITE_ROW)
        runs.push_back(
            {query.integer(0), int(query.integer(1)), query.integer(2), query.integer(3)});
    return runs;
}

} // namespace

// Needs the changes in order of time, as itemInfoChanges() returns them. The change in force is
// the one before the first later one: with changes at 100 and 200, time 199 gives the first and
// 200 the second. Time 50 gives the first as well, the earliest that is known.
ItemInfo ItemInfoAt(const std::vector<ItemInfoChange>& changes, qint64 timeMs)
{
    if (changes.empty())
        return {};
    const auto after = std::upper_bound(
        changes.begin(), changes.end(), timeMs,
        [](qint64 time, const ItemInfoChange& change) { return time < change.timeMs; });
    return after == changes.begin() ? after->info : std::prev(after)->info;
}

std::vector<ItemInfoChange> ArchiveReader::itemInfoChanges(const SeriesKey& key)
{
    std::vector<ItemInfoChange> changes;
    if (!isOpen())
        return changes;
    SqliteStatement query = m_connection->db.prepare(QStringLiteral(
        "SELECT t_ms, unit, low, high, decimals, description, alarm_low, alarm_high"
        " FROM series_info WHERE item = ?1 COLLATE NOCASE AND topic = ?2 COLLATE NOCASE"
        " AND server = ?3 COLLATE NOCASE ORDER BY t_ms"));
    // A file without the series_info table fails here and yields no changes.
    if (!query.isValid())
        return changes;
    query.bind(1, key.item).bind(2, key.topic).bind(3, key.server);
    // Column 0 is the time of the change; the item's own fields begin at column 1, in the order of
    // the SELECT.
    while (query.step() == SQLITE_ROW)
        changes.push_back({query.integer(0), readItemInfo(query, 1)});
    return changes;
}

std::optional<std::pair<qint64, qint64>> ArchiveReader::timeRange(const SeriesKey& key)
{
    if (!isOpen())
        return std::nullopt;
    const std::vector<RunSlot> runs = runsOf(m_connection->db, key);
    if (runs.empty())
        return std::nullopt;
    qint64 first = runs.front().firstMs;
    qint64 last = runs.front().lastMs;
    // Runs are sorted by start but may overlap when several programs record, so the last one need
    // not end last: runs 0 to 500 and 100 to 300 end at 500.
    for (const RunSlot& run : runs) {
        first = std::min(first, run.firstMs);
        last = std::max(last, run.lastMs);
    }
    // The oldest ticks of a run may have been pruned since it started.
    const qint64 oldestKey =
        m_connection->db.queryInteger(QStringLiteral("SELECT min(key) FROM ticks"), 0);
    // With a run from 1000 to 5000 and the file's oldest tick at 3000, the range is 3000 to 5000.
    // With the oldest tick at 6000, nothing of the run is left and there is no range.
    first = std::max(first, timeOfKey(oldestKey));
    if (first > last)
        return std::nullopt;
    return std::make_pair(first, last);
}

std::optional<qint64> ArchiveReader::firstTickFrom(const std::vector<SeriesKey>& keys,
                                                   qint64 fromMs)
{
    if (!isOpen())
        return std::nullopt;
    std::vector<RunSlot> runs;
    for (const SeriesKey& key : keys) {
        for (const RunSlot& run : runsOf(m_connection->db, key)) {
            // Runs that ended before the moment cannot hold the tick, which saves a query for
            // each.
            if (run.lastMs >= fromMs)
                runs.push_back(run);
        }
    }
    SqliteStatement query = m_connection->db.prepare(
        QStringLiteral("SELECT key FROM ticks WHERE key BETWEEN ?1 AND ?2 AND run = ?3"
                       " ORDER BY key LIMIT 1"));
    std::optional<qint64> first;
    for (const RunSlot& run : runs) {
        const qint64 from = std::max(fromMs, run.firstMs);
        // Skips a run that cannot improve the result: once a tick at 1200 is found, a run that
        // starts at 1500 has nothing earlier.
        if (!query.isValid() || (first && from >= *first))
            continue;
        // One statement serves all runs, so it is reset before new values are bound. The run is
        // compared too, since keys of other runs may lie in the same span.
        query.reset().bind(1, firstKey(from)).bind(2, lastKey(run.lastMs)).bind(3, run.run);
        if (query.step() == SQLITE_ROW) {
            // A gap counts as well: the query asks whether the run has a tick, not whether the
            // series has a value in it.
            const qint64 timeMs = timeOfKey(query.integer(0));
            first = first ? std::min(*first, timeMs) : timeMs;
        }
    }
    return first;
}

std::vector<Sample> ArchiveReader::readSamples(const SeriesKey& key, qint64 fromMs, qint64 toMs,
                                               std::size_t limit)
{
    m_lastRowsRead = 0;
    std::vector<Sample> samples;
    if (!isOpen())
        return samples;
    const std::vector<RunSlot> runs = runsOf(m_connection->db, key);
    for (const RunSlot& run : runs) {
        // Both ends are inclusive and cut to the run, so a run outside the wanted time costs no
        // query.
        const qint64 from = std::max(fromMs, run.firstMs);
        const qint64 to = std::min(toMs, run.lastMs);
        if (from > to)
            continue;
        // The slot is part of a column name, which cannot be a bound parameter, so each run needs
        // a statement of its own.
        SqliteStatement query = m_connection->db.prepare(
            QStringLiteral("SELECT key, v%1 FROM ticks WHERE key BETWEEN ?1 AND ?2 AND run = ?3")
                .arg(run.slot));
        if (!query.isValid())
            continue;
        query.bind(1, firstKey(from)).bind(2, lastKey(to)).bind(3, run.run);
        // Stops at one sample more than `limit`, so a caller can tell a cut result from a full
        // one: a limit of 1000 gives up to 1001. The count goes through the runs in order of
        // start, before the sorting below.
        while (samples.size() <= limit && query.step() == SQLITE_ROW) {
            samples.push_back(readSample(query, 1, timeOfKey(query.integer(0))));
            ++m_lastRowsRead;
        }
    }
    // Samples were collected run by run, and runs can overlap in time. A stable sort keeps samples
    // of equal time in the order of their runs.
    if (runs.size() > 1)
        std::stable_sort(samples.begin(), samples.end(),
                         [](const Sample& a, const Sample& b) { return a.timeMs < b.timeMs; });
    return samples;
}

std::vector<ColumnRange> ArchiveReader::readColumns(const SeriesKey& key, qint64 fromMs,
                                                    qint64 toMs, int columns)
{
    // Hands the work to the overload for several series, as a list of one.
    std::vector<std::vector<ColumnRange>> ranges =
        readColumns(std::vector{key}, fromMs, toMs, columns);
    return ranges.empty() ? std::vector<ColumnRange>{} : std::move(ranges.front());
}

namespace {

// The coarsest rollup whose buckets are no wider than a column, none for the ticks.
const RollupLevel* levelFor(double columnMs)
{
    const RollupLevel* level = nullptr;
    // The last match wins, so the levels must stand from fine to coarse. With levels of 1 s, 10 s
    // and 60 s, a column of 15 s would take the 10 s one.
    for (const RollupLevel& candidate : kRollupLevels) {
        if (double(candidate.bucketMs) <= columnMs)
            level = &candidate;
    }
    return level;
}

// A run and, for each of its slots wanted, the list of columns it widens.
struct RunRead
{
    RunSlot span; // first and last tick of the run; slot unused
    // Each entry is a slot number and a list inside the result of readColumns(). The outer list
    // has its full size beforehand and must not grow while these pointers are in use.
    std::vector<std::pair<int, std::vector<ColumnRange>*>> wanted;
};

// The bucket starts of a run that hold some of [fromMs, toMs).
struct BucketSpan
{
    // Both ends are inclusive; first beyond last means that there is nothing to read.
    qint64 first;
    qint64 last;
};

// For buckets of 10000 ms and a span from 25000, the first start allowed is 15001: the bucket at
// 20000 still reaches into the span, the one at 10000 does not. The run's first tick is widened
// likewise, as its bucket may start before it.
BucketSpan bucketsOf(const RollupLevel& level, const RunRead& run, const ColumnMap& columnOf,
                     qint64 toMs)
{
    // A bucket that starts before the span still holds some of it.
    return {std::max(columnOf.fromMs - level.bucketMs + 1, run.span.firstMs - level.bucketMs),
            std::min(toMs - 1, run.span.lastMs)};
}

// Widens the columns of each wanted slot of a run from the run's buckets of one level that
// start in `span`; returns the rows stepped through.
qint64 readBuckets(SqliteConnection& db, const RollupLevel& level, const RunRead& run,
                   const ColumnMap& columnOf, const BucketSpan& span)
{
    if (span.first > span.last)
        return 0;
    // All wanted slots go into one SELECT, so each row is stepped through once however many series
    // share the run.
    QString fields;
    for (const auto& [slot, columns] : run.wanted)
        fields += QStringLiteral(", lo%1, hi%1").arg(slot);
    SqliteStatement query =
        db.prepare(QStringLiteral("SELECT key%1 FROM %2 WHERE key BETWEEN ?1 AND ?2 AND run = ?3")
                       .arg(fields, QLatin1String(level.table)));
    if (!query.isValid())
        return 0;
    query.bind(1, firstKey(span.first)).bind(2, lastKey(span.last)).bind(3, run.span.run);
    qint64 rows = 0;
    while (query.step() == SQLITE_ROW) {
        ++rows;
        // A bucket counts wholly for the column its start falls in. Being no wider than a column,
        // it reaches at most into the next.
        const std::size_t column = columnOf(timeOfKey(query.integer(0)));
        for (std::size_t i = 0; i < run.wanted.size(); ++i) {
            // Column 0 is the key, then come pairs in the order of `wanted`: the third slot, i =
            // 2, has lo in column 5 and hi in column 6.
            const auto lo = readNumber(query, int(1 + 2 * i));
            const auto hi = readNumber(query, int(2 + 2 * i));
            if (lo && hi)
                (*run.wanted[i].second)[column].widen(*lo, *hi);
        }
    }
    return rows;
}

// False for a file to which no writer has added the table yet; this connection cannot add it,
// being query_only.
bool hasBlocks(SqliteConnection& db)
{
    return db.queryInteger(QStringLiteral("SELECT count(*) FROM sqlite_schema"
                                          " WHERE type = 'table' AND name = '%1'")
                               .arg(QLatin1String(kBlockTable))) > 0;
}

// Widens the columns from the hour blocks of the 10-second buckets of `span`, and from the
// rows for the hours that have no (readable) block; returns the rows stepped through.
qint64 readBlocks(SqliteConnection& db, const RunRead& run, const ColumnMap& columnOf,
                  const BucketSpan& span)
{
    if (span.first > span.last)
        return 0;
    const qint64 bucketMs = kRollupLevels[kBlockLevel].bucketMs;
    // Blocks are keyed by the start of their hour, so a span that begins at half past needs the
    // block that began before it.
    const qint64 firstBlockMs = floorTo(span.first, kBlockMs);
    SqliteStatement query = db.prepare(
        QStringLiteral("SELECT key, data FROM %1 WHERE key BETWEEN ?1 AND ?2 AND run = ?3")
            .arg(QLatin1String(kBlockTable)));
    // Without a usable block query, the whole span is read from the rows.
    if (!query.isValid())
        return readBuckets(db, kRollupLevels[kBlockLevel], run, columnOf, span);
    query.bind(1, firstKey(firstBlockMs)).bind(2, lastKey(span.last)).bind(3, run.span.run);
    qint64 rows = 0;
    std::vector<qint64> covered; // the hours read from blocks
    while (query.step() == SQLITE_ROW) {
        ++rows;
        const qint64 blockMs = timeOfKey(query.integer(0));
        // SQLite keeps the blob's memory only until the next step(), so the block is used up
        // within this turn of the loop.
        const auto block = BlockData::fromBytes(sqlite3_column_blob(query.get(), 1),
                                                sqlite3_column_bytes(query.get(), 1));
        // All wanted slots must be in the block. Otherwise the hour would count as covered while
        // some series got nothing from it.
        const bool fits =
            block && std::all_of(run.wanted.begin(), run.wanted.end(),
                                 [&](const auto& w) { return w.first < block->slotCount(); });
        if (!fits || blockMs != floorTo(blockMs, kBlockMs))
            continue; // not one of ours: its hour is read from the rows
        covered.push_back(blockMs);
        // Rounded up to the first bucket that starts within the span: for a block at 0, buckets of
        // 10000 ms and a span from 15001, this is bucket 2. It is 0 when the block starts after
        // the span does.
        const int firstBucket =
            int(std::max<qint64>(0, (span.first - blockMs + bucketMs - 1) / bucketMs));
        // Rounded down: a span that ends at 59999 takes bucket 5, which starts at 50000, as its
        // last.
        const int lastBucket =
            int(std::min<qint64>(kBucketsPerBlock - 1, (span.last - blockMs) / bucketMs));
        for (int bucket = firstBucket; bucket <= lastBucket; ++bucket) {
            const std::size_t column = columnOf(blockMs + bucket * bucketMs);
            for (const auto& [slot, columns] : run.wanted) {
                double lo = 0;
                double hi = 0;
                if (block->get(bucket, slot, &lo, &hi))
                    (*columns)[column].widen(lo, hi);
            }
        }
    }
    // The hours without a block, in as few reads of the rows as they make stretches.
    std::sort(covered.begin(), covered.end());
    bool inStretch = false;
    qint64 stretchStart = 0;
    // Goes one hour past the span, where `open` is false, so that a stretch reaching to the end is
    // read as well. For hours 0 to 4 with only hour 2 covered, the rows are read twice: hours 0
    // and 1, then 3 and 4.
    for (qint64 hourMs = firstBlockMs; hourMs <= span.last + kBlockMs; hourMs += kBlockMs) {
        const bool open =
            hourMs <= span.last && !std::binary_search(covered.begin(), covered.end(), hourMs);
        if (open && !inStretch)
            stretchStart = hourMs;
        // The stretch ends just before this hour. Both ends are cut to the span, since the first
        // and last hours may be wanted only in part.
        if (!open && inStretch)
            rows +=
                readBuckets(db, kRollupLevels[kBlockLevel], run, columnOf,
                            {std::max(stretchStart, span.first), std::min(hourMs - 1, span.last)});
        inStretch = open;
    }
    return rows;
}

} // namespace

std::vector<std::vector<ColumnRange>> ArchiveReader::readColumns(const std::vector<SeriesKey>& keys,
                                                                 qint64 fromMs, qint64 toMs,
                                                                 int columns)
{
    m_lastRowsRead = 0;
    // The result has one list for each key even here, though an empty one, so callers can index it
    // by key.
    if (columns <= 0 || toMs <= fromMs || !isOpen())
        return std::vector<std::vector<ColumnRange>>(keys.size());
    std::vector<std::vector<ColumnRange>> ranges(keys.size(),
                                                 std::vector<ColumnRange>(std::size_t(columns)));
    // The columns divide the span evenly: 60000 ms over 600 columns makes 100 ms each.
    const ColumnMap columnOf{fromMs, double(toMs - fromMs) / columns, columns};
    const RollupLevel* level = levelFor(columnOf.columnMs);
    // Columns narrower than the finest buckets are filled from the ticks, one series after the
    // other.
    if (!level) {
        qint64 rows = 0;
        for (std::size_t k = 0; k < keys.size(); ++k) {
            // toMs is exclusive here but inclusive in readSamples(), hence the 1 less. Each call
            // also sets m_lastRowsRead anew, so the sum is kept apart and stored at the end.
            for (const Sample& sample : readSamples(keys[k], fromMs, toMs - 1)) {
                if (sample.hasValue())
                    ranges[k][columnOf(sample.timeMs)].widen(sample.value, sample.value);
            }
            rows += m_lastRowsRead;
        }
        m_lastRowsRead = rows;
        return ranges;
    }
    // Series recorded side by side share their runs' rows: one pass over each run.
    std::vector<RunRead> runs;
    for (std::size_t k = 0; k < keys.size(); ++k) {
        for (const RunSlot& run : runsOf(m_connection->db, keys[k])) {
            auto found = std::find_if(runs.begin(), runs.end(),
                                      [&](const RunRead& r) { return r.span.run == run.run; });
            // insert() may move the list's elements, so the iterator it returns replaces the old
            // one.
            if (found == runs.end())
                found = runs.insert(runs.end(), RunRead{run, {}});
            found->wanted.emplace_back(run.slot, &ranges[k]);
        }
    }
    Connection& c = *m_connection;
    if (level == &kRollupLevels[kBlockLevel] && !c.hasBlocks)
        c.hasBlocks = hasBlocks(c.db);
    // Blocks hold the buckets of one level only; the other levels are read from their rows.
    const bool blocks = level == &kRollupLevels[kBlockLevel] && c.hasBlocks;
    for (const RunRead& run : runs) {
        const BucketSpan span = bucketsOf(*level, run, columnOf, toMs);
        m_lastRowsRead += blocks ? readBlocks(c.db, run, columnOf, span)
                                 : readBuckets(c.db, *level, run, columnOf, span);
    }
    return ranges;
}

} // namespace orvant::recording

namespace orvant::recording {

namespace {

// The rows of kEventColumns of the items (every item when none is named), at most `limit`.
std::vector<ArchivedEvent> eventsOf(SqliteStatement& query, const std::vector<SeriesKey>& keys,
                                    std::size_t limit)
{
    std::vector<ArchivedEvent> events;
    // The limit counts events that are kept, not rows: rows of other items are stepped over. It is
    // tested before step(), so no row is fetched in vain once the list is full.
    while (events.size() < limit && query.step() == SQLITE_ROW) {
        const SeriesKey key{query.text(1), query.text(2), query.text(3)};
        const bool wanted =
            keys.empty() || std::any_of(keys.begin(), keys.end(), [&key](const SeriesKey& k) {
                return SameSeries(k, key);
            });
        if (wanted)
            events.push_back({key, readEvent(query)});
    }
    return events;
}

} // namespace

std::vector<ArchivedEvent> ArchiveReader::readEvents(qint64 fromMs, qint64 toMs,
                                                     const std::vector<SeriesKey>& keys,
                                                     std::size_t limit)
{
    if (!isOpen())
        return {};
    // Names match without regard to ASCII case, as the links match them.
    SqliteStatement query = m_connection->db.prepare(
        QStringLiteral("SELECT %1 FROM alarm_events WHERE t_ms BETWEEN ?1 AND ?2"
                       " ORDER BY t_ms, rowid")
            .arg(QLatin1String(kEventColumns)));
    if (!query.isValid())
        return {}; // a file from before the alarm events
    // Both ends are inclusive, unlike the end of readColumns(). Events of the same millisecond
    // come in the order of their rowid.
    query.bind(1, fromMs).bind(2, toMs);
    return eventsOf(query, keys, limit);
}

// An alarm that starts at 100 and ends at 300 is under way at 200, where its group has one row,
// and not at 400, where the end is in the group too.
std::vector<ArchivedEvent> ArchiveReader::alarmsUnderWayAt(qint64 atMs,
                                                           const std::vector<SeriesKey>& keys,
                                                           std::size_t limit)
{
    if (!isOpen())
        return {};
    // One pass over the events before the moment: an alarm's start and end share its id, so
    // a group without an end is one still under way. The start is the group's only row.
    SqliteStatement query = m_connection->db.prepare(
        QStringLiteral("SELECT %1 FROM alarm_events WHERE t_ms < ?1"
                       " AND kind IN ('high', 'low', 'end')"
                       " GROUP BY server COLLATE NOCASE, topic COLLATE NOCASE,"
                       " item COLLATE NOCASE, alarm_id"
                       " HAVING SUM(kind = 'end') = 0 AND COUNT(*) = 1 ORDER BY t_ms, rowid")
            .arg(QLatin1String(kEventColumns)));
    if (!query.isValid())
        return {}; // a file from before the alarm events
    // Strictly before the moment: an alarm that starts exactly at atMs is left to readEvents()
    // from atMs, so using both does not give it twice.
    query.bind(1, atMs);
    return eventsOf(query, keys, limit);
}

// Takes the latest limits set at or before the moment, and of several in one millisecond the row
// with the highest rowid. A series without such a row gets default limits.
AlarmLimits ArchiveReader::limitsAt(const SeriesKey& key, qint64 atMs)
{
    if (!isOpen())
        return {};
    SqliteStatement query = m_connection->db.prepare(
        QStringLiteral("SELECT %1 FROM alarm_events WHERE kind = 'limits' AND t_ms <= ?1"
                       " AND item = ?2 COLLATE NOCASE AND topic = ?3 COLLATE NOCASE"
                       " AND server = ?4 COLLATE NOCASE ORDER BY t_ms DESC, rowid DESC LIMIT 1")
            .arg(QLatin1String(kEventColumns)));
    if (!query.isValid())
        return {};
    query.bind(1, atMs).bind(2, key.item).bind(3, key.topic).bind(4, key.server);
    return query.step() == SQLITE_ROW ? readEvent(query).limits : AlarmLimits{};
}

} // namespace orvant::recording
