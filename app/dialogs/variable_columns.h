#pragma once

#include "app/main_window_ui.h"
#include "app/widgets/indexed_name.h"

#include <QGroupBox>
#include <QLayout>
#include <QString>

namespace orvant {

// The dialogs laid out per variable (Scaling, Alarm limits) are columns side by side: a
// captioned frame holding one row per variable.
QGroupBox* variableColumn(QWidget* parent, const QString& caption, const char* name);

// Fills a column with one widget per variable, each as high as a text box, named
// `name` with the variable's number.
template <typename W>
void fillVariableColumn(QGroupBox* frame, PerVariable<W>& widgets, const char* name,
                        int rowHeight)
{
    for (int i = 1; i <= kVariableCount; ++i) {
        auto* w = new W(frame);
        w->setObjectName(indexed(name, i));
        w->setFixedHeight(rowHeight);
        frame->layout()->addWidget(w);
        widgets.at(i) = w;
    }
}

} // namespace orvant
