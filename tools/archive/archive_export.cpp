#include "tools/archive/archive_export.h"

#include "core/app_state.h"
#include "core/item_info_fields.h"
#include "core/settings_store.h"
#include "historian/forwarder.h"
#include "historian/historian_reader.h"
#include "recording/archive.h"
#include "recording/archive_reader.h"
#include "core/csv_export.h"
#include "core/number_helpers.h"
#include "recording/sample_csv.h"
#include "tools/common/option_words.h"
#include "tools/common/text_out.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace orvant::tools {

using recording::Sample;
using recording::SeriesKey;

namespace {

// A stretch read and written at a time, so a day or a month of 100 ms ticks goes through
// in bounded memory: an hour of one item at 100 ms is 36000 samples.
constexpr qint64 kStretchMs = 3600 * 1000;

bool fail(QString* error, const QString& text)
{
    *error = text;
    return false;
}

bool takeTime(const OptionWord& option, qint64* timeMs, QString* error)
{
    bool skipped = false;
    const std::optional<qint64> time = parseExportTime(option.value, &skipped);
    if (!time && skipped)
        return fail(error, QStringLiteral("%1 \"%2\": that local time does not exist on that "
                                          "day (the clock skips it for daylight saving time)")
                               .arg(option.name, option.value));
    if (!time)
        return fail(error, QStringLiteral("%1 \"%2\" is not an ISO 8601 date and time "
                                          "(such as 2026-03-01T14:05:00 or 2026-03-01T13:05:00Z)")
                               .arg(option.name, option.value));
    *timeMs = *time;
    return true;
}

// Reads the options into *request and the other words into *names.
bool takeWords(const QStringList& args, ArchiveExportRequest* request, QStringList* names,
               QString* error)
{
    bool hasFrom = false;
    bool hasTo = false;
    bool optionsEnded = false;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& word = args.at(i);
        if (optionsEnded || !word.startsWith(QLatin1String("--"))) {
            names->append(word);
            continue;
        }
        if (word == QLatin1String("--")) {
            optionsEnded = true;
            continue;
        }
        const OptionWord option = takeOption(args, &i);
        if (!option.hasValue || option.value.isEmpty())
            return fail(error, QStringLiteral("%1 needs a value").arg(option.name));
        if (option.name == QLatin1String("--archive"))
            request->archivePath = option.value;
        else if (option.name == QLatin1String("--historian"))
            request->historian = option.value;
        else if (option.name == QLatin1String("--output"))
            request->outputPath = option.value;
        else if (option.name == QLatin1String("--from")) {
            if (!takeTime(option, &request->fromMs, error))
                return false;
            hasFrom = true;
        } else if (option.name == QLatin1String("--to")) {
            if (!takeTime(option, &request->toMs, error))
                return false;
            hasTo = true;
        } else
            return fail(error, QStringLiteral("unknown option %1").arg(option.name));
    }
    if (!hasFrom || !hasTo)
        return fail(error, QStringLiteral("--from and --to are both needed"));
    if (!request->archivePath.isEmpty() && !request->historian.isEmpty())
        return fail(error, QStringLiteral("--archive and --historian exclude each other"));
    return true;
}

} // namespace

