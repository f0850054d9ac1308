/*
 * Runs four settings dialogs, each built on the stack, placed at the chart area's corner and
 * executed modally, so a function continues once its dialog has closed. Scaling and alarm limits
 * report back through dialogResult in the shared state, and a value of 1 makes the window apply
 * what was stored. Colours and graph options need no step afterwards here.
 */
#include "app/config_commands.h"

#include "app/dialogs/alarm_limits_dialog.h"
#include "app/dialogs/color_options_dialog.h"
#include "app/dialogs/dialog_conventions.h"
#include "app/dialogs/graph_options_dialog.h"
#include "app/dialogs/scale_dialog.h"
#include "app/main_window.h"

namespace orvant {

void ConfigCommands::openScaling()
{
    MainWindowUi& ui = m_window.ui();
    AppState& state = m_window.state();
    ScaleDialog dialog(state, *ui.chart, m_window.displayOptions().bipolar(), m_reporter, &m_window,
                       m_window.acquisition().displayRanges());
    dialog.move(ChartAreaTopLeft(m_window, ui));
    dialog.exec();
    // Confirmation is read from the state, not from what exec() returns. Any value but 1 leaves
    // the chart and the scales untouched.
    if (state.dialogResult != 1)
        return;
    m_window.info().configureChartItems();
    m_window.acquisition().applyScales();
    m_window.info().showVariableInfo(state.selectedVariable);
}

void ConfigCommands::openAlarmLimits()
{
    AppState& state = m_window.state();
    AlarmLimitsDialog::SourceInfo source;
    // Slots count from 1 and the array from 0, so slot 1 fills element 0. The dialog gets a copy
    // of the information as it stands on opening.
    for (int i = 1; i <= kVariableCount; ++i)
        source.at(std::size_t(i - 1)) = m_window.recording().itemInfo(i);
    AlarmLimitsDialog dialog(state, source, m_reporter, &m_window);
    dialog.move(ChartAreaTopLeft(m_window, m_window.ui()));
    dialog.exec();
    if (state.dialogResult != 1)
        return;
    m_window.alarms().applyLimits();
}

void ConfigCommands::openColors()
{
    // A confirmed dialog changes the display options, which the window follows.
    ColorOptionsDialog dialog(m_window.state(), m_window.displayOptions(), &m_window);
    dialog.move(ChartAreaTopLeft(m_window, m_window.ui()));
    dialog.exec();
}

void ConfigCommands::openGraphOptions()
{
    GraphOptionsDialog dialog(m_window.state(), m_window.timer(), m_window.displayOptions(),
                              m_reporter, &m_window);
    dialog.move(ChartAreaTopLeft(m_window, m_window.ui()));
    dialog.exec();
}

} // namespace orvant
