#pragma once

#include "core/app_state.h"
#include "core/scaling_rules.h"

#include <QString>
#include <array>
#include <optional>

namespace orvant {

using LabelTexts = std::array<QString, kVariableCount>;
using TickValues = std::array<Value, kVariableCount>;

// Whether some variable's open link ended with its server, which has not come back yet.
bool AnyServerLost(const AppState& state);

// Whether a tick feeds the chart: recording, and a working link or variables that lost
// their server, so that the chart shows a gap as wide as the outage.
bool TickFeedsChart(const AppState& state);

// Whether a tick reads the labels for the warm-up: not while they show the outage.
bool TickWarmsUp(const AppState& state);

// The values of one tick: the latest ones, the no-value marker where the server is lost.
TickValues ValuesForTick(const AppState& state);

// The label-reading part of a warm-up tick: values and observed ranges from the latest
// texts of the six items (a text with no number gives no value). Returns true on the tick that ends with WarmUpTicks 4, when the initial
// scales are due.
bool WarmUpStep(AppState& state, const LabelTexts& labelTexts);

struct NotificationOutcome
{
    bool stored = false;       // the text held a number and became the variable's value
    bool cleared = false;      // the text held no number: the variable has no value now
    bool scaleChanged = false; // dynamic scaling moved the scale: the chart needs the pair
    float value = 0.0F;
};

// A value label's change: parse, store, widen the observed range, follow it with the
// scale when dynamic scaling is on. `bipolarChecked` is the Bipolar menu check mark.
// A text with no number in it at all (empty, "N/A", a JSON object) leaves the variable
// without a value, so that its ticks are gaps rather than zeros. A label that shows its
// server's loss holds no value.
NotificationOutcome ApplyValueText(AppState& state, int index, const QString& text,
                                   bool bipolarChecked);

// Whether slot `index` differs from the connection the settings were saved with.
bool IsNewConnection(const AppState& state, int index);

// Initial scales of new, working variables: the server's display range where it gives
// one, else widened away from the observed range; symmetric about zero when bipolar.
void AutoScale(AppState& state, bool chartBipolar, const DisplayRanges& ranges = {});

// Start-up scales: saved ones where topic and item match the saved connection,
// otherwise 0..100 (or -100..100 when bipolar).
void InitialScales(AppState& state, bool bipolar);

// Start-up alarm limits: the saved ones where topic and item match the saved connection (as
// the scales), otherwise none.
void InitialAlarmLimits(AppState& state);

// The selection buttons: delta -1 steps left, +1 right, through the active list.
int StepSelection(const AppState& state, int delta);

// Rebuilds the active list from the enabled states; slots that are off get the marker.
void RebuildActiveList(AppState& state);

} // namespace orvant