std::optional<qint64> parseExportTime(const QString& text, bool* skipped)
{
    if (skipped)
        *skipped = false;
    static const QRegularExpression form(QStringLiteral(
        R"(^(\d{4}-\d{2}-\d{2})[T ](\d{2}:\d{2}(?::\d{2}(?:[.,]\d{1,3})?)?)(Z|[+-]\d{2}:?\d{2})?$)"));
    const QRegularExpressionMatch match = form.match(text.trimmed());
    if (!match.hasMatch())
        return std::nullopt;
    QString iso = match.captured(1) + QLatin1Char('T') + match.captured(2);
    iso.replace(QLatin1Char(','), QLatin1Char('.'));
    const QString zone = match.captured(3);
    // A local time the clock skips (spring forward) would be moved silently; refuse it and
    // say so: a date and a time of day that are fine on their own, but not on that day.
    const auto skippedLocalTime = [&] {
        const QDate date = QDate::fromString(match.captured(1), Qt::ISODate);
        const QTime clock = QTime::fromString(iso.mid(11), Qt::ISODateWithMs);
        if (!zone.isEmpty() || !date.isValid() || !clock.isValid())
            return false;
        const QDateTime wall(date, clock);
        const QDateTime back = QDateTime::fromMSecsSinceEpoch(wall.toMSecsSinceEpoch());
        return !wall.isValid() || back.date() != date || back.time() != clock;
    };
    if (skippedLocalTime()) {
        if (skipped)
            *skipped = true;
        return std::nullopt;
    }
    const QDateTime time = QDateTime::fromString(iso + zone, Qt::ISODateWithMs);
    if (!time.isValid())
        return std::nullopt;
    return time.toMSecsSinceEpoch();
}

std::optional<ArchiveExportRequest> parseEventsExport(const QStringList& args, QString* error)
{
    ArchiveExportRequest request;
    QStringList names;
    if (!takeWords(args, &request, &names, error))
        return std::nullopt;
    if (!names.isEmpty()) {
        *error = QStringLiteral("unexpected word %1: events takes options only").arg(names.first());
        return std::nullopt;
    }
    if (request.toMs < request.fromMs) {
        *error = QStringLiteral("--to lies before --from");
        return std::nullopt;
    }
    return request;
}

QByteArray eventCsvLine(const SeriesKey& key, const AlarmEvent& event)
{
    const bool limits = event.kind == AlarmEventKind::Limits;
    const std::optional<double> limit = limits ? event.limits.high : event.limit;
    const std::optional<double> value = limits ? event.limits.low : event.value;
    const auto number = [](std::optional<double> v) { return v ? CommaToPoint(*v) : QString(); };
    const QStringList fields{CsvTime(QDateTime::fromMSecsSinceEpoch(event.timeMs)),
                             CsvField(key.server),
                             CsvField(key.topic),
                             CsvField(key.item),
                             QLatin1String(AlarmEventWord(event.kind)),
                             number(limit),
                             number(value)};
    return (fields.join(u',') + u'\n').toUtf8();
}

std::optional<ArchiveExportRequest> parseArchiveExport(const QStringList& args, QString* error)
{
    ArchiveExportRequest request;
    QStringList names;
    if (!takeWords(args, &request, &names, error))
        return std::nullopt;
    if (names.size() < 3) {
        *error = QStringLiteral("SERVER, TOPIC and at least one ITEM are needed");
        return std::nullopt;
    }
    if (request.toMs < request.fromMs) {
        *error = QStringLiteral("--to lies before --from");
        return std::nullopt;
    }
    for (const QString& item : names.mid(2)) {
        if (item.isEmpty()) {
            *error = QStringLiteral("an item name is empty");
            return std::nullopt;
        }
        request.series.push_back({names.at(0), names.at(1), item});
    }
    return request;
}

namespace {

// Standard output; a file, written whole through a temporary file; or a pipe or device,
// written in place as the window's exports do: renaming over a FIFO would leave a plain
// file in its place (and, as root, in place of /dev/null).
class CsvOutput
{
public:
    explicit CsvOutput(const QString& path) : m_path(path) {}

    bool open(QString* error)
    {
        if (m_path.isEmpty())
            return true;
        const QFileInfo target(m_path);
        if (target.exists() && !target.isFile())
            m_file = std::make_unique<QFile>(m_path);
        else
            m_file = std::make_unique<QSaveFile>(m_path);
        if (m_file->open(QIODevice::WriteOnly))
            return true;
        *error = errorText();
        return false;
    }

    bool write(const QByteArray& bytes)
    {
        errno = 0;
        const bool written = !m_file ? std::fwrite(bytes.constData(), 1, size_t(bytes.size()),
                                                   stdout) == size_t(bytes.size())
                                     : m_file->write(bytes) == bytes.size();
        if (!written)
            noteCause();
        return written;
    }

