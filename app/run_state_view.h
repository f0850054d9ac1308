#pragma once

#include "core/app_state.h"
#include "app/main_window_ui.h"

namespace orvant {

// What follows from the run state: Graphic Start/Stop from recording, DDE Start/Stop
// from the links, and the status bar's "Stopped" or "Links stopped".
void ShowRunState(const RunState& run, MainWindowUi& ui);

} // namespace orvant
