#pragma once

#include "core/item_info.h"
#include "recording/series.h"
#include "recording/sqlite_connection.h"

#include <QByteArray>
#include <QString>
#include <array>
#include <optional>

// The tables behind the archive's `samples` view, shared by its writer and its reader.
//
//   runs(run, first_ms, last_ms, slots)        one slot layout of one writer, up to 8 slots
//   series(run, slot, server, topic, item)     what each slot of a run recorded
//   ticks(key, run, v0 .. v7)                  one row per tick and run
//   rollup_1s / _10s / _1m / _10m(key, run, lo0, hi0 .. lo7, hi7)
//
// key is t_ms * 128 + n: the time stays the row id (no index of its own), and n (0..127)
// tells apart the rows of several runs or writers that share a millisecond. A value with at
// most two decimals is stored as the integer value * 100 (two or three bytes instead of
// eight), any other as REAL; no value is NULL and an outage an empty BLOB, which costs no
// byte beyond its type. A rollup row holds the lowest and highest value of each slot in its
// bucket, NULL when the bucket had none.
//
//   rollup_10s_blocks(key, run, data)          an hour of rollup_10s in one row
//
// A day of 10-second buckets is 8640 rows, and decoding that many rows costs more than
// drawing them; the same buckets an hour to a blob are 24. A block is written once its hour
// is over; the hour in progress (and the last of a run that ended early) is read from
// rollup_10s. Files made before blocks existed get the table when next opened for writing,
// and their older hours stay readable from the rows.
namespace orvant::recording::schema {

//   series_info(t_ms, server, topic, item, unit, low, high, decimals, description,
//               alarm_low, alarm_high)     what a series' server said about its item, a row
//                                           each time that changed; read through the view
//                                           item_info with the same columns
//
// A file from before it gets both when next opened for writing; older programs pass over a
// table they do not know, so they keep reading and writing such a file.
inline constexpr const char* kCreateItemInfoTables =
    "CREATE TABLE IF NOT EXISTS series_info(t_ms INTEGER NOT NULL, server TEXT NOT NULL,"
    " topic TEXT NOT NULL, item TEXT NOT NULL, unit TEXT, low REAL, high REAL,"
    " decimals INTEGER, description TEXT, alarm_low REAL, alarm_high REAL);\n"
    "CREATE INDEX IF NOT EXISTS series_info_by_item ON series_info(item, topic, server, t_ms);\n"
    "CREATE VIEW IF NOT EXISTS item_info(t_ms, server, topic, item, unit, low, high, decimals,"
    " description, alarm_low, alarm_high) AS SELECT t_ms, server, topic, item, unit, low, high,"
    " decimals, description, alarm_low, alarm_high FROM series_info;\n";

inline constexpr int kSlotsPerRun = 8;
inline constexpr qint64 kKeysPerMs = 128;
inline constexpr int kKeyShift = 7;
inline constexpr int kApplicationId = 0x4F525641; // "ORVA"
inline constexpr int kVersion = 1;

struct RollupLevel
{
    qint64 bucketMs;
    const char* table;
};

inline constexpr std::array<RollupLevel, 4> kRollupLevels = {{
    {1000, "rollup_1s"},
    {10000, "rollup_10s"},
    {60000, "rollup_1m"},
    {600000, "rollup_10m"},
}};

inline constexpr std::size_t kBlockLevel = 1; // of kRollupLevels: the 10-second buckets
inline constexpr int kBucketsPerBlock = 360;
inline constexpr qint64 kBlockMs = kBucketsPerBlock * kRollupLevels[kBlockLevel].bucketMs;
inline constexpr const char* kBlockTable = "rollup_10s_blocks";
inline constexpr const char* kCreateBlockTable =
    "CREATE TABLE IF NOT EXISTS rollup_10s_blocks(key INTEGER PRIMARY KEY,"
    " run INTEGER NOT NULL, data BLOB NOT NULL)";

// Alarm events, one row each, with the names of their series spelled out (they are few).
// Created on every opening, so that a file of an older build gains them and an older build
// still reads the file. The user's view is
//   events(t_ms, server, topic, item, kind, alarm_id, limit_value, value, worst_value,
//          worst_t_ms)
// and the limits in force from each change on are in alarm_limits.
inline constexpr const char* kCreateEventTables =
    "CREATE TABLE IF NOT EXISTS alarm_events(t_ms INTEGER NOT NULL,"
    " server TEXT NOT NULL, topic TEXT NOT NULL, item TEXT NOT NULL, kind TEXT NOT NULL,"
    " alarm_id INTEGER, limit_value REAL, value REAL, worst_value REAL, worst_t_ms INTEGER,"
    " low REAL, high REAL, deadband REAL, delay_s REAL);\n"
    "CREATE INDEX IF NOT EXISTS alarm_events_by_time ON alarm_events(t_ms);\n"
    "CREATE VIEW IF NOT EXISTS events(t_ms, server, topic, item, kind, alarm_id, limit_value,"
    " value, worst_value, worst_t_ms) AS SELECT t_ms, server, topic, item, kind, alarm_id,"
    " limit_value, value, worst_value, worst_t_ms FROM alarm_events;\n"
    "CREATE VIEW IF NOT EXISTS alarm_limits(t_ms, server, topic, item, low, high, deadband,"
    " delay_s) AS SELECT t_ms, server, topic, item, low, high, deadband, delay_s"
    " FROM alarm_events WHERE kind = 'limits'";

// The buckets of one block of a run: per bucket, per slot, the lowest and the highest value
// as little-endian doubles, NaN where the bucket had no value (a NaN is never archived as
// a value: SQLite stores it as NULL).
class BlockData
{
public:
    explicit BlockData(int slotCount);
    // The block a stored blob holds; none when its size fits no slot count of a run.
    static std::optional<BlockData> fromBytes(const void* bytes, int size);

