#pragma once

#include <QPoint>

class QDialog;
class QLineEdit;
class QMainWindow;
class QPushButton;
class QWidget;

namespace orvant {

struct MainWindowUi;

// What every dialog of the tool shares: where it opens, its OK, Cancel and Help buttons,
// and input boxes that select their text when they get the focus.

// The top-left corner of the main window's chart area: right of the info panel, below
// the strip of variable frames, counted from the window's outer edge as the frame widths
// of the main window add up.
QPoint ChartAreaTopLeft(const QMainWindow& window, const MainWindowUi& ui);

// The help topic F1 opens for a widget, read by the help viewer.
void setHelpContextId(QWidget* widget, int contextId);
int helpContextId(const QWidget* widget);

// The Cancel button carries the tag "Cancel", so that a check run when a box loses the
// focus lets the user leave towards it.
void tagAsCancel(QPushButton* button);
bool isTaggedCancel(const QWidget* widget);

// "OK" (default, Enter), Cancel (string 136, Esc) and Help (string 139) wired to the
// dialog: OK to `accept` handlers of the caller, Cancel to reject, Help to the F1 key.
struct DialogButtons
{
    QPushButton* ok = nullptr;
    QPushButton* cancel = nullptr;
    QPushButton* help = nullptr;
};
DialogButtons makeDialogButtons(QDialog& dialog, int helpContext);

// The Help button takes the focus and receives the help key, as if the user pressed F1
// on it; the help viewer opens the topic of its "helpContextId".
void sendHelpKey(QWidget* helpButton);

// Selects the whole text whenever the box gets the focus.
void selectAllOnFocus(QLineEdit* edit);

// Gives a box whose input was refused the focus back with its whole text selected, so the
// correction is typed over it; also when the box kept the focus while the message showed.
void giveFocusBack(QLineEdit* edit);

} // namespace orvant
