/*
 * Judges one variable's samples against its limits and reports when an alarm starts or ends. The
 * rule is idle, pending on a side while the delay is counted, or active on a side; step moves it
 * between these, and setLimits can also end an alarm or cancel a pending one. The worst value is
 * tracked from the first pending sample and carried into the alarm. The free functions read, merge
 * and check limits before they reach the rule.
 */
#include "core/alarm_rule.h"

#include "core/number_helpers.h"

#include <algorithm>
#include <cmath>

namespace orvant {

namespace {

qint64 delayMs(const AlarmLimits& limits)
{
    return std::llround(limits.delaySeconds * 1000.0);
}

// A finite limit or none: a NaN limit could never be crossed nor left.
std::optional<double> usable(std::optional<double> limit)
{
    return limit && std::isfinite(*limit) ? limit : std::nullopt;
}

} // namespace

AlarmNumber ReadAlarmNumber(const QString& text)
{
    if (text.trimmed().isEmpty())
        return {};
    const std::optional<double> number = ReadWholeNumber(CommaToPoint(text));
    return {number.has_value(), number};
}

QString AlarmNumberText(std::optional<double> number)
{
    return number ? CommaToPoint(*number) : QString();
}

bool AlarmLimitsValid(const AlarmLimits& limits)
{
    const auto finite = [](std::optional<double> v) { return !v || std::isfinite(*v); };
    // An absent side passes; equal limits, such as 10 and 10, do not.
    return finite(limits.low) && finite(limits.high) && std::isfinite(limits.deadband) &&
           std::isfinite(limits.delaySeconds) && limits.deadband >= 0.0 &&
           limits.delaySeconds >= 0.0 && !(limits.low && limits.high && *limits.low >= *limits.high);
}

AlarmLimits EffectiveAlarmLimits(const AlarmLimits& user, const ItemInfo& source)
{
    AlarmLimits limits = user;
    // Sides are filled in separately: a user high of 80 with source limits 5 and 90 gives 5 and
    // 80. A user limit that is not finite counts as unset.
    if (!usable(limits.low))
        limits.low = usable(source.alarmLow);
    if (!usable(limits.high))
        limits.high = usable(source.alarmHigh);
    return limits;
}

AlarmLimits SanitizedAlarmLimits(const AlarmLimits& limits)
{
    AlarmLimits next = limits;
    next.low = usable(limits.low);
    next.high = usable(limits.high);
    next.deadband = std::isfinite(limits.deadband) ? std::max(0.0, limits.deadband) : 0.0;
    next.delaySeconds =
        std::isfinite(limits.delaySeconds) ? std::max(0.0, limits.delaySeconds) : 0.0;
    return next;
}

AlarmSteps AlarmRule::setLimits(const AlarmLimits& limits, qint64 timeMs)
{
    AlarmSteps steps;
    const AlarmLimits next = SanitizedAlarmLimits(limits);
    const bool sideGone = (m_active == AlarmSide::High && !next.high) ||
                          (m_active == AlarmSide::Low && !next.low);
    if (sideGone) {
        // Built before m_active and m_limits change, since transition reads the side and its old
        // limit from them.
        steps.add(transition(AlarmTransition::Kind::End, timeMs, m_lastValue));
        m_active = AlarmSide::None;
    }
    m_limits = next;
    m_pending = AlarmSide::None;
    return steps;
}

AlarmSteps AlarmRule::step(qint64 timeMs, std::optional<double> value)
{
    AlarmSteps steps;
    if (!value || std::isnan(*value)) {
        m_pending = AlarmSide::None;
        return steps;
    }
    const double v = *value;
    m_lastValue = v;
    if (m_active != AlarmSide::None) {
        if (!returned(v)) {
            noteWorst(timeMs, v);
            return steps;
        }
        steps.add(transition(AlarmTransition::Kind::End, timeMs, v));
        // No return here: the same sample may already be beyond the other limit.
        m_active = AlarmSide::None;
    }
    const AlarmSide side = beyond(v);
    if (side == AlarmSide::None) {
        m_pending = AlarmSide::None;
        return steps;
    }
    // The first sample beyond sets the start time, so with no delay the test below passes at once.
    // With 10 s, samples at 0, 5000 and 10000 ms start the alarm on the third.
    if (m_pending != side)
        startPending(side, timeMs, v);
    else
        noteWorst(timeMs, v);
    if (timeMs - m_pendingSinceMs >= delayMs(m_limits)) {
        // transition takes the side of a Start from m_pending, so that is cleared only afterwards.
        steps.add(transition(AlarmTransition::Kind::Start, timeMs, v));
        m_active = side;
        m_pending = AlarmSide::None;
    }
    return steps;
}

AlarmSide AlarmRule::beyond(double value) const
{
    if (m_limits.high && value > *m_limits.high)
        return AlarmSide::High;
    if (m_limits.low && value < *m_limits.low)
        return AlarmSide::Low;
    return AlarmSide::None;
}

bool AlarmRule::returned(double value) const
{
    // With a high limit of 100 and a deadband of 5, 95 keeps the alarm and 94.9 ends it.
    if (m_active == AlarmSide::High)
        return value < limitOf(AlarmSide::High) - m_limits.deadband;
    return value > limitOf(AlarmSide::Low) + m_limits.deadband;
}

double AlarmRule::limitOf(AlarmSide side) const
{
    const std::optional<double>& limit = side == AlarmSide::High ? m_limits.high : m_limits.low;
    // A pending or active side has its limit, because setLimits clears the side when the limit
    // goes; the 0.0 only completes the expression.
    return limit.value_or(0.0);
}

void AlarmRule::startPending(AlarmSide side, qint64 timeMs, double value)
{
    m_pending = side;
    m_pendingSinceMs = timeMs;
    m_worst = value;
    m_worstMs = timeMs;
}

void AlarmRule::noteWorst(qint64 timeMs, double value)
{
    const AlarmSide side = m_active != AlarmSide::None ? m_active : m_pending;
    // Strict, so a tie keeps the earlier time.
    const bool worse = side == AlarmSide::High ? value > m_worst : value < m_worst;
    if (worse) {
        m_worst = value;
        m_worstMs = timeMs;
    }
}

AlarmTransition AlarmRule::transition(AlarmTransition::Kind kind, qint64 timeMs,
                                      double value) const
{
    const AlarmSide side = kind == AlarmTransition::Kind::End ? m_active : m_pending;
    return {kind, side, timeMs, limitOf(side), value, m_worst, m_worstMs};
}

} // namespace orvant