    int slotCount() const { return m_slots; }
    // Takes in a range of values; a bucket met again (a clock stepped back) keeps both.
    void widen(int bucket, int slot, double lo, double hi);
    // False when the bucket had no value in the slot.
    bool get(int bucket, int slot, double* lo, double* hi) const;
    QByteArray bytes() const { return m_bytes; }

private:
    static constexpr int kPairBytes = 2 * int(sizeof(double));
    void set(int bucket, int slot, double lo, double hi);
    char* at(int bucket, int slot);
    const char* at(int bucket, int slot) const;

    int m_slots = 0;
    QByteArray m_bytes;
};

// The start of the step of `stepMs` that holds a time, also before 1970.
inline qint64 floorTo(qint64 timeMs, qint64 stepMs)
{
    const qint64 quotient = timeMs / stepMs;
    return (timeMs % stepMs < 0 ? quotient - 1 : quotient) * stepMs;
}

inline qint64 firstKey(qint64 timeMs)
{
    return timeMs * kKeysPerMs;
}
inline qint64 lastKey(qint64 timeMs)
{
    return timeMs * kKeysPerMs + (kKeysPerMs - 1);
}
inline qint64 timeOfKey(qint64 key)
{
    return key >> kKeyShift;
}

// The statements that create every table and the view, for an empty file.
QString createStatements();

// The item information a series_info row holds, from column `first` (unit) on.
ItemInfo readItemInfo(const SqliteStatement& statement, int first);
// Binds the seven fields from parameter `first` (unit) on; NULL for an absent one.
void bindItemInfo(SqliteStatement& statement, int first, const ItemInfo& info);

// Binds a value in its stored form: value * 100 as an integer when that is exact.
void bindNumber(SqliteStatement& statement, int index, double value);
// Binds a sample: its number, NULL for no value, an empty BLOB for an outage.
void bindSample(SqliteStatement& statement, int index, const Sample& sample);
// The sample a stored column holds.
Sample readSample(const SqliteStatement& statement, int column, qint64 timeMs);
// The number a stored column holds, none for a gap.
std::optional<double> readNumber(const SqliteStatement& statement, int column);

} // namespace orvant::recording::schema
