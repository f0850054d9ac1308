/*
 * Builds a captioned frame with an empty vertical layout, which fillVariableColumn() reaches
 * through frame->layout() to add its rows.
 */
#include "app/dialogs/variable_columns.h"

#include <QVBoxLayout>

namespace orvant {

QGroupBox* variableColumn(QWidget* parent, const QString& caption, const char* name)
{
    auto* frame = new QGroupBox(caption, parent);
    frame->setObjectName(QLatin1String(name));
    auto* rows = new QVBoxLayout(frame);
    rows->setSpacing(4);
    return frame;
}

} // namespace orvant
