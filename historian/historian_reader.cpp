#include "historian/historian_reader.h"

#include "historian/historian_schema.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <cmath>

namespace orvant::historian {

using recording::Sample;
using recording::SampleKind;
using recording::SeriesKey;

namespace {

// Times go as Unix milliseconds and become timestamptz on the server.
#define ORVANT_PG_TIME(n) "(timestamptz 'epoch' + $" #n "::bigint * interval '1 ms')"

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
    "             AND t.time BETWEEN " ORVANT_PG_TIME(4) " AND " ORVANT_PG_TIME(5) ")"
    " GROUP BY r.station ORDER BY bool_or(r.station = $6) DESC, r.station LIMIT 1";

} // namespace

HistorianReader::HistorianReader(QString conninfo, QString station, const std::atomic<bool>* stop,
                                 PgTimeouts timeouts)
    : m_conninfo(std::move(conninfo)), m_station(std::move(station)), m_stop(stop),
      m_timeouts(timeouts)
{
}

bool HistorianReader::open()
{
    if (!m_pg.open(m_conninfo, QStringLiteral("orvant reader"), m_stop, m_timeouts)) {
        m_error = m_pg.errorText();
        return false;
    }
    const SchemaCheck check = CheckSchema(m_pg);
    m_hasEvents = HasEvents(check);
    if (check.state == SchemaState::Ready || check.state == SchemaState::Older)
        return true;
    m_error = check.state == SchemaState::Newer ? NewerSchemaText(check.version) : check.errorText;
    m_pg.close();
    return false;
}

bool HistorianReader::failed(const PgResult& result)
{
    if (result.ok())
        return false;
    m_error = result.errorText();
    return true;
}

std::optional<QString> HistorianReader::stationFor(const SeriesKey& key, qint64 fromMs,
                                                   qint64 toMs)
{
    const PgResult found =
        m_pg.exec(kStationQuery, {pgText(key.server), pgText(key.topic), pgText(key.item),
                                  ms(fromMs), ms(toMs), pgText(m_station)});
    if (failed(found) || found.rows() == 0)
        return std::nullopt;
    return found.text(0, 0);
}

std::optional<HistorianReader::Slots> HistorianReader::slotsFor(const SeriesKey& key,
                                                                qint64 fromMs, qint64 toMs)
{
    const std::optional<QString> station = stationFor(key, fromMs, toMs);
    if (!station)
        return std::nullopt;
    const PgResult found = m_pg.exec(
        "SELECT '{' || string_agg(s.run::text, ',') || '}', '{' || string_agg(s.slot::text, ',') || '}'"
        " FROM runs AS r JOIN series AS s ON s.run = r.run"
        " WHERE r.station = $4 AND lower(s.server) = lower($1) AND lower(s.topic) = lower($2)"
        " AND lower(s.item) = lower($3)",
        {pgText(key.server), pgText(key.topic), pgText(key.item), pgText(*station)});
    if (failed(found) || found.isNull(0, 0))
        return std::nullopt;
    return Slots{found.text(0, 0).toUtf8(), found.text(0, 1).toUtf8()};
}

std::optional<std::pair<qint64, qint64>> HistorianReader::timeRange(const SeriesKey& key)
{
    const PgResult range = m_pg.exec(
        "SELECT (extract(epoch FROM min(t.time)) * 1000)::bigint,"
        " (extract(epoch FROM max(t.time)) * 1000)::bigint"
        " FROM ticks AS t WHERE t.run IN (SELECT s.run FROM series AS s"
        " WHERE lower(s.server) = lower($1) AND lower(s.topic) = lower($2)"
        " AND lower(s.item) = lower($3))",
        {pgText(key.server), pgText(key.topic), pgText(key.item)});
    if (failed(range) || range.isNull(0, 0))
        return std::nullopt;
    return std::pair{range.integer(0, 0), range.integer(0, 1)};
}

std::optional<qint64> HistorianReader::firstTickFrom(const std::vector<SeriesKey>& keys,
                                                     qint64 fromMs)
{
    std::optional<qint64> first;
    for (const SeriesKey& key : keys) {
        const PgResult next = m_pg.exec(
            "SELECT (extract(epoch FROM t.time) * 1000)::bigint FROM ticks AS t"
            " WHERE t.time >= " ORVANT_PG_TIME(4) " AND t.run IN (SELECT s.run FROM series AS s"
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

std::vector<Sample> HistorianReader::readSamples(const SeriesKey& key, qint64 fromMs,
                                                 qint64 toMs, std::size_t limit)
{
    std::vector<Sample> samples;
    const std::optional<Slots> found = slotsFor(key, fromMs, toMs);
    if (!found)
        return samples;
    const qint64 rows = limit >= std::size_t(std::numeric_limits<qint64>::max())
                            ? std::numeric_limits<qint64>::max()
                            : qint64(limit) + 1;
    const PgResult read = m_pg.exec(
        "SELECT (extract(epoch FROM t.time) * 1000)::bigint, t.v[m.slot + 1]"
        " FROM ticks AS t JOIN unnest($1::bigint[], $2::int[]) AS m(run, slot) ON t.run = m.run"
        " WHERE t.time BETWEEN " ORVANT_PG_TIME(3) " AND " ORVANT_PG_TIME(4)
        " ORDER BY t.time LIMIT $5",
        {found->runs, found->slotNumbers, ms(fromMs), ms(toMs), ms(rows)});
    if (failed(read))
        return samples;
    samples.reserve(std::size_t(read.rows()));
    for (int row = 0; row < read.rows(); ++row) {
        const qint64 timeMs = read.integer(row, 0);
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

std::vector<ColumnRange> HistorianReader::readColumns(const SeriesKey& key, qint64 fromMs,
                                                      qint64 toMs, int columns)
{
    std::vector<ColumnRange> ranges(std::size_t(std::max(columns, 1)));
    const double columnMs = double(toMs - fromMs) / double(ranges.size());
    const ColumnMap columnOf{fromMs, columnMs, int(ranges.size())};
    int level = 0;
    qint64 bucketMs = 0;
    for (const RollupLevel& rollup : kRollupLevels) {
        if (double(rollup.bucketMs) <= columnMs) {
            level = rollup.level;
            bucketMs = rollup.bucketMs;
        }
    }
    if (level == 0) {
        for (const Sample& sample : readSamples(key, fromMs, toMs))
            if (sample.hasValue())
                ranges[columnOf(sample.timeMs)].widen(sample.value, sample.value);
        return ranges;
    }
    const std::optional<Slots> found = slotsFor(key, fromMs, toMs);
    if (!found)
        return ranges;
    const PgResult read = m_pg.exec(
        "SELECT (extract(epoch FROM r.bucket) * 1000)::bigint, r.lo[m.slot + 1], r.hi[m.slot + 1]"
        " FROM rollups AS r JOIN unnest($1::bigint[], $2::int[]) AS m(run, slot) ON r.run = m.run"
        " WHERE r.level = $5 AND r.bucket >= " ORVANT_PG_TIME(3) " AND r.bucket < " ORVANT_PG_TIME(4),
        {found->runs, found->slotNumbers, ms(fromMs - bucketMs + 1), ms(toMs),
         QByteArray::number(level)});
    if (failed(read))
        return ranges;
    for (int row = 0; row < read.rows(); ++row) {
        if (read.isNull(row, 1) || read.isNull(row, 2))
            continue;
        // A bucket that starts before the span counts for the first column.
        ranges[columnOf(read.integer(row, 0))].widen(read.number(row, 1), read.number(row, 2));
    }
    return ranges;
}

namespace {

// The event columns a read gives, in the order eventOf() takes them.
#define ORVANT_EVENT_COLUMNS                                                                       \
    "(extract(epoch FROM e.time) * 1000)::bigint, e.server, e.topic, e.item, e.kind,"            \
    " e.alarm_id, e.limit_value, e.value, e.worst_value, e.worst_t_ms, e.low, e.high,"           \
    " e.deadband, e.delay_s"

std::optional<double> optionalNumber(const PgResult& result, int row, int column)
{
    if (result.isNull(row, column))
        return std::nullopt;
    return result.number(row, column);
}

AlarmEvent eventOf(const PgResult& result, int row)
{
    AlarmEvent e;
    e.timeMs = result.integer(row, 0);
    e.kind = AlarmEventKindOf(result.text(row, 4)).value_or(AlarmEventKind::Limits);
    e.alarmId = result.integer(row, 5, 0);
    if (e.kind == AlarmEventKind::Limits) {
        e.limits = {optionalNumber(result, row, 10), optionalNumber(result, row, 11),
                    optionalNumber(result, row, 12).value_or(0.0),
                    optionalNumber(result, row, 13).value_or(0.0)};
    } else {
        e.limit = optionalNumber(result, row, 6);
        e.value = optionalNumber(result, row, 7);
    }
    e.worstValue = optionalNumber(result, row, 8);
    if (!result.isNull(row, 9))
        e.worstTimeMs = result.integer(row, 9);
    return e;
}

// Offsets and limits as SQL bigint parameters.
QByteArray count(std::size_t value)
{
    return QByteArray::number(
        qulonglong(std::min<std::size_t>(value, std::size_t(std::numeric_limits<qint64>::max()))));
}

} // namespace

std::vector<recording::ArchivedEvent>
HistorianReader::readEvents(qint64 fromMs, qint64 toMs, const std::vector<SeriesKey>& keys,
                            std::size_t limit, std::size_t offset)
{
    std::vector<recording::ArchivedEvent> events;
    if (!m_hasEvents || limit == 0)
        return events;
    // The items go as one JSON parameter, never as SQL text.
    QJsonArray wanted;
    for (const SeriesKey& key : keys)
        wanted.append(QJsonObject{{QLatin1String("server"), key.server},
                                  {QLatin1String("topic"), key.topic},
                                  {QLatin1String("item"), key.item}});
    const PgResult read = m_pg.exec(
        "WITH wanted AS ("
        "  SELECT lower(w.server) AS server, lower(w.topic) AS topic, lower(w.item) AS item"
        "  FROM jsonb_to_recordset($4::jsonb) AS w(server text, topic text, item text)),"
        " span AS ("
        "  SELECT * FROM alarm_events AS e"
        "  WHERE e.time BETWEEN " ORVANT_PG_TIME(1) " AND " ORVANT_PG_TIME(2)
        "  AND (jsonb_array_length($4::jsonb) = 0 OR EXISTS (SELECT 1 FROM wanted AS w"
        "       WHERE w.server = lower(e.server) AND w.topic = lower(e.topic)"
        "       AND w.item = lower(e.item)))),"
        " chosen AS ("
        "  SELECT DISTINCT ON (lower(server), lower(topic), lower(item)) lower(server) AS server,"
        "  lower(topic) AS topic, lower(item) AS item, station FROM span"
        "  ORDER BY lower(server), lower(topic), lower(item), station = $3 DESC, station)"
        " SELECT " ORVANT_EVENT_COLUMNS " FROM span AS e JOIN chosen AS c"
        " ON c.server = lower(e.server) AND c.topic = lower(e.topic) AND c.item = lower(e.item)"
        " AND c.station = e.station"
        " ORDER BY e.time, e.station, e.spool, e.local_id LIMIT $5 OFFSET $6",
        {ms(fromMs), ms(toMs), pgText(m_station), QJsonDocument(wanted).toJson(QJsonDocument::Compact),
         count(limit), count(offset)});
    if (failed(read))
        return events;
    events.reserve(std::size_t(read.rows()));
    for (int row = 0; row < read.rows(); ++row)
        events.push_back({{read.text(row, 1), read.text(row, 2), read.text(row, 3)},
                          eventOf(read, row)});
    return events;
}

std::vector<recording::ArchivedEvent>
HistorianReader::alarmsUnderWayAt(qint64 atMs, const std::vector<SeriesKey>& keys,
                                  std::size_t limit)
{
    std::vector<recording::ArchivedEvent> events;
    if (!m_hasEvents || limit == 0)
        return events;
    QJsonArray wanted;
    for (const SeriesKey& key : keys)
        wanted.append(QJsonObject{{QLatin1String("server"), key.server},
                                  {QLatin1String("topic"), key.topic},
                                  {QLatin1String("item"), key.item}});
    // An alarm's start and end share its id within the archive that raised it: a start
    // with no end before the moment is an alarm still under way. One station's per item.
    const PgResult read = m_pg.exec(
        "WITH wanted AS ("
        "  SELECT lower(w.server) AS server, lower(w.topic) AS topic, lower(w.item) AS item"
        "  FROM jsonb_to_recordset($2::jsonb) AS w(server text, topic text, item text)),"
        " before AS ("
        "  SELECT * FROM alarm_events AS e"
        "  WHERE e.time < " ORVANT_PG_TIME(1) " AND e.kind IN ('high', 'low', 'end')"
        "  AND (jsonb_array_length($2::jsonb) = 0 OR EXISTS (SELECT 1 FROM wanted AS w"
        "       WHERE w.server = lower(e.server) AND w.topic = lower(e.topic)"
        "       AND w.item = lower(e.item)))),"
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
        {ms(atMs), QJsonDocument(wanted).toJson(QJsonDocument::Compact), pgText(m_station),
         count(limit)});
    if (failed(read))
        return events;
    events.reserve(std::size_t(read.rows()));
    for (int row = 0; row < read.rows(); ++row)
        events.push_back({{read.text(row, 1), read.text(row, 2), read.text(row, 3)},
                          eventOf(read, row)});
    return events;
}

AlarmLimits HistorianReader::limitsAt(const SeriesKey& key, qint64 atMs)
{
    if (!m_hasEvents)
        return {};
    const PgResult read = m_pg.exec(
        "SELECT " ORVANT_EVENT_COLUMNS " FROM alarm_events AS e"
        " WHERE e.kind = 'limits' AND e.time <= " ORVANT_PG_TIME(1)
        " AND lower(e.item) = lower($2) AND lower(e.topic) = lower($3)"
        " AND lower(e.server) = lower($4)"
        " ORDER BY e.station = $5 DESC, e.time DESC LIMIT 1",
        {ms(atMs), pgText(key.item), pgText(key.topic), pgText(key.server), pgText(m_station)});
    if (failed(read) || read.rows() == 0)
        return {};
    return eventOf(read, 0).limits;
}

} // namespace orvant::historian
