/*
 * Answers questions about recorded ticks and alarm events from a PostgreSQL historian over one
 * connection, which open() has to set up and check before a read is made. A tick read first
 * settles which station's runs serve an item, then where in each run's value array the item sits,
 * and then fetches raw ticks or precomputed rollup buckets. Samples, columns and events come from
 * one station per item, so that two stations recording the same item are not mixed, while
 * timeRange() and firstTickFrom() look across stations. Item names travel as parameters and are
 * compared through lower(). A failed query gives the same empty answer as no data, and leaves its
 * reason in m_error.
 */
#include "historian/historian_reader.h"

#include "historian/historian_schema.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtEndian>
#include <algorithm>
#include <bit>
#include <cmath>

namespace orvant::historian {

using recording::Sample;
using recording::SampleKind;
using recording::SeriesKey;

namespace {

// Times go as Unix milliseconds and become timestamptz on the server, by a function the
// planner folds into a constant (the sum of a time and an interval it would work out again
// for every row a filter meets).
#define ORVANT_PG_TIME(n) "to_timestamp($" #n "::float8 / 1000)"

// Decimal text for a bigint parameter. readSamples() sends its row limit through here too, not
// just times.
QByteArray ms(qint64 value)
{
    return QByteArray::number(value);
}

// The stations with ticks of an item in a span, this station first.
constexpr const char* kStationQuery =
    "SELECT r.station FROM runs AS r JOIN series AS s ON s.run = r.run"
    " WHERE lower(s.server) = lower($1) AND lower(s.topic) = lower($2)"
    " AND lower(s.item) = lower($3)"
    " AND EXISTS (SELECT 1 FROM ticks AS t WHERE t.run = r.run"
    "             AND t.time BETWEEN " ORVANT_PG_TIME(4) " AND " ORVANT_PG_TIME(
        5) ")"
           " GROUP BY r.station ORDER BY bool_or(r.station = $6) DESC, r.station LIMIT 1";

// The columns of several items (texts $1-$3 in step) over [$4, $5] at rollup level $7, for
// the reader's station $6: first a row per key and slot of each run chosen as in
// kStationQuery (no bucket), then every bucket of those runs from $8 on, lo and hi of all
// its slots. Binary: the bucket as timestamptz, run, key (1-based), slot, lo, hi.
constexpr const char* kColumnsQuery =
    "WITH k AS (SELECT * FROM unnest($1::text[], $2::text[], $3::text[]) WITH ORDINALITY"
    "           AS k(server, topic, item, i)),"
    " chosen AS (SELECT k.*, (SELECT r.station FROM runs AS r JOIN series AS s ON s.run = r.run"
    "   WHERE lower(s.server) = lower(k.server) AND lower(s.topic) = lower(k.topic)"
    "   AND lower(s.item) = lower(k.item)"
    "   AND EXISTS (SELECT 1 FROM ticks AS t WHERE t.run = r.run"
    "               AND t.time BETWEEN " ORVANT_PG_TIME(4) " AND " ORVANT_PG_TIME(
        5) ")"
           "   GROUP BY r.station ORDER BY bool_or(r.station = $6) DESC, r.station LIMIT 1) AS "
           "station"
           "   FROM k),"
           " served AS MATERIALIZED (SELECT c.i, s.run, s.slot FROM chosen AS c"
           "   JOIN runs AS r ON r.station = c.station JOIN series AS s ON s.run = r.run"
           "   AND lower(s.server) = lower(c.server) AND lower(s.topic) = lower(c.topic)"
           "   AND lower(s.item) = lower(c.item))"
           " SELECT NULL::timestamptz, run, i::integer, slot, NULL::float8[], NULL::float8[]"
           " FROM served"
           " UNION ALL"
           " SELECT b.bucket, b.run, NULL, NULL, b.lo, b.hi FROM rollups AS b"
           " WHERE b.run IN (SELECT run FROM served) AND b.level = $7"
           " AND b.bucket >= " ORVANT_PG_TIME(8) " AND b.bucket < " ORVANT_PG_TIME(5);

// PostgreSQL's binary times count microseconds from 2000-01-01 UTC.
constexpr qint64 kPgEpochMs = 946684800000;

// The binary forms, in network byte order; none when the field is not that long.
std::optional<qint64> binaryInt8(QByteArrayView field)
{
    // The length is tested before the bytes are touched, since qFromBigEndian reads eight of them
    // whatever the view holds.
    if (field.size() != 8)
        return std::nullopt;
    return qFromBigEndian<qint64>(field.data());
}

std::optional<qint32> binaryInt4(QByteArrayView field)
{
    if (field.size() != 4)
        return std::nullopt;
    return qFromBigEndian<qint32>(field.data());
}

// A one-dimensional float8[] (NULL elements as none); false when it is not one.
bool binaryFloat8Array(QByteArrayView field, std::vector<std::optional<double>>* values)
{
    // The element type as the array header names it. A float4[] or numeric[] has other element
    // sizes and is turned down by this test instead of being misread.
    constexpr quint32 kFloat8Oid = 701;
    // Bounds the count read from the wire before reserve() allocates for it.
    constexpr qint32 kMostElements = 4096;
    values->clear();
    // The fixed header is 12 bytes: number of dimensions, a flags word (not looked at here) and
    // the element type. For {1.5, NULL} the field is 36 bytes: 12 of header, 8 for size and lower
    // bound, 4 + 8 for the first element and 4 for the NULL.
    if (field.size() < 12)
        return false;
    const char* at = field.data();
    const char* end = at + field.size();
    const qint32 dimensions = qFromBigEndian<qint32>(at);
    if (qFromBigEndian<quint32>(at + 8) != kFloat8Oid)
        return false;
    at += 12;
    // PostgreSQL sends an empty array with no dimensions and nothing after the header, so this is
    // a valid answer with no values.
    if (dimensions == 0)
        return true;
    if (dimensions != 1 || end - at < 8)
        return false;
    const qint32 count = qFromBigEndian<qint32>(at);
    at += 8; // the size and the lower bound
    if (count < 0 || count > kMostElements)
        return false;
    values->reserve(std::size_t(count));
    // Each element is its own length followed by its bytes, and both are checked against the end
    // before they are read. When this returns false part way, `values` holds the elements read so
    // far, so a caller must not use it.
    for (qint32 i = 0; i < count; ++i) {
        if (end - at < 4)
            return false;
        const qint32 length = qFromBigEndian<qint32>(at);
        at += 4;
        // A length of -1 stands for NULL and has no bytes after it. It still takes a place in
        // `values`, because the index is the slot number.
        if (length == -1) {
            values->push_back(std::nullopt);
            continue;
        }
        if (length != 8 || end - at < 8)
            return false;
        // The bytes are swapped as an integer and only then taken as a double, so that no double
        // exists in the wrong byte order.
        values->push_back(std::bit_cast<double>(qFromBigEndian<quint64>(at)));
        at += 8;
    }
    return true;
}

} // namespace

// Does not connect; open() does. The stop flag is kept as a pointer and handed to the connection,
// so it has to outlive this reader's use of it.
HistorianReader::HistorianReader(QString conninfo, QString station, const std::atomic<bool>* stop,
                                 PgTimeouts timeouts)
    : m_conninfo(std::move(conninfo)), m_station(std::move(station)), m_stop(stop),
      m_timeouts(timeouts)
{
}

// Connects and checks the schema. True for a schema that is current or older; for any other
// outcome the connection is closed again and m_error says why.
bool HistorianReader::open()
{
    if (!m_pg.open(m_conninfo, QStringLiteral("orvant reader"), m_stop, m_timeouts)) {
        m_error = m_pg.errorText();
        return false;
    }
    const SchemaCheck check = CheckSchema(m_pg);
    // Kept for the event reads: with a historian whose schema has no events they answer empty
    // without sending a query, while tick reads go on working.
    m_hasEvents = HasEvents(check);
    if (check.state == SchemaState::Ready || check.state == SchemaState::Older)
        return true;
    m_error = check.state == SchemaState::Newer ? NewerSchemaText(check.version) : check.errorText;
    m_pg.close();
    return false;
}

// Every query result here passes through this test. A success leaves m_error as it was, so the
// text is that of the last failure and not necessarily of the last call.
bool HistorianReader::failed(const PgResult& result)
{
    if (result.ok())
        return false;
    m_error = result.errorText();
    return true;
}

// The one station whose ticks serve an item in the span. If A and B both have ticks, a reader for
// B gets B, and a reader for C gets A, the first by name. What counts is a tick of a run that
// includes the item, even if the item had no value in it.
std::optional<QString> HistorianReader::stationFor(const SeriesKey& key, qint64 fromMs, qint64 toMs)
{
    const PgResult found =
        m_pg.exec(kStationQuery, {pgText(key.server), pgText(key.topic), pgText(key.item),
                                  ms(fromMs), ms(toMs), pgText(m_station)});
    if (failed(found) || found.rows() == 0)
        return std::nullopt;
    return found.text(0, 0);
}

// Where the item sits in the chosen station's runs, as two array literals in step: "{7,9}" and
// "{0,3}" mean slot 0 of run 7 and slot 3 of run 9. Runs outside the span are listed as well; the
// time filter of the query that uses them leaves their ticks out.
std::optional<HistorianReader::Slots> HistorianReader::slotsFor(const SeriesKey& key, qint64 fromMs,
                                                                qint64 toMs)
{
    const std::optional<QString> station = stationFor(key, fromMs, toMs);
    if (!station)
        return std::nullopt;
    const PgResult found = m_pg.exec(
        "SELECT '{' || string_agg(s.run::text, ',') || '}', '{' || string_agg(s.slot::text, ',') "
        "|| '}'"
        " FROM runs AS r JOIN series AS s ON s.run = r.run"
        " WHERE r.station = $4 AND lower(s.server) = lower($1) AND lower(s.topic) = lower($2)"
        " AND lower(s.item) = lower($3)",
        {pgText(key.server), pgText(key.topic), pgText(key.item), pgText(*station)});
    // string_agg over no rows still answers one row, holding NULL, so the test is for NULL and not
    // for a row count.
    if (failed(found) || found.isNull(0, 0))
        return std::nullopt;
    return Slots{found.text(0, 0).toUtf8(), found.text(0, 1).toUtf8()};
}

// The first and last tick time over the runs of every station that has the item, unlike the reads
// that choose one station. A tick counts even where the item itself is NULL in it.
std::optional<std::pair<qint64, qint64>> HistorianReader::timeRange(const SeriesKey& key)
{
    const PgResult range =
        m_pg.exec("SELECT (extract(epoch FROM min(t.time)) * 1000)::bigint,"
                  " (extract(epoch FROM max(t.time)) * 1000)::bigint"
                  " FROM ticks AS t WHERE t.run IN (SELECT s.run FROM series AS s"
                  " WHERE lower(s.server) = lower($1) AND lower(s.topic) = lower($2)"
                  " AND lower(s.item) = lower($3))",
                  {pgText(key.server), pgText(key.topic), pgText(key.item)});
    // min() and max() over no ticks give one row of NULLs.
    if (failed(range) || range.isNull(0, 0))
        return std::nullopt;
    return std::pair{range.integer(0, 0), range.integer(0, 1)};
}

// The earliest tick at or after fromMs of any of the items, from any station. One query goes out
// per item and the smallest answer is kept: 5000, none and 3000 give 3000. A failure part way
// drops what was found so far.
std::optional<qint64> HistorianReader::firstTickFrom(const std::vector<SeriesKey>& keys,
                                                     qint64 fromMs)
{
    std::optional<qint64> first;
    for (const SeriesKey& key : keys) {
        const PgResult next =
            m_pg.exec("SELECT (extract(epoch FROM t.time) * 1000)::bigint FROM ticks AS t"
                      " WHERE t.time >= " ORVANT_PG_TIME(
                          4) " AND t.run IN (SELECT s.run FROM series AS s"
                             " WHERE lower(s.server) = lower($1) AND lower(s.topic) = lower($2)"
                             " AND lower(s.item) = lower($3)) ORDER BY t.time LIMIT 1",
                      {pgText(key.server), pgText(key.topic), pgText(key.item), ms(fromMs)});
        if (failed(next))
            return std::nullopt;
        if (next.rows() == 1 && (!first || next.integer(0, 0) < *first))
            first = next.integer(0, 0);
    }
    return first;
}

// Samples in time order, both ends of the span included. Up to limit + 1 of them come back, so a
// result longer than the limit tells the caller that there was more.
std::vector<Sample> HistorianReader::readSamples(const SeriesKey& key, qint64 fromMs, qint64 toMs,
                                                 std::size_t limit)
{
    std::vector<Sample> samples;
    const std::optional<Slots> found = slotsFor(key, fromMs, toMs);
    if (!found)
        return samples;
    // A limit of 1000 asks for 1001 rows. A limit at or above the largest bigint is held there,
    // because adding one to it would overflow.
    const qint64 rows = limit >= std::size_t(std::numeric_limits<qint64>::max())
                            ? std::numeric_limits<qint64>::max()
                            : qint64(limit) + 1;
    // Slots count from 0 and SQL arrays from 1, hence slot + 1. A subscript past the end of the
    // array gives NULL, not an error, and so ends as NoValue below.
    const PgResult read = m_pg.exec(
        "SELECT (extract(epoch FROM t.time) * 1000)::bigint, t.v[m.slot + 1]"
        " FROM ticks AS t JOIN unnest($1::bigint[], $2::int[]) AS m(run, slot) ON t.run = m.run"
        " WHERE t.time BETWEEN " ORVANT_PG_TIME(3) " AND " ORVANT_PG_TIME(
            4) " ORDER BY t.time LIMIT $5",
        {found->runs, found->slotNumbers, ms(fromMs), ms(toMs), ms(rows)});
    if (failed(read))
        return samples;
    samples.reserve(std::size_t(read.rows()));
    for (int row = 0; row < read.rows(); ++row) {
        const qint64 timeMs = read.integer(row, 0);
        // NULL and NaN mean different things: NULL is a tick in which the item had no value, NaN
        // an outage. NULL has to be tested first, since number() is meant for a field that holds
        // something.
        if (read.isNull(row, 1)) {
            samples.push_back({timeMs, SampleKind::NoValue, 0.0});
            continue;
        }
        const double value = read.number(row, 1);
        if (std::isnan(value))
            samples.push_back({timeMs, SampleKind::Outage, 0.0});
        else
            samples.push_back({timeMs, SampleKind::Value, value});
    }
    return samples;
}

// The many-item read for a single key. front() is valid even after a failure, because that read
// gives one entry per key whatever happens.
std::vector<ColumnRange> HistorianReader::readColumns(const SeriesKey& key, qint64 fromMs,
                                                      qint64 toMs, int columns)
{
    return std::move(readColumns(std::vector<SeriesKey>{key}, fromMs, toMs, columns).front());
}

// The lowest and highest value per column for several items, over columns of equal width. The
// result has one row of columns per key in the order given, also when the query fails; columns
// without data stay as constructed. A key given twice is filled twice, as the query numbers the
// entries and not the names.
std::vector<std::vector<ColumnRange>>
HistorianReader::readColumns(const std::vector<SeriesKey>& keys, qint64 fromMs, qint64 toMs,
                             int columns)
{
    // At least one column, so that the division for the column width below has no zero under it.
    std::vector<std::vector<ColumnRange>> ranges(
        keys.size(), std::vector<ColumnRange>(std::size_t(std::max(columns, 1))));
    if (keys.empty())
        return ranges;
    const int columnCount = int(ranges.front().size());
    const double columnMs = double(toMs - fromMs) / double(columnCount);
    const ColumnMap columnOf{fromMs, columnMs, columnCount};
    int level = 0;
    qint64 bucketMs = 0;
    // Takes the last level whose buckets are no wider than a column, so kRollupLevels has to run
    // from fine to coarse for the coarsest fitting one to win. An hour over 600 columns gives 6000
    // ms each: buckets of 1000 ms would fit, buckets of 60000 ms would not.
    for (const RollupLevel& rollup : kRollupLevels) {
        if (double(rollup.bucketMs) <= columnMs) {
            level = rollup.level;
            bucketMs = rollup.bucketMs;
        }
    }
    // Columns narrower than the finest bucket are filled from the ticks themselves, one item at a
    // time. Samples without a value widen nothing, so a gap stays a gap.
    if (level == 0) {
        for (std::size_t i = 0; i < keys.size(); ++i) {
            for (const Sample& sample : readSamples(keys[i], fromMs, toMs))
                if (sample.hasValue())
                    ranges[i][columnOf(sample.timeMs)].widen(sample.value, sample.value);
        }
        return ranges;
    }
    QStringList servers;
    QStringList topics;
    QStringList items;
    for (const SeriesKey& key : keys) {
        servers << key.server;
        topics << key.topic;
        items << key.item;
    }
    // The lower bound reaches back so that the bucket holding fromMs is read although it starts
    // earlier. With fromMs 90500 and buckets of 60000 the bound is 30501: the bucket at 60000 is
    // in, the one at 30000, which ended before 90500, is out. The upper bound is exclusive, so a
    // bucket starting at toMs is not read.
    const PgResult read = m_pg.execPrepared(
        kColumnsQuery,
        {PgTextArray(servers), PgTextArray(topics), PgTextArray(items), ms(fromMs), ms(toMs),
         pgText(m_station), QByteArray::number(level), ms(fromMs - bucketMs + 1)},
        PgFormat::Binary);
    if (failed(read))
        return ranges;
    // First which keys and slots each run serves (rows without a bucket), then the buckets.
    QHash<qint64, std::vector<std::pair<int, int>>> served; // run -> (key, slot)
    // A pass of its own, because UNION ALL promises no order between its two halves: a bucket may
    // arrive before the row that says whom its run serves.
    for (int row = 0; row < read.rows(); ++row) {
        if (!read.isNull(row, 0))
            continue;
        const std::optional<qint64> run = binaryInt8(read.raw(row, 1));
        const std::optional<qint32> key = binaryInt4(read.raw(row, 2));
        const std::optional<qint32> slot = binaryInt4(read.raw(row, 3));
        // The key becomes an index into `ranges` and the slot one into the bucket arrays, so both
        // are checked here, before they are stored.
        if (!run || !key || !slot || *key < 1 || *key > qint32(keys.size()) || *slot < 0)
            continue;
        // The query numbers keys from 1. One run can serve several of the keys, hence a list per
        // run.
        served[*run].emplace_back(*key - 1, *slot);
    }
    std::vector<std::optional<double>> lo;
    std::vector<std::optional<double>> hi;
    for (int row = 0; row < read.rows(); ++row) {
        const std::optional<qint64> bucketUs = binaryInt8(read.raw(row, 0));
        const std::optional<qint64> run = binaryInt8(read.raw(row, 1));
        if (!bucketUs || !run)
            continue;
        // A bucket is decoded once per run and then shared out to every key that run serves; the
        // two arrays are reused from row to row.
        const auto found = served.constFind(*run);
        if (found == served.constEnd() || !binaryFloat8Array(read.raw(row, 4), &lo) ||
            !binaryFloat8Array(read.raw(row, 5), &hi))
            continue;
        // A bucket that starts before the span counts for the first column.
        const std::size_t column = columnOf(kPgEpochMs + *bucketUs / 1000);
        for (const auto& [key, slot] : *found) {
            // The sizes are tested before the arrays are indexed. A slot with NULL or NaN at
            // either end has no range to give, and must not reach widen(), where NaN would compare
            // false with every number.
            if (std::size_t(slot) < lo.size() && std::size_t(slot) < hi.size() && lo[slot] &&
                hi[slot] && !std::isnan(*lo[slot]) && !std::isnan(*hi[slot]))
                ranges[std::size_t(key)][column].widen(*lo[slot], *hi[slot]);
        }
    }
    return ranges;
}

namespace {

// The event columns a read gives, in the order eventOf() takes them.
#define ORVANT_EVENT_COLUMNS                                                                       \
    "(extract(epoch FROM e.time) * 1000)::bigint, e.server, e.topic, e.item, e.kind,"              \
    " e.alarm_id, e.limit_value, e.value, e.worst_value, e.worst_t_ms, e.low, e.high,"             \
    " e.deadband, e.delay_s"

// Keeps NULL apart from zero: a low limit of 0 is a limit, NULL is none.
std::optional<double> optionalNumber(const PgResult& result, int row, int column)
{
    if (result.isNull(row, column))
        return std::nullopt;
    return result.number(row, column);
}

// Reads by column number, so the numbers here and the order in ORVANT_EVENT_COLUMNS have to change
// together. Columns 1 to 3, the item's names, are left to eventsOf().
AlarmEvent eventOf(const PgResult& result, int row)
{
    AlarmEvent e;
    e.timeMs = result.integer(row, 0);
    // A kind this program does not know is read as Limits.
    e.kind = AlarmEventKindOf(result.text(row, 4)).value_or(AlarmEventKind::Limits);
    e.alarmId = result.integer(row, 5, 0);
    // A change of limits fills the set of limits, where low and high may be absent but deadband
    // and delay fall back to 0. Other kinds carry the one limit concerned and the value instead.
    if (e.kind == AlarmEventKind::Limits) {
        e.limits = {optionalNumber(result, row, 10), optionalNumber(result, row, 11),
                    optionalNumber(result, row, 12).value_or(0.0),
                    optionalNumber(result, row, 13).value_or(0.0)};
    } else {
        e.limit = optionalNumber(result, row, 6);
        e.value = optionalNumber(result, row, 7);
    }
    e.worstValue = optionalNumber(result, row, 8);
    // Left at the event's own default when the column is NULL.
    if (!result.isNull(row, 9))
        e.worstTimeMs = result.integer(row, 9);
    return e;
}

// Offsets and limits as SQL bigint parameters.
QByteArray count(std::size_t value)
{
    // std::size_t can hold more than a bigint, and the server would refuse such a number. A "no
    // limit" of 2^64 - 1 is therefore sent as 2^63 - 1.
    return QByteArray::number(
        qulonglong(std::min<std::size_t>(value, std::size_t(std::numeric_limits<qint64>::max()))));
}

// The items as one JSON parameter: names never reach SQL as text.
QByteArray itemsParameter(const std::vector<SeriesKey>& keys)
{
    // No keys give "[]", which ORVANT_IS_WANTED takes as every item.
    QJsonArray items;
    for (const SeriesKey& key : keys)
        items.append(QJsonObject{{QLatin1String("server"), key.server},
                                 {QLatin1String("topic"), key.topic},
                                 {QLatin1String("item"), key.item}});
    return QJsonDocument(items).toJson(QJsonDocument::Compact);
}

// Rows of ORVANT_EVENT_COLUMNS.
std::vector<recording::ArchivedEvent> eventsOf(const PgResult& read)
{
    std::vector<recording::ArchivedEvent> events;
    events.reserve(std::size_t(read.rows()));
    for (int row = 0; row < read.rows(); ++row)
        events.push_back(
            {{read.text(row, 1), read.text(row, 2), read.text(row, 3)}, eventOf(read, row)});
    return events;
}

} // namespace

// The items asked for (a JSON parameter, see itemsParameter) as `wanted`, and the filter
// of alarm_events AS e to them; no items means every item.
#define ORVANT_WANTED_ITEMS(param)                                                            \
    "wanted AS (SELECT lower(w.server) AS server, lower(w.topic) AS topic,"                   \
    " lower(w.item) AS item FROM jsonb_to_recordset(" param "::jsonb)"                         \
    " AS w(server text, topic text, item text))"
// Needs `wanted` in the same WITH, built from the same parameter, and the events under the alias
// e. The names in `wanted` are in lower case already, so only the event's side is folded here.
#define ORVANT_IS_WANTED(param)                                                               \
    "(jsonb_array_length(" param "::jsonb) = 0 OR EXISTS (SELECT 1 FROM wanted AS w"           \
    " WHERE w.server = lower(e.server) AND w.topic = lower(e.topic)"                           \
    " AND w.item = lower(e.item)))"

// clang-format off
std::vector<recording::ArchivedEvent>
HistorianReader::readEvents(qint64 fromMs, qint64 toMs, const std::vector<SeriesKey>& keys,
                            std::size_t limit, std::size_t offset)
{
    if (!m_hasEvents || limit == 0)
        return {};
    // `span` filters by time and item, `chosen` picks one station for each item found there, this
    // reader's first, and the join drops the other stations' events. Items are chosen for
    // separately, so one answer can hold events of several stations. The order goes on past the
    // time to station, spool and local id: events of the same millisecond then keep their places,
    // and a page at offset 100 goes on where the first 100 ended.
    const PgResult read = m_pg.exec(
        "WITH " ORVANT_WANTED_ITEMS("$4") ","
        " span AS ("
        "  SELECT * FROM alarm_events AS e"
        "  WHERE e.time BETWEEN " ORVANT_PG_TIME(1) " AND " ORVANT_PG_TIME(2)
        "  AND " ORVANT_IS_WANTED("$4") "),"
        " chosen AS ("
        "  SELECT DISTINCT ON (lower(server), lower(topic), lower(item))"
        "  lower(server) AS server, lower(topic) AS topic, lower(item) AS item, station"
        "  FROM span"
        "  ORDER BY lower(server), lower(topic), lower(item), station = $3 DESC, station)"
        " SELECT " ORVANT_EVENT_COLUMNS " FROM span AS e JOIN chosen AS c"
        " ON c.server = lower(e.server) AND c.topic = lower(e.topic)"
        " AND c.item = lower(e.item) AND c.station = e.station"
        " ORDER BY e.time, e.station, e.spool, e.local_id LIMIT $5 OFFSET $6",
        {ms(fromMs), ms(toMs), pgText(m_station), itemsParameter(keys), count(limit),
         count(offset)});
    return failed(read) ? std::vector<recording::ArchivedEvent>{} : eventsOf(read);
}

std::vector<recording::ArchivedEvent>
HistorianReader::alarmsUnderWayAt(qint64 atMs, const std::vector<SeriesKey>& keys,
                                  std::size_t limit)
{
    // The moment itself is excluded, while readEvents() includes the start of its span. Asking
    // here for the start of a span and there for the span thus gives no event twice. In `open`, a
    // lone 'high' or 'low' passes, a start with its end counts two and fails, and a lone 'end'
    // fails the filter. The station is chosen among those with an open alarm, so another station's
    // is given when this one has none for the item.
    if (!m_hasEvents || limit == 0)
        return {};
    // An alarm's start and end share its id within the archive that raised it: a start
    // with no end before the moment is an alarm still under way. One station's per item.
    const PgResult read = m_pg.exec(
        "WITH " ORVANT_WANTED_ITEMS("$2") ","
        " before AS ("
        "  SELECT * FROM alarm_events AS e"
        "  WHERE e.time < " ORVANT_PG_TIME(1) " AND e.kind IN ('high', 'low', 'end')"
        "  AND " ORVANT_IS_WANTED("$2") "),"
        " open AS ("
        "  SELECT lower(server) AS server, lower(topic) AS topic, lower(item) AS item, station,"
        "  spool, alarm_id FROM before GROUP BY 1, 2, 3, 4, 5, 6"
        "  HAVING count(*) FILTER (WHERE kind = 'end') = 0 AND count(*) = 1),"
        " chosen AS ("
        "  SELECT DISTINCT ON (server, topic, item) server, topic, item, station FROM open"
        "  ORDER BY server, topic, item, station = $3 DESC, station)"
        " SELECT " ORVANT_EVENT_COLUMNS " FROM before AS e"
        " JOIN open AS o ON o.server = lower(e.server) AND o.topic = lower(e.topic)"
        " AND o.item = lower(e.item) AND o.station = e.station AND o.spool = e.spool"
        " AND o.alarm_id = e.alarm_id"
        " JOIN chosen AS c ON c.server = o.server AND c.topic = o.topic AND c.item = o.item"
        " AND c.station = o.station"
        " ORDER BY e.time, e.spool, e.local_id LIMIT $4",
        {ms(atMs), itemsParameter(keys), pgText(m_station), count(limit)});
    return failed(read) ? std::vector<recording::ArchivedEvent>{} : eventsOf(read);
}
// clang-format on

AlarmLimits HistorianReader::limitsAt(const SeriesKey& key, qint64 atMs)
{
    // The limits in force at a moment, that moment included. This station's newest change wins
    // even over a later one from another station; others are used only when it has none up to
    // then.
    if (!m_hasEvents)
        return {};
    const PgResult read = m_pg.exec(
        "SELECT " ORVANT_EVENT_COLUMNS " FROM alarm_events AS e"
        " WHERE e.kind = 'limits' AND e.time <= " ORVANT_PG_TIME(
            1) " AND lower(e.item) = lower($2) AND lower(e.topic) = lower($3)"
               " AND lower(e.server) = lower($4)"
               " ORDER BY e.station = $5 DESC, e.time DESC LIMIT 1",
        {ms(atMs), pgText(key.item), pgText(key.topic), pgText(key.server), pgText(m_station)});
    // No change recorded yet and a failed query both give default limits.
    if (failed(read) || read.rows() == 0)
        return {};
    return eventOf(read, 0).limits;
}

} // namespace orvant::historian
