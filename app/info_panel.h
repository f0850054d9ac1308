#pragma once

#include "core/app_state.h"
#include "app/main_window_ui.h"

namespace orvant {

// The selected variable beside the chart, the active list, the show-line check boxes,
// the colour samples, and the chart's item and point counts.
class InfoPanel
{
public:
    InfoPanel(AppState& state, MainWindowUi& ui) : m_state(state), m_ui(ui) {}

    void showVariableInfo(int k);
    void buildActiveList();
    void configureChartItems();
    void showColorSamples();
    void selectPrevious();
    void selectNext();

private:
    AppState& m_state;
    MainWindowUi& m_ui;
};

} // namespace orvant
