#pragma once

#include <QString>
#include <QtGlobal>

namespace orvant {

// A stretch of recorded time, Unix ms, both ends included.
struct TimeRange
{
    qint64 fromMs = 0;
    qint64 toMs = -1; // before fromMs: nothing recorded

    bool isEmpty() const { return toMs < fromMs; }
    qint64 widthMs() const { return isEmpty() ? 0 : toMs - fromMs; }
};

// Which span of time the chart shows. Live, its end follows the newest tick and its width
// is what the chart holds; paused, the span stays where the user put it while recording
// goes on. Every move pauses the span and keeps it within what was recorded (`available`),
// at least kMinWidthMs wide and never wider than all of it (or the live width, should that
// be more). The chart works out where its wheel, drag and keys go; this only bounds it.
class ViewSpan
{
public:
    // A second: narrower, the axis labels would have nothing left to say.
    static constexpr qint64 kMinWidthMs = 1000;

    ViewSpan() = default;
    // The live view: the `widthMs` that end at `nowMs`.
    static ViewSpan live(qint64 widthMs, qint64 nowMs);

    bool isLive() const { return m_live; }
    qint64 fromMs() const { return m_toMs - m_widthMs; }
    qint64 toMs() const { return m_toMs; }
    qint64 widthMs() const { return m_widthMs; }

    // Live: the span moves to end at `nowMs`. Paused: unchanged.
    ViewSpan following(qint64 nowMs) const;
    // The same span, frozen.
    ViewSpan paused() const;
    // Back to the live view of `liveWidthMs` ending at `nowMs`.
    ViewSpan resumed(qint64 liveWidthMs, qint64 nowMs) const;

    // The same width at the start of what was recorded (Home).
    ViewSpan oldest(const TimeRange& available) const;
    // The span [fromMs, toMs] the chart asks for: its wheel zooms, its drag pans.
    ViewSpan moved(qint64 fromMs, qint64 toMs, const TimeRange& available) const;
    // All that was recorded.
    ViewSpan fitted(const TimeRange& available) const;

    // How far the span's end lies behind `nowMs`; 0 while live.
    qint64 behindLiveMs(qint64 nowMs) const;

    bool operator==(const ViewSpan&) const = default;

private:
    ViewSpan(bool live, qint64 widthMs, qint64 toMs, qint64 liveWidthMs)
        : m_live(live), m_widthMs(widthMs), m_toMs(toMs), m_liveWidthMs(liveWidthMs)
    {
    }
    // Paused at [toMs - widthMs, toMs], brought within `available`.
    ViewSpan within(qint64 widthMs, qint64 toMs, const TimeRange& available) const;

    bool m_live = true;
    qint64 m_widthMs = kMinWidthMs;
    qint64 m_toMs = 0;
    qint64 m_liveWidthMs = kMinWidthMs;
};

// A duration as the status bar shows it: "45 s", "12 min 5 s", "3 h 20 min" (hours go on
// past a day: "49 h 3 min").
QString DurationText(qint64 ms);

} // namespace orvant