    // Standard output is flushed; a file replaces its namesake only now, and only whole.
    bool finish(QString* error)
    {
        auto* whole = qobject_cast<QSaveFile*>(m_file.get());
        errno = 0;
        // Flushed before the commit, so that a full disk fails here with its reason.
        const bool flushed = !m_file ? std::fflush(stdout) == 0 : m_file->flush();
        if (!flushed)
            noteCause();
        const bool written = flushed && (!whole || whole->commit());
        if (written)
            return true;
        *error = errorText();
        if (whole)
            whole->cancelWriting();
        return false;
    }

    // The file classes lose the reason of a failed write to a full disk ("Unknown error"):
    // the system's is given instead.
    QString errorText() const
    {
        const QString reason = m_cause != 0 ? QString::fromLocal8Bit(std::strerror(m_cause))
                               : m_file     ? m_file->errorString()
                                            : QString();
        if (!m_file)
            return reason.isEmpty() ? QStringLiteral("standard output failed")
                                    : QStringLiteral("standard output failed: %1").arg(reason);
        return QStringLiteral("cannot write %1: %2").arg(m_path, reason);
    }

private:
    // A write that the disk cut short fails without a reason of the system's (errno 0):
    // one more byte into the temporary file, which is thrown away, gets it.
    void noteCause()
    {
        if (m_cause != 0)
            return;
        m_cause = errno;
        auto* whole = qobject_cast<QSaveFile*>(m_file.get());
        if (m_cause == 0 && whole && whole->handle() >= 0) {
            const char probe = 0;
            if (::write(whole->handle(), &probe, 1) < 0)
                m_cause = errno;
        }
    }

