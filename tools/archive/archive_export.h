#pragma once

#include "core/alarm_book.h"
#include "recording/series.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace orvant::tools {

// What `orvant-dde export` is asked for.
struct ArchiveExportRequest
{
    QString archivePath; // empty: the archive the tool records into by default
    QString historian;   // --historian URI: read from that historian instead
    QString outputPath;  // empty: standard output
    qint64 fromMs = 0;   // Unix time in ms, both ends included
    qint64 toMs = 0;
    std::vector<recording::SeriesKey> series;
};

// An ISO 8601 date and time ("2026-03-01T14:05", seconds and milliseconds optional, a
// blank in place of the T accepted); without an offset or Z it is local time. None when
// the text is no such time or names a local time that a clock change skips (then *skipped).
std::optional<qint64> parseExportTime(const QString& text, bool* skipped = nullptr);

// The request the words after `export` make, or none with the reason in *error.
std::optional<ArchiveExportRequest> parseArchiveExport(const QStringList& args, QString* error);

// `orvant-dde export ...`: 0 done, 1 the archive or the output failed, -1 wrong usage
// (the dispatcher prints the command's help and ends with 2).
int archiveExportCommand(const QStringList& args);

// What `orvant-dde events` is asked for: the span, the archive or historian and the output
// as for export.
std::optional<ArchiveExportRequest> parseEventsExport(const QStringList& args, QString* error);

// `orvant-dde events ...`: the alarm events of a span as CSV; exit status as export's.
int eventsExportCommand(const QStringList& args);

// The CSV line of one event: "time,server,topic,item,kind,limit,value"; a change of limits
// gives the high limit as its limit and the low one as its value.
QByteArray eventCsvLine(const recording::SeriesKey& key, const AlarmEvent& event);

inline constexpr char kEventsExportSynopsis[] =
    "events [--archive FILE | --historian URI] --from TIME --to TIME [--output FILE]";
inline constexpr char kEventsExportHelp[] =
    "Writes the alarm events the archive holds from TIME to TIME (both included) as CSV:\n"
    "a header \"time,server,topic,item,kind,limit,value\", then one line per event, oldest\n"
    "first. kind is high or low (an alarm started beyond that limit, value the sample that\n"
    "started it), end (value the sample back inside), ack (acknowledged) or limits (the\n"
    "alarm limits changed: limit is the high one, value the low one, empty for none). The\n"
    "time, TIME, FILE and --output are as for export. --historian URI reads the events from\n"
    "that PostgreSQL historian instead: of each item this station's where it has some in the\n"
    "span, else one other station's, the same for the whole span. Exit status 1 when the\n"
    "archive or the historian cannot be read or the output cannot be written.";

inline constexpr char kArchiveExportSynopsis[] =
    "export [--archive FILE | --historian URI] --from TIME --to TIME [--output FILE]\n"
    "                      SERVER TOPIC ITEM...";
inline constexpr char kArchiveExportHelp[] =
    "Writes the samples the archive holds of ITEM... of SERVER|TOPIC from TIME to TIME\n"
    "(both included) as CSV: a header \"time,ITEM,...\", then one line per recorded tick,\n"
    "the time in local ISO 8601 with milliseconds and offset, one field per item with a\n"
    "decimal point, empty where the item has no value at that tick. TIME is ISO 8601\n"
    "(2026-03-01T14:05:00, seconds optional); without an offset (+01:00, Z) it is local\n"
    "time. FILE defaults to the archive orvant-graphic records into; the CSV goes to\n"
    "standard output unless --output names a file, which is replaced only when the whole\n"
    "export was written; never the archive itself or its -wal, -shm or -journal file.\n"
    "Names match without regard to letter case. Needs neither a display nor the server.\n"
    "--historian URI reads the span from that PostgreSQL historian instead (a libpq\n"
    "connection string or URI): this station's series of an item where it has one in the\n"
    "span, else one other station's, the same for the whole span.\n"
    "Exit status 1 when the archive cannot be read or the output cannot be written.";

} // namespace orvant::tools
