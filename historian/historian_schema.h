#pragma once

#include <QString>

// The historian's tables in PostgreSQL, shared by every station that writes or reads.
//
//   historian_version(version, keep_days)       one row: the schema's version, retention
//   runs(run, station, spool, local_run)        one slot layout of one archive file (spool:
//                                               the file's own id), by the station that sent it
//   series(run, slot, server, topic, item)      what each slot of a run recorded
//   ticks(time, run, v float8[])                one row per tick and run, by day partitions
//   rollups(bucket, level, run, lo[], hi[])     per 10 s (level 1), 30 s (4), 1 min (2),
//                                               10 min (3)
//   samples(t_ms, server, topic, item, value, station, time)   the users' view
//
// A value is v[slot + 1]: NULL where the item had no number, NaN for an outage (no value
// is ever NaN: the archive keeps those as no value); the view gives NULL for both.
// Stations write only through historian_write() and historian_run(), which run with the
// owner's rights: the writer role needs no right to create partitions or to update, and
// every name and number reaches them as parameters.
namespace orvant::historian {

class PgConnection;

inline constexpr int kSchemaVersion = 2;

// The rollup levels as stored (level, bucket width), narrowest first. 30 s came last: a
// day drawn on a screen's width (45 s a column) reads a third of the 10 s rows.
struct RollupLevel
{
    int level;
    qint64 bucketMs;
};
inline constexpr RollupLevel kRollupLevels[] = {{1, 10000}, {4, 30000}, {2, 60000}, {3, 600000}};

enum class SchemaState
{
    Ready,   // this version: use it
    Older,   // an earlier version: samples as before; CreateSchema() brings it up to date
    Missing, // no historian_version table yet
    Newer,   // a version this program does not know: refuse, never alter
    Failed,  // the question itself failed (link, rights): errorText
};

struct SchemaCheck
{
    SchemaState state = SchemaState::Failed;
    int version = 0;
    QString errorText;
};

SchemaCheck CheckSchema(PgConnection& connection);

// Creates the schema when there is none, or brings an older one up to this version in one
// transaction (under a lock, so that two stations starting at once do it once); `keepDays`
// is how long the historian keeps samples. Leaves a newer schema as it is. The user's text
// on failure, else empty.
QString CreateSchema(PgConnection& connection, int keepDays);

// The text a station says when it meets a newer schema.
QString NewerSchemaText(int version);

// Drops the day partitions older than the kept days, counted by the server's clock.
// The number dropped, -1 on failure.
int DropExpiredDays(PgConnection& connection);

// ---- Alarm events (schema version 2) ----
//
//   alarm_events(time, spool, local_id, station, server, topic, item, kind, alarm_id,
//                limit_value, value, worst_value, worst_t_ms, low, high, deadband, delay_s)
//       one row per event of a station's archive file (spool) and its row there
//       (local_id), the key the historian refuses twice
//   events(t_ms, server, topic, item, kind, alarm_id, limit_value, value, worst_value,
//          worst_t_ms, station, time)       the users' view, `time` the stored column
//
// Stations write only through historian_events(station, spool, events jsonb), which runs
// with the owner's rights; retention is historian_expire_events().
inline constexpr int kFirstEventsVersion = 2;

inline bool HasEvents(const SchemaCheck& check)
{
    return check.version >= kFirstEventsVersion;
}

// Deletes the events of the days that DropExpiredDays() drops, by the server's clock.
// The number deleted, -1 on failure.
qint64 DropExpiredEvents(PgConnection& connection);

} // namespace orvant::historian
