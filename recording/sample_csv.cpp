/*
 * Turns recorded series into CSV text by merging columns that are already in time order, so
 * nothing is sorted.
 */
#include "recording/sample_csv.h"

#include "core/csv_export.h"
#include "core/number_helpers.h"

#include <QDateTime>
#include <algorithm>
#include <limits>

namespace orvant::recording {

namespace {

QString fieldOf(const Sample& sample)
{
    return sample.hasValue() ? CommaToPoint(sample.value) : QString();
}

} // namespace

QByteArray SampleCsvHeader(const QStringList& names)
{
    QString text = QStringLiteral("time");
    for (const QString& name : names)
        text += QLatin1Char(',') + CsvField(name);
    return (text + QLatin1Char('\n')).toUtf8();
}

QByteArray SampleCsvLines(const std::vector<std::vector<Sample>>& columns)
{
    // One read position per column. With times 1000 and 2000 in the first column and only 2000 in
    // the second, the first line leaves the second field empty and the next line fills both.
    std::vector<std::size_t> next(columns.size(), 0);
    QString text;
    for (;;) {
        qint64 time = std::numeric_limits<qint64>::max();
        for (std::size_t c = 0; c < columns.size(); ++c) {
            if (next[c] < columns[c].size())
                time = std::min(time, columns[c][next[c]].timeMs);
        }
        // The largest time stays only when no column has a sample left, which ends the merge.
        if (time == std::numeric_limits<qint64>::max())
            break;
        text += CsvTime(QDateTime::fromMSecsSinceEpoch(time));
        for (std::size_t c = 0; c < columns.size(); ++c) {
            text += QLatin1Char(',');
            // Two runs may have recorded the item at the same millisecond: one field.
            bool written = false;
            // The first sample at this time decides the field, even when it holds no number; later
            // ones are skipped so that they start no second line.
            while (next[c] < columns[c].size() && columns[c][next[c]].timeMs == time) {
                if (!written)
                    text += fieldOf(columns[c][next[c]]);
                written = true;
                ++next[c];
            }
        }
        text += QLatin1Char('\n');
    }
    return text.toUtf8();
}

} // namespace orvant::recording
