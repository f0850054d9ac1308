#pragma once

#include "core/alarm_rule.h"
#include "core/graph_options_rules.h"
#include "core/item_info.h"
#include "recording/series.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <optional>
#include <utility>
#include <vector>

namespace orvant::tools {

// What `orvant-dde record` was asked for.
struct RecordOptions
{
    int intervalMs = 1000;
    QString archiveFile; // empty: [Archive] File of the settings, else the default path
    QString historian;   // --historian URI: overrides [Historian] Server
    bool noHistorian = false;
    QString server;
    QString topic;
    QStringList items;
    // --limit ITEM=LOW:HIGH[:DEADBAND[:DELAY]], by the item's index in `items`.
    std::vector<std::pair<qsizetype, AlarmLimits>> limits;
};

// The limits of one --limit value: "LOW:HIGH[:DEADBAND[:DELAY]]", either side may be empty;
// the reason when it cannot be read.
std::optional<AlarmLimits> ParseAlarmLimits(const QString& limitsText, QString* error);

// The window's limits: the archive sizes its queue for the fastest of them.
inline constexpr int kMinRecordIntervalMs = kMinSampleInterval;
inline constexpr int kMaxRecordIntervalMs = kMaxSampleInterval;
inline constexpr qsizetype kMaxRecordItems = 64;

// What the servers said about the recorded items, per series, as record learned it (once
// per link opened); whatever evaluates the items' limits takes them from here.
class LearnedItemInfo
{
public:
    // True when it differs from what was known of the series: the archive then keeps it.
    bool learn(const recording::SeriesKey& key, const ItemInfo& info);
    // Empty while the server has said nothing (or has no ItemInfo).
    ItemInfo of(const recording::SeriesKey& key) const { return m_infos.value(key); }

private:
    QHash<recording::SeriesKey, ItemInfo> m_infos;
};

// Reads `[--interval MS] [--archive FILE] [--historian URI | --no-historian]
// [--limit ITEM=LOW:HIGH...]... SERVER TOPIC ITEM...`; the reason when the words
// do not fit.
std::optional<QString> ParseRecordOptions(const QStringList& args, RecordOptions* options);

// `orvant-dde record`: samples every item each interval into the archive until SIGTERM or
// SIGINT (exit 0); 1 when the archive cannot be opened, the bus is lost or ticks could not
// be written at the end; -1 wrong usage.
int recordCommand(const QStringList& args);

} // namespace orvant::tools
