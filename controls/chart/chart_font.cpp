/*
 * Builds the small font for chart labels, with a substitute registered for its face.
 */
#include "controls/chart/chart_font.h"

#include <QStringList>

namespace orvant {

namespace {
const QString kLabelFace = QStringLiteral("Small Fonts");
const QString kSubstitute = QStringLiteral("DejaVu Sans");
} // namespace

void installChartFontSubstitution()
{
    if (!QFont::substitutes(kLabelFace).contains(kSubstitute))
        QFont::insertSubstitution(kLabelFace, kSubstitute);
}

QFont chartLabelFont()
{
    // Done on every request, so callers need not install the substitution before asking for the
    // font.
    installChartFontSubstitution();
    QFont font(kLabelFace);
    font.setPointSizeF(6.75);
    font.setWeight(QFont::Normal);
    font.setItalic(false);
    return font;
}

} // namespace orvant
