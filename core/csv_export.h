#pragma once

#include "core/value.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <vector>

namespace orvant {

// One recorded variable: its item name and one value per tick, oldest first.
struct CsvColumn
{
    QString name;
    std::vector<Value> values;
};

// A field as CSV carries it: quoted (quotes doubled) when it holds a comma, a quote or a
// line break.
QString CsvField(const QString& text);

// Local date and time in ISO 8601 with milliseconds and the offset from UTC,
// "2026-03-01T14:05:09.250+01:00".
QString CsvTime(const QDateTime& time);

// A header "time,<name>,..." and one line per time, oldest first; each value with a
// decimal point whatever the locale, an empty field where no value was recorded.
// A column shorter than the times has empty fields at its start.
QByteArray BuildCsv(const std::vector<QDateTime>& times, const std::vector<CsvColumn>& columns);

} // namespace orvant
