/*
 * Works out which stretch of time the chart shows; operations return a new span instead of
 * changing their own. Moves go through within(), which settles the width and then the end, while
 * the live width is carried along because it may allow a paused span wider than the record.
 */
#include "core/view_span.h"

#include <algorithm>

namespace orvant {

ViewSpan ViewSpan::live(qint64 widthMs, qint64 nowMs)
{
    const qint64 width = std::max(widthMs, kMinWidthMs);
    return ViewSpan(true, width, nowMs, width);
}

ViewSpan ViewSpan::following(qint64 nowMs) const
{
    return m_live ? ViewSpan(true, m_widthMs, nowMs, m_liveWidthMs) : *this;
}

ViewSpan ViewSpan::paused() const
{
    return ViewSpan(false, m_widthMs, m_toMs, m_liveWidthMs);
}

ViewSpan ViewSpan::resumed(qint64 liveWidthMs, qint64 nowMs) const
{
    return live(liveWidthMs, nowMs);
}

ViewSpan ViewSpan::within(qint64 widthMs, qint64 toMs, const TimeRange& available) const
{
    const qint64 widest = std::max({available.widthMs(), m_liveWidthMs, kMinWidthMs});
    // The width comes first because the end's lower limit depends on it. In a record from 0 to
    // 10000, a width of 4000 ending at 2000 is pushed to end at 4000.
    const qint64 width = std::clamp(widthMs, kMinWidthMs, widest);
    if (available.isEmpty())
        return ViewSpan(false, width, toMs, m_liveWidthMs);
    // A span as wide as the record or wider ends where the record ends, as the live view does.
    const qint64 to = width >= available.widthMs()
                          ? available.toMs
                          : std::clamp(toMs, available.fromMs + width, available.toMs);
    return ViewSpan(false, width, to, m_liveWidthMs);
}

ViewSpan ViewSpan::oldest(const TimeRange& available) const
{
    return within(m_widthMs, available.fromMs + m_widthMs, available);
}

ViewSpan ViewSpan::moved(qint64 fromMs, qint64 toMs, const TimeRange& available) const
{
    // A reversed or empty request only pauses.
    return toMs > fromMs ? within(toMs - fromMs, toMs, available) : paused();
}

ViewSpan ViewSpan::fitted(const TimeRange& available) const
{
    if (available.isEmpty())
        return paused();
    return within(std::max(available.widthMs(), kMinWidthMs), available.toMs, available);
}

qint64 ViewSpan::behindLiveMs(qint64 nowMs) const
{
    return m_live ? 0 : std::max<qint64>(nowMs - m_toMs, 0);
}

QString DurationText(qint64 ms)
{
    // Part seconds are cut off: 59999 ms gives "59 s".
    const qint64 seconds = std::max<qint64>(ms, 0) / 1000;
    if (seconds < 60)
        return QStringLiteral("%1 s").arg(seconds);
    if (seconds < 3600)
        return QStringLiteral("%1 min %2 s").arg(seconds / 60).arg(seconds % 60);
    return QStringLiteral("%1 h %2 min").arg(seconds / 3600).arg(seconds % 3600 / 60);
}

} // namespace orvant
