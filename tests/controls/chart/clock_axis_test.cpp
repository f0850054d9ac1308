/*
 * Checks where the time axis places its ticks and what it writes under them, both for clock time
 * in a given zone and for time counted back from live. Tables of spans and pixel widths go through
 * clockTicks and ticksBackFromLive, and the resulting captions are compared as whole lists. The
 * tick times are checked separately, because captions alone cannot show uneven spacing or a tick
 * outside the span. clockStepMs is also tested directly for the choice of step.
 */
#include "controls/chart/clock_axis.h"

#include <QDateTime>
#include <QStringList>
#include <gtest/gtest.h>

namespace orvant::test {
namespace {

const QTimeZone kBerlin("Europe/Berlin");

// The strings need their trailing Z: without it Qt::ISODate reads them as local time, and the
// results would depend on the machine's zone.
qint64 utc(const char* iso)
{
    return QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODate).toMSecsSinceEpoch();
}

QStringList captions(const std::vector<ClockTick>& ticks)
{
    QStringList list;
    for (const ClockTick& tick : ticks)
        list << tick.caption;
    return list;
}

struct Case
{
    const char* name;
    const char* from; // UTC
    const char* to;
    int widthPx;
    // Follows from span and width: a step must be at least one label wide. An hour over 1000 px at
    // 5 min gives 83 px per step, enough for 70 px.
    qint64 stepMs; // real time between neighbouring ticks
    QStringList expected;
};

// Label width 70 px throughout.
const Case kCases[] = {
    {"a minute at 5 s",
     "2026-12-17T10:00:00Z",
     "2026-12-17T10:01:00Z",
     1000,
     5000,
     {"11:00:00", "11:00:05", "11:00:10", "11:00:15", "11:00:20", "11:00:25", "11:00:30",
      "11:00:35", "11:00:40", "11:00:45", "11:00:50", "11:00:55", "11:01:00"}},
    {"an hour at 5 min, from an odd second",
     "2026-12-17T09:59:59Z",
     "2026-12-17T10:59:59Z",
     1000,
     300000,
     {"11:00:00", "11:05:00", "11:10:00", "11:15:00", "11:20:00", "11:25:00", "11:30:00",
      "11:35:00", "11:40:00", "11:45:00", "11:50:00", "11:55:00"}},
    {"across midnight the date",
     "2026-12-17T22:30:00Z",
     "2026-12-18T00:30:00Z",
     1000,
     600000,
     {"23:30:00", "23:40:00", "23:50:00", "2026-12-18", "00:10:00", "00:20:00", "00:30:00",
      "00:40:00", "00:50:00", "01:00:00", "01:10:00", "01:20:00", "01:30:00"}},
    {"clocks go back: half past two twice",
     "2026-10-25T00:00:00Z",
     "2026-10-25T02:00:00Z",
     400,
     1800000,
     {"02:00:00", "02:30:00", "02:00:00", "02:30:00", "03:00:00"}},
    {"clocks go forward: no half past two",
     "2026-03-29T00:00:00Z",
     "2026-03-29T02:00:00Z",
     400,
     1800000,
     {"01:00:00", "01:30:00", "03:00:00", "03:30:00", "04:00:00"}},
    {"three days at 1 day",
     "2026-12-16T12:00:00Z",
     "2026-12-19T12:00:00Z",
     300,
     86400000,
     {"2026-12-17", "2026-12-18", "2026-12-19"}},
};

// Captions at round steps of the local clock; the ticks themselves stay evenly spaced in
// real time, also across a change of the clocks.
TEST(ClockAxis, LabelsAtRoundStepsInLocalTime)
{
    // Berlin is one hour ahead of UTC in winter and two in summer. On 25 October 00:30Z and 01:30Z
    // therefore both read 02:30:00, yet lie a full hour apart. A tick on local midnight shows the
    // date in place of the time.
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const auto ticks = clockTicks(utc(c.from), utc(c.to), c.widthPx, 70, kBerlin);
        EXPECT_EQ(captions(ticks), c.expected) << captions(ticks).join(' ').toStdString();
        for (std::size_t k = 0; k < ticks.size(); ++k) {
            // Both ends of the span belong to it: the first case has ticks at exactly 10:00:00Z
            // and 10:01:00Z.
            EXPECT_GE(ticks[k].timeMs, utc(c.from));
            EXPECT_LE(ticks[k].timeMs, utc(c.to));
            if (k > 0) {
                EXPECT_EQ(ticks[k].timeMs - ticks[k - 1].timeMs, c.stepMs) << k;
            }
        }
    }
}

