#pragma once

#include "app/main_window_ui.h"
#include "core/acquisition_logic.h"
#include "core/acquisition_timer.h"
#include "core/app_state.h"
#include "core/display_options.h"
#include "core/message_reporter.h"
#include "recording/recording_model.h"

namespace orvant {

class InfoPanel;

// Moves the values of the six items into the recording model and the chart: value
// notifications, timer ticks, the warm-up, and the DDE and Graph start/stop commands.
// The chart draws what the model holds; values come from the links, never from a label.
class Acquisition
{
public:
    Acquisition(AppState& state, MainWindowUi& ui, const DisplayOptions& options,
                AcquisitionTimer& timer, InfoPanel& info, recording::RecordingModel& model,
                MessageReporter& reporter)
        : m_state(state), m_ui(ui), m_options(options), m_timer(timer), m_info(info),
          m_model(model), m_reporter(reporter)
    {
    }

    void onSampleTick();
    void onValueArrived(int index, const QString& text);
    void onValueLinkError(int index, int linkErr);
    // What the slot's server says about its item, for the series it belongs to.
    void onItemInfoArrived(int index, const ItemInfo& info);
    void applyScales();

    const recording::RecordingModel& model() const { return m_model; }
    // The display ranges the slots' servers give.
    DisplayRanges displayRanges() const;
    // Gives every slot the series of its present item; a slot whose item changed starts a
    // new one, and the chart then drops what the old one drew. True when one did.
    bool followSeries();
    // The chart again from the model: each sample at its own tick, newest at the right.
    void redrawChart();

    void startRecording();
    void stopRecording();
    void clearRecording();
    // False when a link could not be opened (reported); the run state is then unchanged.
    bool startLinks();
    void stopLinks();

private:
    bool followSeries(int index);
    recording::TickEntries tickEntries() const;

    AppState& m_state;
    MainWindowUi& m_ui;
    const DisplayOptions& m_options;
    AcquisitionTimer& m_timer;
    InfoPanel& m_info;
    recording::RecordingModel& m_model;
    MessageReporter& m_reporter;
};

} // namespace orvant
