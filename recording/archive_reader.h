#pragma once

#include "core/column_range.h"
#include "core/item_info.h"
#include "recording/archive.h"
#include "recording/series.h"

#include <QString>
#include <cstddef>
#include <limits>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace orvant::recording {

// What a series' server said about its item from `timeMs` on.
struct ItemInfoChange
{
    qint64 timeMs = 0;
    ItemInfo info;
};

// The information in force at a time: the latest change at or before it, else the first
// one after it (a series described only once its link had opened); empty without any.
ItemInfo ItemInfoAt(const std::vector<ItemInfoChange>& changes, qint64 timeMs);

// Reads an archive on its own connection, so from any one thread (a history view's
// worker), while programs are appending to it.
class ArchiveReader
{
public:
    explicit ArchiveReader(const QString& path);
    ~ArchiveReader();
    ArchiveReader(const ArchiveReader&) = delete;
    ArchiveReader& operator=(const ArchiveReader&) = delete;

    bool isOpen() const;
    QString errorText() const;

    // Every series in the file, in the order first recorded.
    std::vector<SeriesKey> series();
    // The first and last tick time of a series, none when it has no ticks.
    std::optional<std::pair<qint64, qint64>> timeRange(const SeriesKey& key);
    // The time of the first tick at or after fromMs of any of the series, none when they
    // have none: a reader of a long span goes straight to what the file holds.
    std::optional<qint64> firstTickFrom(const std::vector<SeriesKey>& keys, qint64 fromMs);
    // Every tick of a series in [fromMs, toMs], oldest first, gaps with their kind. Reading
    // stops once more than `limit` ticks were read (the caller refuses such a span).
    std::vector<Sample> readSamples(const SeriesKey& key, qint64 fromMs, qint64 toMs,
                                    std::size_t limit = std::numeric_limits<std::size_t>::max());
    // [fromMs, toMs) split into `columns` equal columns, each the range of its values,
    // read from the coarsest rollup (1 s, 10 s, 1 min, 10 min) not wider than a column,
    // or from the ticks when a column is narrower than a second. A one-tick spike stays.
    std::vector<ColumnRange> readColumns(const SeriesKey& key, qint64 fromMs, qint64 toMs,
                                         int columns);
    // The same for several series at once, one list per key: the series a run recorded
    // side by side are read in one pass over its buckets instead of one pass each.
    std::vector<std::vector<ColumnRange>> readColumns(const std::vector<SeriesKey>& keys,
                                                      qint64 fromMs, qint64 toMs, int columns);

    // Every change of the series' item information, oldest first; none in a file from
    // before the table.
    std::vector<ItemInfoChange> itemInfoChanges(const SeriesKey& key);
    // The alarm events in [fromMs, toMs], oldest first, at most `limit` of them; of the given
    // series only, or of all when none is given. A file without events has none.
    std::vector<ArchivedEvent> readEvents(qint64 fromMs, qint64 toMs,
                                          const std::vector<SeriesKey>& keys = {},
                                          std::size_t limit = 100000);
    // The starts of the alarms under way at a moment: begun before it and not ended before
    // it, oldest first, at most `limit` of them; of the given series only, or of all.
    std::vector<ArchivedEvent> alarmsUnderWayAt(qint64 atMs,
                                                const std::vector<SeriesKey>& keys = {},
                                                std::size_t limit = 1000);
    // The alarm limits of a series in force at a moment: those of its last change at or before
    // it; none when it had none.
    AlarmLimits limitsAt(const SeriesKey& key, qint64 atMs);

    // The rows the last read stepped through (figures for the benchmarks).
    qint64 lastRowsRead() const { return m_lastRowsRead; }

private:
    struct Connection;
    std::unique_ptr<Connection> m_connection;
    qint64 m_lastRowsRead = 0;
};

} // namespace orvant::recording