    QString m_path;
    std::unique_ptr<QFileDevice> m_file;
    int m_cause = 0; // errno of the first failed write
};

// The file a path names once every symbolic link is followed; for one that does not exist
// (yet), the path in its real folder.
QString resolvedPath(const QString& path)
{
    QFileInfo info(path);
    for (int hops = 0; info.isSymLink() && hops < 40; ++hops)
        info = QFileInfo(info.symLinkTarget());
    if (const QString canonical = info.canonicalFilePath(); !canonical.isEmpty())
        return canonical;
    const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
    return (folder.isEmpty() ? info.absolutePath() : folder) + u'/' + info.fileName();
}

bool sameFile(const QString& a, const QString& b)
{
    struct stat first = {};
    struct stat second = {};
    return ::stat(QFile::encodeName(a).constData(), &first) == 0 &&
           ::stat(QFile::encodeName(b).constData(), &second) == 0 &&
           first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

// Whether writing `output` would replace the archive or a file SQLite keeps beside it,
// under any spelling, through a symbolic or a hard link.
bool overwritesArchive(const QString& output, const QString& archive)
{
    const QString target = resolvedPath(output);
    for (const QString& base : {resolvedPath(archive), QFileInfo(archive).absoluteFilePath()}) {
        for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
            const QString companion = base + QLatin1String(suffix);
            if (target == companion || sameFile(output, companion))
                return true;
        }
    }
    return false;
}

// Each item with the unit its server gave, as it applied at the span's end.
QByteArray headerLine(recording::ArchiveReader& reader, const ArchiveExportRequest& request)
{
    QStringList names;
    for (const SeriesKey& key : request.series)
        names << NameWithUnit(
            key.item, recording::ItemInfoAt(reader.itemInfoChanges(key), request.toMs).unit);
    return recording::SampleCsvHeader(names);
}

// The items the archive never recorded: likely a typing error, said on standard error.
void warnUnknownSeries(recording::ArchiveReader& reader, const std::vector<SeriesKey>& wanted)
{
    const std::vector<SeriesKey> known = reader.series();
    for (const SeriesKey& key : wanted) {
        if (std::none_of(known.begin(), known.end(),
                         [&key](const SeriesKey& k) { return recording::SameSeries(k, key); }))
            sayError(QStringLiteral("the archive holds nothing of %1|%2 %3; its column stays empty")
                         .arg(key.server, key.topic, key.item));
    }
}

template <typename Reader>
bool writeStretches(Reader& reader, const ArchiveExportRequest& request, CsvOutput& output)
{
    for (qint64 from = request.fromMs; from <= request.toMs;) {
        // Hours, years or centuries that hold nothing are passed over at once.
        const std::optional<qint64> next = reader.firstTickFrom(request.series, from);
        if (!next || *next > request.toMs)
            break;
        from = *next;
        const qint64 to = request.toMs - from < kStretchMs ? request.toMs : from + kStretchMs - 1;
        std::vector<std::vector<Sample>> columns;
        for (const SeriesKey& key : request.series)
            columns.push_back(reader.readSamples(key, from, to));
        if (!output.write(recording::SampleCsvLines(columns)))
            return false;
        if (to == request.toMs)
            break;
        from = to + 1;
    }
    return true;
}

// The station named in the settings, else the host's: whose series a historian read
// prefers.
QString settingsStation()
{
    AppState state;
    GraphMarks marks;
    const SettingsStore settings;
    settings.load(state, marks, QStringLiteral("Historian"));
    return state.historian.station.isEmpty() ? historian::DefaultStationName()
                                             : state.historian.station;
}

// The span from the historian: the station named in the settings reads its own series first.
int exportFromHistorian(const ArchiveExportRequest& request)
{
    historian::HistorianReader reader(request.historian, settingsStation());
    if (!reader.open()) {
        sayError(QStringLiteral("cannot read the historian: %1").arg(reader.errorText()));
        return 1;
    }
    for (const SeriesKey& key : request.series) {
        if (!reader.timeRange(key))
            sayError(QStringLiteral("the historian holds nothing of %1|%2 %3; its column stays empty")
                         .arg(key.server, key.topic, key.item));
    }
    QString error;
    CsvOutput output(request.outputPath);
    if (!output.open(&error)) {
        sayError(error);
        return 1;
    }
    // The historian keeps no item information: the items go by their names alone.
    QStringList names;
    for (const SeriesKey& key : request.series)
        names << key.item;
    if (!output.write(recording::SampleCsvHeader(names)) ||
        !writeStretches(reader, request, output)) {
        sayError(output.errorText());
        return 1;
    }
    if (!reader.errorText().isEmpty()) {
        sayError(QStringLiteral("cannot read the historian: %1").arg(reader.errorText()));
        return 1;
    }
    if (!output.finish(&error)) {
        sayError(error);
        return 1;
    }
    return 0;
}

} // namespace

