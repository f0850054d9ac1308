#pragma once

#include <QFont>

namespace orvant {

// The label face of the chart controls. "Small Fonts" does not exist outside its
// original platform; it is mapped once to DejaVu Sans so text looks the same everywhere.
void installChartFontSubstitution();
QFont chartLabelFont();

} // namespace orvant
