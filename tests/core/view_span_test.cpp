/*
 * Checks the time span a chart shows, either live and tied to the newest tick or paused at a fixed
 * place. The operations return a new span and leave the old one as it was, so the tests derive
 * many views from the one constant kLive. Moving, going to the oldest data and fitting also take
 * the recorded range, which limits where the result may lie. The last test covers the text form of
 * a duration.
 */
#include "core/view_span.h"

#include <gtest/gtest.h>

using orvant::DurationText;
using orvant::TimeRange;
using orvant::ViewSpan;

namespace {

constexpr qint64 kMinute = 60'000;
constexpr qint64 kHour = 60 * kMinute;
constexpr qint64 kDay = 24 * kHour;
constexpr qint64 kStart = 1'772'370'000'000; // some Unix time in ms

// A day recorded; the live chart shows its last 200 s.
const TimeRange kDayRecorded{kStart, kStart + kDay};
const ViewSpan kLive = ViewSpan::live(200'000, kStart + kDay);

TEST(ViewSpan, LiveFollowsTheNewestTickAndPausedStaysPut)
{
    const ViewSpan later = kLive.following(kStart + kDay + 5000);
    EXPECT_TRUE(later.isLive());
    EXPECT_EQ(later.toMs(), kStart + kDay + 5000);
    EXPECT_EQ(later.fromMs(), kStart + kDay + 5000 - 200'000);
    // The newest tick is 4 s past the end of this span, yet a live span counts as not behind.
    EXPECT_EQ(later.behindLiveMs(kStart + kDay + 9000), 0);

    const ViewSpan paused = kLive.paused();
    EXPECT_FALSE(paused.isLive());
    EXPECT_EQ(paused.following(kStart + kDay + kHour), paused);
    // The paused span ends at kStart + kDay, so a newest tick one hour later leaves it exactly
    // that hour behind.
    EXPECT_EQ(paused.behindLiveMs(kStart + kDay + kHour), kHour);

    // Resuming takes its width and end from the arguments, so nothing of the one-hour span moved
    // to before survives.
    const ViewSpan back = paused.moved(kStart, kStart + kHour, kDayRecorded)
                              .resumed(200'000, kStart + kDay + kHour);
    EXPECT_EQ(back, ViewSpan::live(200'000, kStart + kDay + kHour));
}

TEST(ViewSpan, SpanAskedForByTheChartIsKeptWithinTheRecord)
{
    const ViewSpan paused = kLive.paused();
    const ViewSpan asked = paused.moved(kStart + kHour, kStart + 2 * kHour, kDayRecorded);
    EXPECT_EQ(asked.fromMs(), kStart + kHour);
    EXPECT_EQ(asked.toMs(), kStart + 2 * kHour);
    // A span reaching out of the record is shifted, not cut: asked for -1 h to +1 h around the
    // start, it becomes 0 h to 2 h.
    const ViewSpan beforeTheStart = paused.moved(kStart - kHour, kStart + kHour, kDayRecorded);
    EXPECT_EQ(beforeTheStart.fromMs(), kStart);
    EXPECT_EQ(beforeTheStart.widthMs(), 2 * kHour);
    // A request for 10 ms is widened to the minimum width.
    EXPECT_EQ(paused.moved(kStart, kStart + 10, kDayRecorded).widthMs(), ViewSpan::kMinWidthMs);
    // A span whose end lies before its start is refused and the old one kept.
    EXPECT_EQ(paused.moved(kStart + 10, kStart, kDayRecorded), paused);

    // Past the newest tick nothing moves.
    EXPECT_EQ(paused.moved(paused.fromMs() + kHour, paused.toMs() + kHour, kDayRecorded), paused);
    // Wider than the record: all of it, ending where it ends.
    const ViewSpan widest = paused.moved(kStart - kDay, kStart + 2 * kDay, kDayRecorded);
    EXPECT_EQ(widest.fromMs(), kDayRecorded.fromMs);
    EXPECT_EQ(widest.toMs(), kDayRecorded.toMs);
    // A short record does not make the view narrower than the live chart was.
    const TimeRange shortRecord{kStart + kDay - 30'000, kStart + kDay};
    // The record holds 30 s and the view was 200 s wide, so the larger of the two is the limit.
    // The view ends with the record and begins 170 s before it.
    const ViewSpan wide = paused.moved(kStart, kStart + kDay, shortRecord);
    EXPECT_EQ(wide.widthMs(), 200'000);
    EXPECT_EQ(wide.toMs(), shortRecord.toMs);
}

TEST(ViewSpan, HomeKeepsTheWidthAtTheStartOfTheRecord)
{
    const ViewSpan middle =
        kLive.paused().moved(kStart + kHour, kStart + kHour + 200'000, kDayRecorded);
    // Run from a live and from a paused span, since going to the oldest data must pause the first
    // and keep the width of both.
    for (const ViewSpan& from : {kLive, middle}) {
        const ViewSpan oldest = from.oldest(kDayRecorded);
        EXPECT_FALSE(oldest.isLive());
        EXPECT_EQ(oldest.fromMs(), kDayRecorded.fromMs);
        EXPECT_EQ(oldest.widthMs(), 200'000);
    }
    // A record shorter than the span: all of it, ending where it ends.
    const TimeRange shortRecord{kStart, kStart + 30'000};
    EXPECT_EQ(middle.oldest(shortRecord).toMs(), shortRecord.toMs);
}

TEST(ViewSpan, FitShowsTheWholeRecord)
{
    const ViewSpan fitted = kLive.fitted(kDayRecorded);
    EXPECT_FALSE(fitted.isLive());
    EXPECT_EQ(fitted.fromMs(), kDayRecorded.fromMs);
    EXPECT_EQ(fitted.toMs(), kDayRecorded.toMs);
    // Nothing recorded: the span stays, paused.
    EXPECT_EQ(kLive.fitted(TimeRange{}), kLive.paused());
    // One tick: the narrowest span, ending at it.
    const ViewSpan single = kLive.fitted(TimeRange{kStart, kStart});
    EXPECT_EQ(single.toMs(), kStart);
    EXPECT_EQ(single.widthMs(), ViewSpan::kMinWidthMs);
}

TEST(DurationText, SecondsMinutesHours)
{
    // Parts are cut off, not rounded, and at most two units show: 3 h 20 min 59 s loses its
    // seconds. Hours do not turn into days, and a negative duration reads as zero.
    const std::pair<qint64, const char*> cases[] = {
        {-5, "0 s"},
        {999, "0 s"},
        {45'000, "45 s"},
        {12 * kMinute + 5'000, "12 min 5 s"},
        {3 * kHour + 20 * kMinute + 59'000, "3 h 20 min"},
        {49 * kHour + 3 * kMinute, "49 h 3 min"},
    };
    for (const auto& [ms, text] : cases)
        EXPECT_EQ(DurationText(ms), QLatin1String(text)) << ms;
}

} // namespace
