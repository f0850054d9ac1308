/*
 * Builds the CSV text of recorded samples, encoded as UTF-8. BuildCsv writes the header through
 * CsvField, then starts each row with CsvTime and adds one field per column, aligning the columns
 * at their newest value.
 */
#include "core/csv_export.h"

#include "core/number_helpers.h"

#include <algorithm>
#include <cstdlib>

namespace orvant {

QString CsvField(const QString& text)
{
    static const QString special = QStringLiteral(",\"\r\n");
    const bool quoted =
        std::any_of(text.cbegin(), text.cend(), [](QChar c) { return special.contains(c); });
    if (!quoted)
        return text;
    QString doubled = text;
    doubled.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + doubled + QLatin1Char('"');
}

QString CsvTime(const QDateTime& time)
{
    const QDateTime local = time.toLocalTime();
    const int offset = local.offsetFromUtc();
    // The sign is written separately, so the division works on the magnitude: -12600 seconds gives
    // 210 minutes and "-03:30".
    const int minutes = std::abs(offset) / 60;
    return local.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) +
           (offset < 0 ? QLatin1Char('-') : QLatin1Char('+')) +
           QStringLiteral("%1:%2")
               .arg(minutes / 60, 2, 10, QLatin1Char('0'))
               .arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

QByteArray BuildCsv(const std::vector<QDateTime>& times, const std::vector<CsvColumn>& columns)
{
    QString text = QStringLiteral("time");
    for (const CsvColumn& column : columns)
        text += QLatin1Char(',') + CsvField(column.name);
    text += QLatin1Char('\n');
    const std::size_t rows = times.size();
    for (std::size_t row = 0; row < rows; ++row) {
        text += CsvTime(times[row]);
        for (const CsvColumn& column : columns) {
            text += QLatin1Char(',');
            // With 5 rows and 3 values, 2 are missing: rows 0 and 1 stay empty and row 2 takes
            // values[0].
            const std::size_t missing =
                rows > column.values.size() ? rows - column.values.size() : 0;
            // The comma is already written, so a skipped value still leaves its field and later
            // columns keep their place.
            if (row < missing)
                continue;
            const Value& value = column.values[row - missing];
            if (value.isNumber())
                text += CommaToPoint(value);
        }
        text += QLatin1Char('\n');
    }
    return text.toUtf8();
}

} // namespace orvant
