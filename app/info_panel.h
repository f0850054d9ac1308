#pragma once

#include "app/main_window_ui.h"
#include "core/app_state.h"
#include "core/display_options.h"
#include "recording/recording_model.h"

#include <QString>
#include <array>
#include <optional>

namespace orvant {

// The selected variable beside the chart, the active list, the show-line check boxes,
// the colour samples, and the chart's item count.
class InfoPanel
{
public:
    InfoPanel(AppState& state, MainWindowUi& ui, const DisplayOptions& options,
              const recording::RecordingModel& model)
        : m_state(state), m_ui(ui), m_options(options), m_model(model)
    {
    }

    void showVariableInfo(int k);
    void buildActiveList();
    void configureChartItems();
    void showColorSamples();
    void selectPrevious();
    void selectNext();

    // Per slot (1..6), what two cursors read of it ("Difference: 2.5"); none without two
    // cursors. The selected variable's is shown, and follows the selection.
    using CursorDifferences = std::array<QString, kVariableCount + 1>;
    void showCursorDifferences(std::optional<CursorDifferences> differences);

private:
    void showCursorDifference(int k);

    AppState& m_state;
    MainWindowUi& m_ui;
    const DisplayOptions& m_options; // the colours and the point count
    const recording::RecordingModel& m_model;
    std::optional<CursorDifferences> m_differences;
};

} // namespace orvant
