/*
 * Turns label texts into variable values, tracks the range each variable has covered and derives
 * scales from it. The functions share no state but the AppState passed in: InitialScales zeroes
 * values and ranges, WarmUpStep then seeds and widens the ranges, AutoScale spreads them into
 * scales once the warm-up is done, and ApplyValueText handles single label changes. Slots and the
 * active list count from 1, while label texts, tick values, saved settings and display ranges are
 * arrays from 0, hence the i - 1.
 */
#include "core/acquisition_logic.h"

#include "core/number_helpers.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace orvant {

namespace {

constexpr float kFloatMax = std::numeric_limits<float>::max();

void widenRange(VariableSlot& s)
{
    if (s.value > s.observedMax)
        s.observedMax = s.value;
    if (s.value < s.observedMin)
        s.observedMin = s.value;
}

// The marker counts as 0 here, so the scale arithmetic gets a number.
float asSingleOrZero(const Value& v)
{
    return v.isMarker() ? 0.0F : v.toSingle();
}

void followObservedRange(VariableSlot& s, bool bipolar)
{
    const float hi = asSingleOrZero(s.observedMax);
    const float lo = asSingleOrZero(s.observedMin);
    // A bipolar scale takes the larger magnitude on both sides: an observed range of -8 to 3 gives
    // -8 to 8.
    if (bipolar) {
        if (std::fabs(hi) > std::fabs(lo)) {
            s.scaleMax = hi;
            s.scaleMin = -std::fabs(hi);
        } else {
            s.scaleMax = std::fabs(lo);
            s.scaleMin = lo;
        }
        return;
    }
    // Both bounds follow the data; moving only the lower one let values run off the top.
    if (s.observedMin.isNumber())
        s.scaleMin = lo;
    if (s.observedMax.isNumber())
        s.scaleMax = hi;
}

} // namespace

bool AnyServerLost(const AppState& state)
{
    return std::any_of(state.vars.cbegin(), state.vars.cend(),
                       [](const VariableSlot& s) { return s.serverLost; });
}

bool TickFeedsChart(const AppState& state)
{
    return state.run.recording() && (!state.noConnection || AnyServerLost(state));
}

bool TickWarmsUp(const AppState& state)
{
    return state.warmUpTicks <= 4 && !AnyServerLost(state);
}

TickValues ValuesForTick(const AppState& state)
{
    TickValues values;
    for (int i = 1; i <= kVariableCount; ++i) {
        const VariableSlot& s = state.slot(i);
        // Only the copy gets the marker; the slot keeps its last value.
        values.at(static_cast<std::size_t>(i - 1)) = s.serverLost ? Value::marker() : s.value;
    }
    return values;
}

bool WarmUpStep(AppState& state, const LabelTexts& labelTexts)
{
    for (int i = 1; i <= kVariableCount; ++i) {
        VariableSlot& s = state.slot(i);
        // A text that cannot be converted keeps the last value; the tick goes on.
        if (const auto parsed = ParseSampleValue(labelTexts.at(static_cast<std::size_t>(i - 1)))) {
            s.value = *parsed;
            s.readNumber = parsed->toDouble();
        }
        // The first step seeds both bounds from the value, replacing what they held; later steps
        // can only widen them.
        if (state.warmUpTicks == 0) {
            s.observedMax = s.value;
            s.observedMin = s.value;
        } else {
            widenRange(s);
        }
    }
    ++state.warmUpTicks;
    // True comes on the step from 3 to 4. TickWarmsUp still allows one at 4, which counts to 5 and
    // returns false.
    return state.warmUpTicks == 4;
}

NotificationOutcome ApplyValueText(AppState& state, int index, const QString& text,
                                   bool bipolarChecked)
{
    NotificationOutcome out;
    if (index < 1 || index > kVariableCount)
        return out;
    VariableSlot& s = state.slot(index);
    if (s.enabled != EnabledState::On || s.serverLost)
        return out;
    // An empty result leaves the last value alone, whereas the marker clears it; both return
    // before the observed range is touched.
    const auto parsed = ReceivedValue(text);
    if (!parsed)
        return out;
    if (parsed->isMarker()) {
        s.value = Value::marker();
        out.cleared = true;
        return out;
    }
    // The slot's value is narrowed to single precision, while readNumber keeps the double.
    s.value = parsed->toSingleValue();
    s.readNumber = parsed->toDouble();
    out.stored = true;
    out.value = s.value.toSingle();

    bool changed = false;
    if (s.value > s.observedMax) {
        s.observedMax = s.value;
        changed = true;
    }
    if (s.value < s.observedMin) {
        s.observedMin = s.value;
        changed = true;
    }
    if (s.dynamicScale && changed) {
        followObservedRange(s, bipolarChecked);
        out.scaleChanged = true;
    }
    return out;
}

