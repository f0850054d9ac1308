#pragma once

#include "core/link_dialog_rules.h"

class QCheckBox;
class QLineEdit;
class QString;
class QWidget;

namespace orvant {

// A three-state check box as the dialogs use it: grayed only when the program says so,
// so the box is tristate only while grayed and a click moves between the other two.
void setItemBox(QCheckBox* box, ItemBox value);
ItemBox itemBox(const QCheckBox* box);
void setBoxValue(QCheckBox* box, BoxValue value);
void keepTristateWhileGrayed(QCheckBox* box);

// The length limit of a text box holds for typing; a text set by the program is kept
// whole, as a longer one is never cut short silently.
void setFullText(QLineEdit* edit, const QString& text);

} // namespace orvant
