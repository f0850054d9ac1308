#pragma once

#include <QString>
#include <QTimeZone>
#include <QtGlobal>
#include <vector>

namespace orvant {

// A label of a time axis in clock time, at a real time stamp.
struct ClockTick
{
    qint64 timeMs = 0; // Unix time, UTC
    QString caption;   // local "hh:mm:ss", or the date "yyyy-MM-dd" at a local midnight

    bool operator==(const ClockTick&) const = default;
};

// The smallest round step (1 s, 2, 5, 10, 15, 30 s, 1, 2, 5, 10, 15, 30 min, 1, 2, 3, 6,
// 12 h, 1, 2, 7, 14, 28 days) whose labels, `labelWidthPx` wide, fit side by side in
// `widthPx` pixels showing `spanMs`.
qint64 clockStepMs(qint64 spanMs, int widthPx, int labelWidthPx);

// The labels of [fromMs, toMs] at that step, each where the local clock of `zone` shows a
// multiple of it, oldest first. They follow the real time stamps: across a change to or
// from daylight-saving time the captions jump or repeat while the ticks stay evenly spaced.
// A label at a local midnight shows the date, so a span across midnight says which day.
std::vector<ClockTick> clockTicks(qint64 fromMs, qint64 toMs, int widthPx, int labelWidthPx,
                                  const QTimeZone& zone = QTimeZone::systemTimeZone());

// Time counted back from `liveMs` at the same round steps: a label at each whole step before
// live within [fromMs, toMs], "-30 s", "-5 min", "-2 h", "-7 d", in the largest unit the step
// is a whole number of ("0 s" at live itself), oldest first.
std::vector<ClockTick> ticksBackFromLive(qint64 fromMs, qint64 toMs, qint64 liveMs, int widthPx,
                                         int labelWidthPx);

} // namespace orvant
