#pragma once

#include "core/app_state.h"

#include <QString>

#include <array>

namespace orvant {

using LabelTexts = std::array<QString, kVariableCount>;

// The label-reading part of a warm-up tick: values and observed ranges from the six
// label texts. Returns true on the tick that ends with WarmUpTicks 4, when the initial
// scales are due.
bool WarmUpStep(AppState& state, const LabelTexts& labelTexts);

struct NotificationOutcome
{
    bool stored = false;       // the text held a number and became the variable's value
    bool scaleChanged = false; // dynamic scaling moved the scale: the chart needs the pair
    float value = 0.0F;
};

// A value label's change: parse, store, widen the observed range, follow it with the
// scale when dynamic scaling is on. `bipolarChecked` is the Bipolar menu check mark.
NotificationOutcome ApplyValueText(AppState& state, int index, const QString& text,
                                   bool bipolarChecked);

// Whether slot `index` differs from the connection the settings were saved with.
bool IsNewConnection(const AppState& state, int index);

// Initial scales of new, working variables, widened away from the observed range.
void AutoScale(AppState& state, bool chartBipolar);

// Start-up scales: saved ones where topic and item match the saved connection,
// otherwise 0..100 (or -100..100 when bipolar).
void InitialScales(AppState& state, bool bipolar);

// The selection buttons: delta -1 steps left, +1 right, through the active list.
int StepSelection(const AppState& state, int delta);

// Rebuilds the active list from the enabled states; slots that are off get the marker.
void RebuildActiveList(AppState& state);

} // namespace orvant
