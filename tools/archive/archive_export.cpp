#include "tools/archive/archive_export.h"

#include "recording/archive.h"
#include "recording/archive_reader.h"
#include "recording/sample_csv.h"
#include "tools/common/option_words.h"
#include "tools/common/text_out.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <algorithm>
#include <cstdio>
#include <memory>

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
    const std::optional<qint64> time = parseExportTime(option.value);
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
    return true;
}

} // namespace

std::optional<qint64> parseExportTime(const QString& text)
{
    static const QRegularExpression form(QStringLiteral(
        R"(^(\d{4}-\d{2}-\d{2})[T ](\d{2}:\d{2}(?::\d{2}(?:[.,]\d{1,3})?)?)(Z|[+-]\d{2}:?\d{2})?$)"));
    const QRegularExpressionMatch match = form.match(text.trimmed());
    if (!match.hasMatch())
        return std::nullopt;
    QString iso = match.captured(1) + QLatin1Char('T') + match.captured(2);
    iso.replace(QLatin1Char(','), QLatin1Char('.'));
    const QString zone = match.captured(3);
    const QDateTime time = QDateTime::fromString(iso + zone, Qt::ISODateWithMs);
    if (!time.isValid())
        return std::nullopt;
    if (zone.isEmpty()) {
        // A local time the clock skips (spring forward) would be moved silently; refuse it.
        const QDateTime wall = QDateTime::fromString(iso, Qt::ISODateWithMs);
        const QDateTime back = QDateTime::fromMSecsSinceEpoch(wall.toMSecsSinceEpoch());
        if (back.date() != wall.date() || back.time() != wall.time())
            return std::nullopt;
    }
    return time.toMSecsSinceEpoch();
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
        if (!m_file)
            return std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout) ==
                   size_t(bytes.size());
        return m_file->write(bytes) == bytes.size();
    }

    // Standard output is flushed; a file replaces its namesake only now, and only whole.
    bool finish(QString* error)
    {
        auto* whole = qobject_cast<QSaveFile*>(m_file.get());
        const bool written = !m_file ? std::fflush(stdout) == 0
                             : whole ? whole->flush() && whole->commit()
                                     : m_file->flush();
        if (written)
            return true;
        *error = errorText();
        if (whole)
            whole->cancelWriting();
        return false;
    }

    QString errorText() const
    {
        return !m_file ? QStringLiteral("standard output failed")
                       : QStringLiteral("cannot write %1: %2").arg(m_path, m_file->errorString());
    }

private:
    QString m_path;
    std::unique_ptr<QFileDevice> m_file;
};

QByteArray headerLine(const std::vector<SeriesKey>& series)
{
    QStringList names;
    for (const SeriesKey& key : series)
        names << key.item;
    return recording::SampleCsvHeader(names);
}

// The items the archive never recorded: likely a typing error, said on standard error.
void warnUnknownSeries(recording::ArchiveReader& reader, const std::vector<SeriesKey>& wanted)
{
    const std::vector<SeriesKey> known = reader.series();
    for (const SeriesKey& key : wanted) {
        if (std::find(known.begin(), known.end(), key) == known.end())
            sayError(
                QStringLiteral("the archive holds nothing of %1|%2 %3; its column stays empty")
                    .arg(key.server, key.topic, key.item));
    }
}

bool writeStretches(recording::ArchiveReader& reader, const ArchiveExportRequest& request,
                    CsvOutput& output)
{
    for (qint64 from = request.fromMs; from <= request.toMs;) {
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

} // namespace

int archiveExportCommand(const QStringList& args)
{
    QString error;
    const std::optional<ArchiveExportRequest> request = parseArchiveExport(args, &error);
    if (!request) {
        sayError(error);
        return -1;
    }
    const QString path =
        request->archivePath.isEmpty() ? recording::Archive::defaultPath() : request->archivePath;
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
    if (!output.write(headerLine(request->series)) || !writeStretches(reader, *request, output)) {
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
