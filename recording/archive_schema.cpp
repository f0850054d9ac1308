/*
 * Builds the SQL that lays out an empty archive and converts samples, rollup blocks and item
 * information to and from their stored forms. A sample goes in through bindSample and bindNumber,
 * which pick the SQLite storage class, and comes back through readSample and readNumber, which
 * tell values from gaps by that class alone. The samples view repeats the same decoding in SQL, so
 * a change to the number format has to be made in all three places. The functions bind to or read
 * from a statement that the caller has prepared and steps itself.
 */
#include "recording/archive_schema.h"

#include <QStringList>
#include <QtEndian>
#include <algorithm>
#include <cmath>
#include <limits>

namespace orvant::recording::schema {

namespace {

// Integers beyond this no longer hold every hundredth exactly as a double does.
constexpr double kLargestScaled = 9.0e15;

// The columns are declared without a type, so SQLite applies no affinity and keeps each value as
// it was bound. With REAL, the integer 2150 would come back as the real 2150 instead of being
// decoded to 21.5.
QString tickColumns()
{
    QStringList columns;
    for (int slot = 0; slot < kSlotsPerRun; ++slot)
        columns << QStringLiteral("v%1").arg(slot);
    return columns.join(u", ");
}

QString rollupColumns()
{
    QStringList columns;
    for (int slot = 0; slot < kSlotsPerRun; ++slot)
        columns << QStringLiteral("lo%1, hi%1").arg(slot);
    return columns.join(u", ");
}

// One arm per slot column; the join with series drops the slots a run does not have.
QString samplesView()
{
    QStringList arms;
    for (int slot = 0; slot < kSlotsPerRun; ++slot)
        arms << QStringLiteral("SELECT key, run, %1 AS slot, v%1 AS v FROM ticks").arg(slot);
    // The CASE has no ELSE, so NULL and the empty BLOB both show as NULL: the view does not tell
    // an outage from a missing value. Dividing by 100.0 rather than 100 keeps SQLite from doing
    // integer division.
    return QStringLiteral("CREATE VIEW samples(t_ms, server, topic, item, value) AS\n"
                          "SELECT t.key >> %1, s.server, s.topic, s.item,\n"
                          "       CASE typeof(t.v) WHEN 'integer' THEN t.v / 100.0\n"
                          "                        WHEN 'real' THEN t.v END\n"
                          "FROM (%2) AS t JOIN series AS s ON s.run = t.run AND s.slot = t.slot;\n")
        .arg(kKeyShift)
        .arg(arms.join(QStringLiteral("\n      UNION ALL ")));
}

} // namespace

QString createStatements()
{
    // These tables lack IF NOT EXISTS, so running the script on a file that already has them
    // fails. AUTOINCREMENT keeps the number of a deleted run from being given to a new one.
    QString sql =
        QStringLiteral("PRAGMA application_id = %1;\n"
                       "PRAGMA user_version = %2;\n"
                       "CREATE TABLE runs(run INTEGER PRIMARY KEY AUTOINCREMENT,\n"
                       "  first_ms INTEGER NOT NULL, last_ms INTEGER NOT NULL,\n"
                       "  slots INTEGER NOT NULL);\n"
                       "CREATE TABLE series(run INTEGER NOT NULL, slot INTEGER NOT NULL,\n"
                       "  server TEXT NOT NULL, topic TEXT NOT NULL, item TEXT NOT NULL,\n"
                       "  PRIMARY KEY(run, slot)) WITHOUT ROWID;\n"
                       "CREATE INDEX series_by_item ON series(item, topic, server);\n"
                       "CREATE TABLE ticks(key INTEGER PRIMARY KEY, run INTEGER NOT NULL, %3);\n")
            .arg(kApplicationId)
            .arg(kVersion)
            .arg(tickColumns());
    for (const RollupLevel& level : kRollupLevels)
        sql +=
            QStringLiteral("CREATE TABLE %1(key INTEGER PRIMARY KEY, run INTEGER NOT NULL, %2);\n")
                .arg(QLatin1String(level.table), rollupColumns());
    // The block and event statements end without a semicolon, so one is added here; the item
    // information script and the view bring their own.
    return sql + QLatin1String(kCreateBlockTable) + QStringLiteral(";\n") +
           QLatin1String(kCreateItemInfoTables) + samplesView() +
           QLatin1String(kCreateEventTables) + QStringLiteral(";\n");
}

BlockData::BlockData(int slotCount)
    : m_slots(slotCount),
      m_bytes(qsizetype(kBucketsPerBlock) * slotCount * kPairBytes, Qt::Uninitialized)
{
    // The buffer starts uninitialized, so every pair is set to NaN, which get() reports as a
    // bucket without values.
    const double none = std::numeric_limits<double>::quiet_NaN();
    for (int bucket = 0; bucket < kBucketsPerBlock; ++bucket) {
        for (int slot = 0; slot < slotCount; ++slot)
            set(bucket, slot, none, none);
    }
}

std::optional<BlockData> BlockData::fromBytes(const void* bytes, int size)
{
    constexpr int kBucketBytes = kBucketsPerBlock * kPairBytes;
    // One slot takes 360 * 16 = 5760 bytes, so a blob of 11520 bytes means 2 slots, and the
    // largest accepted, for 8 slots, is 46080.
    if (!bytes || size <= 0 || size % kBucketBytes != 0 || size / kBucketBytes > kSlotsPerRun)
        return std::nullopt;
    BlockData block(0);
    block.m_slots = size / kBucketBytes;
    // Copies the bytes, so the block stays valid after SQLite releases the column's memory on the
    // next step.
    block.m_bytes = QByteArray(static_cast<const char*>(bytes), size);
    return block;
}

char* BlockData::at(int bucket, int slot)
{
    // All slots of a bucket lie together: with 3 slots, bucket 2 slot 1 starts at (2 * 3 + 1) * 16
    // = 112. Neither index is checked here, so callers keep bucket below 360 and slot below
    // slotCount().
    return m_bytes.data() + (qsizetype(bucket) * m_slots + slot) * kPairBytes;
}

const char* BlockData::at(int bucket, int slot) const
{
    return m_bytes.constData() + (qsizetype(bucket) * m_slots + slot) * kPairBytes;
}

void BlockData::set(int bucket, int slot, double lo, double hi)
{
    char* pair = at(bucket, slot);
    qToLittleEndian(lo, pair);
    qToLittleEndian(hi, pair + sizeof(double));
}

void BlockData::widen(int bucket, int slot, double lo, double hi)
{
    double oldLo = 0;
    double oldHi = 0;
    // A first range is stored as given; a later one only extends it, so 2..5 followed by 1..4
    // becomes 1..5.
    if (get(bucket, slot, &oldLo, &oldHi))
        set(bucket, slot, std::min(lo, oldLo), std::max(hi, oldHi));
    else
        set(bucket, slot, lo, hi);
}

bool BlockData::get(int bucket, int slot, double* lo, double* hi) const
{
    const char* pair = at(bucket, slot);
    *lo = qFromLittleEndian<double>(pair);
    *hi = qFromLittleEndian<double>(pair + sizeof(double));
    // Both outputs have been written even when this is false, and then hold NaN.
    return !std::isnan(*lo) && !std::isnan(*hi);
}

namespace {

void bindOptional(SqliteStatement& statement, int index, std::optional<double> value)
{
    if (value)
        sqlite3_bind_double(statement.get(), index, *value);
    else
        sqlite3_bind_null(statement.get(), index);
}

void bindText(SqliteStatement& statement, int index, const QString& text)
{
    if (text.isEmpty())
        sqlite3_bind_null(statement.get(), index);
    else
        statement.bind(index, text);
}

std::optional<double> optionalReal(const SqliteStatement& statement, int column)
{
    // sqlite3_column_double turns NULL into 0.0, so an absent limit would otherwise read as a real
    // limit of zero.
    if (statement.isNull(column))
        return std::nullopt;
    return sqlite3_column_double(statement.get(), column);
}

} // namespace

// The offsets follow the column order of series_info and must match those in readItemInfo. SQLite
// counts parameters from 1 but result columns from 0, so `first` may differ between the two.
void bindItemInfo(SqliteStatement& statement, int first, const ItemInfo& info)
{
    bindText(statement, first, info.unit);
    bindOptional(statement, first + 1, info.low);
    bindOptional(statement, first + 2, info.high);
    if (info.decimals)
        statement.bind(first + 3, qint64(*info.decimals));
    else
        sqlite3_bind_null(statement.get(), first + 3);
    bindText(statement, first + 4, info.description);
    bindOptional(statement, first + 5, info.alarmLow);
    bindOptional(statement, first + 6, info.alarmHigh);
}

ItemInfo readItemInfo(const SqliteStatement& statement, int first)
{
    ItemInfo info;
    info.unit = statement.text(first);
    info.low = optionalReal(statement, first + 1);
    info.high = optionalReal(statement, first + 2);
    if (!statement.isNull(first + 3))
        info.decimals = int(statement.integer(first + 3));
    info.description = statement.text(first + 4);
    info.alarmLow = optionalReal(statement, first + 5);
    info.alarmHigh = optionalReal(statement, first + 6);
    return info;
}

void bindNumber(SqliteStatement& statement, int index, double value)
{
    const double scaled = std::round(value * 100.0);
    // The test repeats the division readNumber does, so only values that survive the round trip
    // become integers: 21.5 is stored as 2150, while 0.125 rounds to 13, gives 0.13 and stays
    // REAL. NaN and infinity fail the first comparison and are bound as doubles.
    if (std::abs(scaled) < kLargestScaled && scaled / 100.0 == value)
        sqlite3_bind_int64(statement.get(), index, static_cast<qint64>(scaled));
    else
        sqlite3_bind_double(statement.get(), index, value);
}

void bindSample(SqliteStatement& statement, int index, const Sample& sample)
{
    switch (sample.kind) {
    case SampleKind::Value:
        bindNumber(statement, index, sample.value);
        break;
    case SampleKind::NoValue:
        sqlite3_bind_null(statement.get(), index);
        break;
    case SampleKind::Outage:
        // A blob of length zero still has the type BLOB, which is what sets an outage apart from
        // NULL.
        sqlite3_bind_zeroblob(statement.get(), index, 0);
        break;
    }
}

std::optional<double> readNumber(const SqliteStatement& statement, int column)
{
    switch (sqlite3_column_type(statement.get(), column)) {
    case SQLITE_INTEGER:
        return double(sqlite3_column_int64(statement.get(), column)) / 100.0;
    case SQLITE_FLOAT:
        return sqlite3_column_double(statement.get(), column);
    default:
        return std::nullopt;
    }
}

Sample readSample(const SqliteStatement& statement, int column, qint64 timeMs)
{
    if (const auto number = readNumber(statement, column))
        return {timeMs, SampleKind::Value, *number};
    // Reached only for gaps, whose value of 0.0 is a filler; the kind has to be looked at first.
    const bool outage = sqlite3_column_type(statement.get(), column) == SQLITE_BLOB;
    return {timeMs, outage ? SampleKind::Outage : SampleKind::NoValue, 0.0};
}

} // namespace orvant::recording::schema