bool IsNewConnection(const AppState& state, int index)
{
    const auto i = static_cast<std::size_t>(index - 1);
    // A different topic makes every slot new, whatever its item.
    return state.topicName != state.saved.topic || state.slot(index).itemName != state.saved.items.at(i);
}

void AutoScale(AppState& state, bool chartBipolar, const DisplayRanges& ranges)
{
    for (int i = 1; i <= kVariableCount; ++i) {
        VariableSlot& s = state.slot(i);
        if (!IsNewConnection(state, i) || s.linkFailed || s.enabled != EnabledState::On)
            continue;
        if (const auto& range = ranges.at(std::size_t(i - 1))) {
            const ScaleBounds bounds = RangeBounds(*range, chartBipolar);
            s.scaleMin = bounds.low;
            s.scaleMax = bounds.high;
            continue;
        }
        const float a = asSingleOrZero(s.observedMax);
        const float b = asSingleOrZero(s.observedMin);
        // Bounds move away from the data by a factor of 5, so the operation depends on the sign:
        // observed 10 to 20 gives 2 to 100, and -20 to -10 gives -100 to -2. A maximum of 0 would
        // stay 0, so it becomes 1.
        s.scaleMax = a < 0 ? a / 5 : a * 5;
        if (s.scaleMax == 0)
            s.scaleMax = 1;
        s.scaleMin = b <= 0 ? b * 5 : b / 5;
        // Widening a value near the single limit must not make an infinite scale.
        s.scaleMax = std::clamp(s.scaleMax, -kFloatMax, kFloatMax);
        s.scaleMin = std::clamp(s.scaleMin, -kFloatMax, kFloatMax);
        const float m = std::max(std::fabs(s.scaleMax), std::fabs(s.scaleMin));
        if (chartBipolar) {
            s.scaleMax = m;
            s.scaleMin = -m;
        }
    }
}

void InitialScales(AppState& state, bool bipolar)
{
    for (int i = 1; i <= kVariableCount; ++i) {
        VariableSlot& s = state.slot(i);
        const auto k = static_cast<std::size_t>(i - 1);
        if (IsNewConnection(state, i)) {
            s.scaleMin = bipolar ? -100.0F : 0.0F;
            s.scaleMax = 100.0F;
        } else {
            const auto lo = ParseValue(state.saved.minTexts.at(k));
            const auto hi = ParseValue(state.saved.maxTexts.at(k));
            // A saved text that holds no number leaves that bound as it was.
            if (lo && lo->isNumber())
                s.scaleMin = lo->toSingle();
            if (hi && hi->isNumber())
                s.scaleMax = hi->toSingle();
        }
        s.observedMax = Value::fromDouble(0);
        s.observedMin = Value::fromDouble(0);
        s.value = Value::fromDouble(0);
        s.readNumber = 0.0;
        s.dynamicScale = false;
    }
}

void InitialAlarmLimits(AppState& state)
{
    for (int i = 1; i <= kVariableCount; ++i)
        state.slot(i).alarmLimits = IsNewConnection(state, i)
                                        ? AlarmLimits{}
                                        : state.saved.alarmLimits.at(std::size_t(i - 1));
}

int StepSelection(const AppState& state, int delta)
{
    // p is a place in the active list, counted from 1; 0 means the selection is not in it. With 2,
    // 5 and 6 active and 6 selected, +1 gives place 4, which wraps to 1 and selects 2.
    int p = 0;
    for (int k = 1; k <= state.activeCount; ++k) {
        if (state.activeList.at(static_cast<std::size_t>(k)) == state.selectedVariable)
            p = k;
    }
    p += delta;
    if (delta < 0 && p < 1)
        p = state.activeCount;
    if (delta > 0 && p > state.activeCount)
        p = 1;
    // With nothing active, a step right has just set p to 1, which would read a leftover entry.
    if (state.activeCount == 0)
        p = 0;
    return p == 0 ? 0 : state.activeList.at(static_cast<std::size_t>(p));
}

void RebuildActiveList(AppState& state)
{
    state.activeCount = 0;
    for (int i = 1; i <= kVariableCount; ++i) {
        if (static_cast<int>(state.slot(i).enabled) > 0) {
            ++state.activeCount;
            // With slots 2 and 5 on, entries 1 and 2 hold 2 and 5; entries past activeCount keep
            // their old contents.
            state.activeList.at(static_cast<std::size_t>(state.activeCount)) = i;
        } else {
            state.slot(i).value = Value::marker();
        }
    }
}

} // namespace orvant
