#pragma once

#include "app/main_window_ui.h"
#include "core/acquisition_timer.h"
#include "core/app_state.h"
#include "core/message_reporter.h"
#include "core/tick_times.h"

namespace orvant {

class ArchiveRecorder;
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

    void onSampleTick();
    void onValueChanged(int index);
    void onValueLinkError(int index, int linkErr);
    void applyScales();
    // The time of every tick that fed the chart, by chart position (for export).
    const TickTimes& tickTimes() const { return m_times; }
    // Every tick that feeds the chart goes to `archive` too (null: none).
    void archiveTo(ArchiveRecorder* archive) { m_archive = archive; }

    void startRecording();
    void stopRecording();
    void clearRecording();
    void startLinks();
    void stopLinks();

private:
    AppState& m_state;
    MainWindowUi& m_ui;
    AcquisitionTimer& m_timer;
    InfoPanel& m_info;
    MessageReporter& m_reporter;
    TickTimes m_times;
    ArchiveRecorder* m_archive = nullptr;
};

} // namespace orvant
