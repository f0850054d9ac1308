#pragma once

#include "app/main_window_ui.h"

class QMainWindow;

namespace orvant {

// Creates every control of the main window at its design geometry, with design captions.
void buildMainWindowUi(QMainWindow& window, dde::LinkHub& hub, MainWindowUi& ui);

} // namespace orvant
