/*
 * Chooses a round time step that leaves room for the labels and lists the ticks of a time span at
 * that step. Wall-clock ticks take one of two paths: steps under a day advance in milliseconds and
 * realign when the zone's offset changes, while steps of whole days advance by calendar date.
 * Ticks counted back from live need no zone, since they are measured from the live time itself.
 * Both public tick functions return an empty list for an empty span or one that would need too
 * many ticks.
 */
#include "controls/chart/clock_axis.h"

#include <QDateTime>
#include <algorithm>
#include <array>
#include <cstdlib>

namespace orvant {

namespace {

constexpr qint64 kSecond = 1000;
constexpr qint64 kMinute = 60 * kSecond;
constexpr qint64 kHour = 60 * kMinute;
constexpr qint64 kDay = 24 * kHour;
// Must stay ascending, because clockStepMs takes the first that fits. Each step below a day
// divides 24 hours evenly, so local midnight is a multiple of it.
constexpr std::array<qint64, 23> kSteps = {
    kSecond,  2 * kSecond, 5 * kSecond, 10 * kSecond, 15 * kSecond, 30 * kSecond,
    kMinute,  2 * kMinute, 5 * kMinute, 10 * kMinute, 15 * kMinute, 30 * kMinute,
    kHour,    2 * kHour,   3 * kHour,   6 * kHour,    12 * kHour,   kDay,
    2 * kDay, 7 * kDay,    14 * kDay,   28 * kDay,    56 * kDay};

// A span of thousands of years gives no sensible labels; nothing is made for it.
constexpr qint64 kMaxTicks = 10000;

qint64 floorDiv(qint64 a, qint64 b)
{
    // Division in C++ truncates toward zero, so times before 1970 need the correction: -7 / 2
    // gives -3, and the floor is -4.
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0);
}

qint64 ceilTo(qint64 v, qint64 step)
{
    // Rounds up by flooring the negated value: 7 to a step of 5 gives -(-2) * 5 = 10, and 10 stays
    // 10.
    return -floorDiv(-v, step) * step;
}

qint64 offsetMs(const QTimeZone& zone, qint64 utcMs)
{
    return qint64(zone.offsetFromUtc(QDateTime::fromMSecsSinceEpoch(utcMs, QTimeZone::utc()))) *
           kSecond;
}

QString caption(qint64 utcMs, const QTimeZone& zone)
{
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(utcMs, zone);
    if (local.time() == QTime(0, 0))
        return local.date().toString(QStringLiteral("yyyy-MM-dd"));
    return local.time().toString(QStringLiteral("hh:mm:ss"));
}

// The first time at or after t where the local clock shows a multiple of the step.
qint64 nextAligned(qint64 t, qint64 step, const QTimeZone& zone)
{
    // The offset at the result may differ from the one at t (a change in between): a
    // second pass settles it.
    qint64 candidate = t;
    for (int pass = 0; pass < 3; ++pass) {
        const qint64 offset = offsetMs(zone, candidate);
        // Rounds up in local time, then shifts back: 10:07 UTC at offset +1 h with a 30 min step
        // is 11:07 local, goes to 11:30, and returns as 10:30 UTC.
        const qint64 next = ceilTo(t + offset, step) - offset;
        if (next == candidate)
            break;
        candidate = std::max(next, t);
    }
    return candidate;
}

void ticksWithinADay(qint64 from, qint64 to, qint64 step, const QTimeZone& zone,
                     std::vector<ClockTick>& out)
{
    qint64 t = nextAligned(from, step, zone);
    while (t <= to && qint64(out.size()) < kMaxTicks) {
        out.push_back({t, caption(t, zone)});
        const qint64 next = t + step;
        const qint64 local = next + offsetMs(zone, next);
        // An offset change can leave the next tick off the grid: with a 2 h step, midnight plus 2
        // h reads 03:00 when the clock skips an hour, so the search moves on to 04:00. A 1 h step
        // stays aligned through the same change.
        t = local == floorDiv(local, step) * step ? next : nextAligned(next, step, zone);
    }
}

void ticksOfDays(qint64 from, qint64 to, qint64 step, const QTimeZone& zone,
                 std::vector<ClockTick>& out)
{
    const qint64 days = step / kDay;
    // Dates are counted rather than milliseconds because a local day can last 23 or 25 hours.
    QDate date = QDateTime::fromMSecsSinceEpoch(from, zone).date();
    // Anchoring to the Julian day number keeps ticks on the same dates as the span moves. With 7
    // days, day 2460005 leaves rest 2 and moves on 5 to 2460010.
    const qint64 rest = date.toJulianDay() - floorDiv(date.toJulianDay(), days) * days;
    if (rest != 0)
        date = date.addDays(days - rest);
    for (; qint64(out.size()) < kMaxTicks; date = date.addDays(days)) {
        const qint64 t = QDateTime(date, QTime(0, 0), zone).toMSecsSinceEpoch();
        if (t > to)
            break;
        // The first date's midnight may lie before the span, as the span can start in the middle
        // of that day.
        if (t >= from)
            out.push_back({t, caption(t, zone)});
    }
}

} // namespace

