#pragma once

#include "recording/series.h"

#include <QByteArray>
#include <QStringList>
#include <vector>

namespace orvant::recording {

// The header "time,NAME,..." of a CSV of recorded series.
QByteArray SampleCsvHeader(const QStringList& names);

// CSV lines for the samples of one stretch of time, one list per column, each oldest
// first: a line per distinct tick time, "time,value,...", the field empty where a column
// has no number at that time. The same line form as the window's export of the chart.
QByteArray SampleCsvLines(const std::vector<std::vector<Sample>>& columns);

} // namespace orvant::recording
