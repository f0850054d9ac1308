#pragma once

#include "core/item_info.h"

#include <QString>
#include <QtGlobal>

#include <array>
#include <optional>

namespace orvant {

// One variable's alarm limits: each side optional; the deadband in the variable's units, the
// delay in seconds. Nothing set means no alarm ever.
struct AlarmLimits
{
    std::optional<double> low;
    std::optional<double> high;
    double deadband = 0.0;
    double delaySeconds = 0.0;

    bool operator==(const AlarmLimits&) const = default;
    bool hasAny() const { return low.has_value() || high.has_value(); }
};

// The limits in force for a variable: each side the user set, else the side its source
// gives; the deadband and delay are the user's. The window and the headless recorder both
// take their limits from here.
AlarmLimits EffectiveAlarmLimits(const AlarmLimits& user, const ItemInfo& source);

// A limit, deadband or delay as typed or stored: empty is none, a comma counts as a point.
// `readable` false for a text that is no number.
struct AlarmNumber
{
    bool readable = true;
    std::optional<double> number;
};
AlarmNumber ReadAlarmNumber(const QString& text);
// The stored and shown text of a number; empty for none.
QString AlarmNumberText(std::optional<double> number);

// The limits as the rule takes them: a limit that is not finite is none, a deadband or delay
// below 0 or not finite is 0.
AlarmLimits SanitizedAlarmLimits(const AlarmLimits& limits);

// Whether the limits make sense to judge by: a low limit below the high one, a deadband and
// a delay of 0 or more, all finite.
bool AlarmLimitsValid(const AlarmLimits& limits);

enum class AlarmSide : unsigned char
{
    None,
    Low,
    High,
};

// A start or an end of an alarm, as one sample or a change of limits brought it about.
struct AlarmTransition
{
    enum class Kind : unsigned char { Start, End };
    Kind kind = Kind::Start;
    AlarmSide side = AlarmSide::None;
    qint64 timeMs = 0;
    double limit = 0.0; // the limit of that side in force then
    double value = 0.0; // the sample that decided it (an end by removed limit: the last value)
    double worstValue = 0.0; // furthest beyond the limit since the value first went beyond it
    qint64 worstTimeMs = 0;
};

// At most an end and a start come of one step (high straight to low).
struct AlarmSteps
{
    std::array<AlarmTransition, 2> items{};
    int count = 0;

    void add(const AlarmTransition& t) { items.at(std::size_t(count++)) = t; }
    const AlarmTransition* begin() const { return items.data(); }
    const AlarmTransition* end() const { return items.data() + count; }
};

// The alarm rule of one variable. A value beyond a limit (strictly above the high one, below
// the low one) that stays beyond in every sample for the delay starts an alarm, dated by the
// sample that completed the delay; the alarm lasts until a value is inside the limit by more
// than the deadband.
//
// Samples without a number (a gap, an outage) prove nothing: they restart a delay being
// counted, since the value was not seen to stay beyond, and leave an alarm as it is, since
// it was not seen to return either; the next number decides.
//
// New limits apply from the next sample; an alarm under way keeps its start and worst value
// and is judged against its side's new limit and deadband. An alarm whose side loses its
// limit ends at the change. A delay being counted starts over.
class AlarmRule
{
public:
    const AlarmLimits& limits() const { return m_limits; }
    AlarmSteps setLimits(const AlarmLimits& limits, qint64 timeMs);

    // One sample; no number: a gap or an outage.
    AlarmSteps step(qint64 timeMs, std::optional<double> value);

    AlarmSide active() const { return m_active; }

private:
    AlarmSide beyond(double value) const;
    bool returned(double value) const;
    double limitOf(AlarmSide side) const;
    void startPending(AlarmSide side, qint64 timeMs, double value);
    void noteWorst(qint64 timeMs, double value);
    AlarmTransition transition(AlarmTransition::Kind kind, qint64 timeMs, double value) const;

    AlarmLimits m_limits;
    AlarmSide m_active = AlarmSide::None;
    AlarmSide m_pending = AlarmSide::None;
    qint64 m_pendingSinceMs = 0;
    double m_worst = 0.0;
    qint64 m_worstMs = 0;
    double m_lastValue = 0.0;
};

} // namespace orvant