TEST(ClockAxis, StepFitsTheLabelsAndNothingForAnEmptySpan)
{
    // Hourly steps over 1880 px are 78 px apart, which holds a label of 70 px but not one of 80
    // px, so the next line moves up to two hours.
    EXPECT_EQ(clockStepMs(86400000, 1880, 70), 3600000) << "a day at 1880 px: hourly";
    EXPECT_EQ(clockStepMs(86400000, 1880, 80), 7200000);
    EXPECT_EQ(clockStepMs(60000, 1880, 80), 5000);
    EXPECT_EQ(clockStepMs(1000, 1880, 80), 1000) << "no step below a second";
    // Equal ends, reversed ends and a width of zero each give an empty list.
    EXPECT_TRUE(clockTicks(1000, 1000, 500, 70, kBerlin).empty());
    EXPECT_TRUE(clockTicks(2000, 1000, 500, 70, kBerlin).empty());
    EXPECT_TRUE(clockTicks(1000, 2000, 0, 70, kBerlin).empty());
}

// Without clock time the past counts back from live, in the unit of its step, whatever the
// local clock shows.
TEST(ClockAxis, BackFromLiveAtRoundSteps)
{
    // Live is deliberately off the round second: "-60 s" lies at 09:59:07.300Z, so ticks aligned
    // to the clock would miss the expected places.
    const qint64 live = utc("2026-12-17T10:00:07.300Z");
    struct BackCase
    {
        const char* name;
        // Both ends are distances back from live, so from is the larger number and is subtracted
        // to get the earlier time.
        qint64 from; // before live
        qint64 to;
        int widthPx;
        QStringList expected;
    };
    // At 840 px a day in 2 h steps puts ticks exactly 70 px apart, which still counts as fitting.
    // In the ten-minute case the view ends 30 s before live, so "0 min" is left out.
    const BackCase cases[] = {
        {"a minute up to live at 5 s", 60000, 0, 1000,
         {"-60 s", "-55 s", "-50 s", "-45 s", "-40 s", "-35 s", "-30 s", "-25 s", "-20 s", "-15 s",
          "-10 s", "-5 s", "0 s"}},
        {"ten minutes at 2 min, live not in view", 610000, 30000, 400,
         {"-10 min", "-8 min", "-6 min", "-4 min", "-2 min"}},
        {"a day at 2 h", 86400000, 0, 840,
         {"-24 h", "-22 h", "-20 h", "-18 h", "-16 h", "-14 h", "-12 h", "-10 h", "-8 h", "-6 h",
          "-4 h", "-2 h", "0 h"}},
        {"a month at 7 d", 30LL * 86400000, 86400000, 300, {"-28 d", "-21 d", "-14 d", "-7 d"}},
    };
    for (const BackCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto ticks = ticksBackFromLive(live - c.from, live - c.to, live, c.widthPx, 70);
        EXPECT_EQ(captions(ticks), c.expected) << captions(ticks).join(' ').toStdString();
        for (std::size_t k = 1; k < ticks.size(); ++k)
            EXPECT_GT(ticks[k].timeMs, ticks[k - 1].timeMs);
        // A failed EXPECT above does not stop the test, and front() on an empty vector is
        // undefined.
        if (!ticks.empty()) {
            EXPECT_GE(ticks.front().timeMs, live - c.from);
            EXPECT_LE(ticks.back().timeMs, live - c.to);
        }
    }
    EXPECT_TRUE(ticksBackFromLive(live, live, live, 500, 70).empty());
}

// The system's zone is the default, as TZ sets it.
TEST(ClockAxis, DefaultZoneIsTheSystemOne)
{
    const QByteArray saved = qgetenv("TZ");
    qputenv("TZ", "Asia/Tokyo");
    // No zone is passed, so TZ must be set before this call. Tokyo is nine hours ahead, which
    // turns 10:00Z into 19:00.
    const auto ticks =
        clockTicks(utc("2026-12-17T10:00:00Z"), utc("2026-12-17T10:01:00Z"), 1000, 70);
    ASSERT_FALSE(ticks.empty());
    EXPECT_EQ(ticks.front().caption, "19:00:00");
    // A null array means TZ was not set at all, so it is removed again instead of being left as an
    // empty variable. The environment is shared by the whole process.
    if (saved.isNull())
        qunsetenv("TZ");
    else
        qputenv("TZ", saved);
}

} // namespace
} // namespace orvant::test
