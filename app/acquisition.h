#pragma once

#include "app/core/acquisition_timer.h"
#include "app/core/app_state.h"
#include "app/helpers/message_reporter.h"
#include "app/main_window_ui.h"

namespace orvant {

class InfoPanel;

// Moves the values of the six items into the chart: value notifications, timer ticks,
// the warm-up, and the DDE and Graph start/stop commands.
class Acquisition
{
public:
    Acquisition(AppState& state, MainWindowUi& ui, AcquisitionTimer& timer, InfoPanel& info,
                MessageReporter& reporter)
        : m_state(state), m_ui(ui), m_timer(timer), m_info(info), m_reporter(reporter)
    {
    }

    void Timer1_Timer();
    void lblReg1_Change(int index);
    void lblReg1_LinkError(int index, int linkErr);
    void ApplyScales();

    void mnuGraphStart_Click();
    void mnuGraphStop_Click();
    void mnuGraphClear_Click();
    void mnuDDEStart_Click();
    void mnuDDEStop_Click();

private:
    AppState& m_state;
    MainWindowUi& m_ui;
    AcquisitionTimer& m_timer;
    InfoPanel& m_info;
    MessageReporter& m_reporter;
};

} // namespace orvant
