/*
 * Selects all text of the focused QLineEdit; any other focus, or none, changes nothing.
 */
#include "app/widgets/select_all_text.h"

#include <QApplication>
#include <QLineEdit>

namespace orvant {

void SelectAllText()
{
    if (auto* edit = qobject_cast<QLineEdit*>(QApplication::focusWidget()))
        edit->setSelection(0, static_cast<int>(edit->text().size()));
}

} // namespace orvant