namespace {

// The archive a request names, else the default one; empty when the output would replace it.
QString archiveOf(const ArchiveExportRequest& request)
{
    const QString path =
        request.archivePath.isEmpty() ? recording::Archive::defaultPath() : request.archivePath;
    if (!request.outputPath.isEmpty() && overwritesArchive(request.outputPath, path)) {
        sayError(QStringLiteral("--output %1 would replace the archive %2 or a file beside it "
                                "that it needs; name another file")
                     .arg(request.outputPath, path));
        return {};
    }
    return path;
}

// Events come in pages, so that a year of them goes through in bounded memory.
constexpr std::size_t kEventsPerPage = 10000;

bool writeEvents(recording::ArchiveReader& reader, const ArchiveExportRequest& request,
                 CsvOutput& output)
{
    qint64 from = request.fromMs;
    qint64 skip = 0; // events of `from` already written
    for (;;) {
        std::vector<recording::ArchivedEvent> page =
            reader.readEvents(from, request.toMs, {}, kEventsPerPage + std::size_t(skip));
        const std::size_t read = page.size();
        QByteArray bytes;
        for (std::size_t i = std::size_t(skip); i < page.size(); ++i)
            bytes += eventCsvLine(page[i].key, page[i].event);
        if (!output.write(bytes))
            return false;
        if (read < kEventsPerPage + std::size_t(skip))
            return true;
        const qint64 last = page.back().event.timeMs;
        skip = std::count_if(page.begin(), page.end(),
                             [last](const recording::ArchivedEvent& e) {
                                 return e.event.timeMs == last;
                             });
        from = last;
    }
}

// The span's events from the historian, in pages as from the archive.
int eventsFromHistorian(const ArchiveExportRequest& request)
{
    historian::HistorianReader reader(request.historian, settingsStation());
    if (!reader.open()) {
        sayError(QStringLiteral("cannot read the historian: %1").arg(reader.errorText()));
        return 1;
    }
    if (!reader.hasEvents()) {
        sayError(QStringLiteral("the historian keeps no alarm events yet (its schema is older); "
                                "orvant-dde historian init brings it up to date"));
        return 1;
    }
    QString error;
    CsvOutput output(request.outputPath);
    if (!output.open(&error)) {
        sayError(error);
        return 1;
    }
    if (!output.write("time,server,topic,item,kind,limit,value\n")) {
        sayError(output.errorText());
        return 1;
    }
    for (std::size_t offset = 0;; offset += kEventsPerPage) {
        const std::vector<recording::ArchivedEvent> page =
            reader.readEvents(request.fromMs, request.toMs, {}, kEventsPerPage, offset);
        if (!reader.errorText().isEmpty()) {
            sayError(QStringLiteral("cannot read the historian: %1").arg(reader.errorText()));
            return 1;
        }
        QByteArray bytes;
        for (const recording::ArchivedEvent& e : page)
            bytes += eventCsvLine(e.key, e.event);
        if (!output.write(bytes)) {
            sayError(output.errorText());
            return 1;
        }
        if (page.size() < kEventsPerPage)
            break;
    }
    if (!output.finish(&error)) {
        sayError(error);
        return 1;
    }
    return 0;
}

} // namespace

int eventsExportCommand(const QStringList& args)
{
    QString error;
    const std::optional<ArchiveExportRequest> request = parseEventsExport(args, &error);
    if (!request) {
        sayError(error);
        return -1;
    }
    if (!request->historian.isEmpty())
        return eventsFromHistorian(*request);
    const QString path = archiveOf(*request);
    if (path.isEmpty())
        return 1;
    recording::ArchiveReader reader(path);
    if (!reader.isOpen()) {
        sayError(QStringLiteral("cannot read the archive: %1").arg(reader.errorText()));
        return 1;
    }
    CsvOutput output(request->outputPath);
    if (!output.open(&error)) {
        sayError(error);
        return 1;
    }
    if (!output.write("time,server,topic,item,kind,limit,value\n") ||
        !writeEvents(reader, *request, output)) {
        sayError(output.errorText());
        return 1;
    }
    if (!output.finish(&error)) {
        sayError(error);
        return 1;
    }
    return 0;
}

int archiveExportCommand(const QStringList& args)
{
    QString error;
    const std::optional<ArchiveExportRequest> request = parseArchiveExport(args, &error);
    if (!request) {
        sayError(error);
        return -1;
    }
    if (!request->historian.isEmpty())
        return exportFromHistorian(*request);
    const QString path =
        request->archivePath.isEmpty() ? recording::Archive::defaultPath() : request->archivePath;
    if (!request->outputPath.isEmpty() && overwritesArchive(request->outputPath, path)) {
        sayError(QStringLiteral("--output %1 would replace the archive %2 or a file beside it "
                                "that it needs; name another file")
                     .arg(request->outputPath, path));
        return 1;
    }
    recording::ArchiveReader reader(path);
    if (!reader.isOpen()) {
        sayError(QStringLiteral("cannot read the archive: %1").arg(reader.errorText()));
        return 1;
    }
    warnUnknownSeries(reader, request->series);
    CsvOutput output(request->outputPath);
    if (!output.open(&error)) {
        sayError(error);
        return 1;
    }
    if (!output.write(headerLine(reader, *request)) || !writeStretches(reader, *request, output)) {
        sayError(output.errorText());
        return 1;
    }
    if (!output.finish(&error)) {
        sayError(error);
        return 1;
    }
    return 0;
}

} // namespace orvant::tools