qint64 clockStepMs(qint64 spanMs, int widthPx, int labelWidthPx)
{
    if (spanMs <= 0 || widthPx <= 0)
        return kSteps.front();
    // Showing 1 h in 600 px with 60 px labels, 5 min gets 50 px and is too narrow, so 10 min with
    // 100 px is chosen. When nothing fits, the longest step is returned.
    for (qint64 step : kSteps)
        if (double(step) * widthPx / double(spanMs) >= labelWidthPx)
            return step;
    return kSteps.back();
}

std::vector<ClockTick> clockTicks(qint64 fromMs, qint64 toMs, int widthPx, int labelWidthPx,
                                  const QTimeZone& zone)
{
    std::vector<ClockTick> ticks;
    if (toMs <= fromMs || widthPx <= 0 || !zone.isValid())
        return ticks;
    const qint64 step = clockStepMs(toMs - fromMs, widthPx, labelWidthPx);
    if ((toMs - fromMs) / step > kMaxTicks)
        return ticks;
    if (step < kDay)
        ticksWithinADay(fromMs, toMs, step, zone, ticks);
    else
        ticksOfDays(fromMs, toMs, step, zone, ticks);
    return ticks;
}

std::vector<ClockTick> ticksBackFromLive(qint64 fromMs, qint64 toMs, qint64 liveMs, int widthPx,
                                         int labelWidthPx)
{
    std::vector<ClockTick> ticks;
    if (toMs <= fromMs || widthPx <= 0)
        return ticks;
    const qint64 step = clockStepMs(toMs - fromMs, widthPx, labelWidthPx);
    if ((toMs - fromMs) / step > kMaxTicks)
        return ticks;
    struct Unit
    {
        qint64 ms;
        const char* name;
    };
    static constexpr std::array<Unit, 4> kUnits = {
        {{kDay, "d"}, {kHour, "h"}, {kMinute, "min"}, {kSecond, "s"}}};
    // Units run from largest to smallest, so 12 h is counted in hours and 14 days in days. Every
    // step is a whole number of seconds, so the search finds a unit.
    const Unit unit = *std::find_if(kUnits.begin(), kUnits.end(),
                                    [step](const Unit& u) { return step % u.ms == 0; });
    // Steps back from live: the first at or before toMs, the last at or after fromMs.
    const qint64 first = -floorDiv(toMs - liveMs, step);
    // With live at 100 s, a span of 35 to 120 s and a 10 s step, k runs from 6 down to -2: "-60 s"
    // at 40 s through "+20 s" at 120 s.
    const qint64 last = floorDiv(liveMs - fromMs, step);
    for (qint64 k = last; k >= first; --k) { // oldest first
        const qint64 back = k * step / unit.ms;
        const QString sign = back > 0 ? QStringLiteral("-") : back < 0 ? QStringLiteral("+") : QString();
        ticks.push_back({liveMs - k * step, QStringLiteral("%1%2 %3")
                                                .arg(sign)
                                                .arg(std::abs(back))
                                                .arg(QLatin1String(unit.name))});
    }
    return ticks;
}

} // namespace orvant
