#pragma once

#include "core/alarm_rule.h"
#include "core/column_range.h"
#include "historian/pg_connection.h"
#include "recording/archive.h"
#include "recording/series.h"

#include <QString>
#include <atomic>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

namespace orvant::historian {

// Reads the historian (or its standby) on its own connection, from one thread at a time.
// Several stations may have recorded an item: a read takes this station's series where it
// has ticks in the span, else one other station's, the same for the whole span, so a curve
// never zigzags between two stations' samples.
class HistorianReader
{
public:
    HistorianReader(QString conninfo, QString station, const std::atomic<bool>* stop = nullptr,
                    PgTimeouts timeouts = {});

    // Connects and checks the schema; false with errorText().
    bool open();
    bool isOpen() const { return m_pg.isOpen(); }
    QString errorText() const { return m_error; }
    // Before a read whose failure is to be told apart from an empty answer.
    void clearError() { m_error.clear(); }

    // The station whose series of `key` a read of [fromMs, toMs] takes; none when no
    // station has ticks of it there.
    std::optional<QString> stationFor(const recording::SeriesKey& key, qint64 fromMs, qint64 toMs);
    // The first and last tick time of the item, over every station.
    std::optional<std::pair<qint64, qint64>> timeRange(const recording::SeriesKey& key);
    // The first tick at or after fromMs of any of the items.
    std::optional<qint64> firstTickFrom(const std::vector<recording::SeriesKey>& keys,
                                        qint64 fromMs);
    // Every tick of the item in [fromMs, toMs], oldest first, gaps with their kind.
    std::vector<recording::Sample>
    readSamples(const recording::SeriesKey& key, qint64 fromMs, qint64 toMs,
                std::size_t limit = std::numeric_limits<std::size_t>::max());
    // [fromMs, toMs) in `columns` equal columns, each the range of its values: from the
    // coarsest rollup (10 s, 1 min, 10 min) not wider than a column, else from the ticks.
    std::vector<ColumnRange> readColumns(const recording::SeriesKey& key, qint64 fromMs,
                                         qint64 toMs, int columns);
    // The same for several items in one statement, their columns in the order of `keys`: a
    // rollup row holds every slot of its run, so each is read once for all the items of a
    // frame, in binary.
    std::vector<std::vector<ColumnRange>> readColumns(const std::vector<recording::SeriesKey>& keys,
                                                      qint64 fromMs, qint64 toMs, int columns);

    // Whether the historian keeps alarm events (a schema from before them does not).
    bool hasEvents() const { return m_hasEvents; }
    // The alarm events of [fromMs, toMs] of the items (every item when none is named),
    // oldest first, from `offset` on. Of each item one station's: this station's where it
    // has events of the item in the span, else one other station's, the same for the span.
    std::vector<recording::ArchivedEvent>
    readEvents(qint64 fromMs, qint64 toMs, const std::vector<recording::SeriesKey>& keys,
               std::size_t limit = std::numeric_limits<std::size_t>::max(), std::size_t offset = 0);
    // The starts of the alarms under way at a moment (begun before it, not ended before it),
    // at most `limit`: of each item this station's where it has one, else one other's.
    std::vector<recording::ArchivedEvent>
    alarmsUnderWayAt(qint64 atMs, const std::vector<recording::SeriesKey>& keys,
                     std::size_t limit = 1000);
    // The alarm limits of the item in force at a time: the last change of them at or before
    // it, this station's where it has one.
    AlarmLimits limitsAt(const recording::SeriesKey& key, qint64 atMs);

private:
    struct Slots
    {
        QByteArray runs;        // bigint[] literal
        QByteArray slotNumbers; // int[] literal
    };
    std::optional<Slots> slotsFor(const recording::SeriesKey& key, qint64 fromMs, qint64 toMs);
    bool failed(const PgResult& result);

    QString m_conninfo;
    QString m_station;
    const std::atomic<bool>* m_stop;
    PgTimeouts m_timeouts;
    PgConnection m_pg;
    QString m_error;
    bool m_hasEvents = false;
};

} // namespace orvant::historian
