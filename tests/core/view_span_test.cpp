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
    EXPECT_EQ(later.behindLiveMs(kStart + kDay + 9000), 0);

    const ViewSpan paused = kLive.paused();
    EXPECT_FALSE(paused.isLive());
    EXPECT_EQ(paused.following(kStart + kDay + kHour), paused);
    EXPECT_EQ(paused.behindLiveMs(kStart + kDay + kHour), kHour);

    const ViewSpan back =
        paused.zoomed(kStart + kDay, 30, kDayRecorded).resumed(200'000, kStart + kDay + kHour);
    EXPECT_EQ(back, ViewSpan::live(200'000, kStart + kDay + kHour));
}

TEST(ViewSpan, ZoomKeepsTheAnchorInPlaceWithinLimits)
{
    const ViewSpan paused = kLive.paused();
    const qint64 anchor = paused.fromMs() + 50'000; // a quarter of the way in

    const ViewSpan narrower = paused.zoomed(anchor, 0.5, kDayRecorded);
    EXPECT_FALSE(narrower.isLive());
    EXPECT_EQ(narrower.widthMs(), 100'000);
    EXPECT_EQ(narrower.fromMs(), anchor - 25'000);

    // Zooming in stops at a second, zooming out at the whole day and at its end.
    EXPECT_EQ(paused.zoomed(anchor, 1e-6, kDayRecorded).widthMs(), ViewSpan::kMinWidthMs);
    const ViewSpan widest = paused.zoomed(anchor, 1e6, kDayRecorded);
    EXPECT_EQ(widest.fromMs(), kDayRecorded.fromMs);
    EXPECT_EQ(widest.toMs(), kDayRecorded.toMs);

    // A short record does not make the view narrower than the live chart was.
    const TimeRange shortRecord{kStart + kDay - 30'000, kStart + kDay};
    EXPECT_EQ(paused.zoomed(anchor, 4, shortRecord).widthMs(), 200'000);
    EXPECT_EQ(paused.zoomed(anchor, 4, shortRecord).toMs(), shortRecord.toMs);

    // Nonsense factors change nothing but pause.
    EXPECT_EQ(kLive.zoomed(anchor, 0, kDayRecorded), paused);
    EXPECT_EQ(kLive.zoomed(anchor, std::numeric_limits<double>::quiet_NaN(), kDayRecorded), paused);
}

TEST(ViewSpan, DraggingRightShowsEarlierTimesAndStopsAtTheRecord)
{
    const ViewSpan paused = kLive.paused();
    const ViewSpan earlier = paused.panned(100, 1000, kDayRecorded);
    EXPECT_EQ(earlier.toMs(), paused.toMs() - 20'000);
    EXPECT_EQ(earlier.widthMs(), paused.widthMs());
    // Past the newest tick nothing moves; far back it stops at the oldest.
    EXPECT_EQ(paused.panned(-500, 1000, kDayRecorded), paused);
    const ViewSpan oldest = paused.panned(1'000'000, 1000, kDayRecorded);
    EXPECT_EQ(oldest.fromMs(), kDayRecorded.fromMs);
    EXPECT_EQ(paused.panned(10, 0, kDayRecorded), paused);
}

TEST(ViewSpan, SpanAskedForByTheChartIsKeptWithinTheRecord)
{
    const ViewSpan paused = kLive.paused();
    const ViewSpan asked = paused.moved(kStart + kHour, kStart + 2 * kHour, kDayRecorded);
    EXPECT_EQ(asked.fromMs(), kStart + kHour);
    EXPECT_EQ(asked.toMs(), kStart + 2 * kHour);
    const ViewSpan beforeTheStart = paused.moved(kStart - kHour, kStart + kHour, kDayRecorded);
    EXPECT_EQ(beforeTheStart.fromMs(), kStart);
    EXPECT_EQ(beforeTheStart.widthMs(), 2 * kHour);
    EXPECT_EQ(paused.moved(kStart, kStart + 10, kDayRecorded).widthMs(), ViewSpan::kMinWidthMs);
    EXPECT_EQ(paused.moved(kStart + 10, kStart, kDayRecorded), paused);
}

TEST(ViewSpan, KeyStepsThroughTime)
{
    const ViewSpan middle = kLive.paused().stepped(ViewSpan::Step::PageEarlier, kDayRecorded);
    struct Case
    {
        ViewSpan::Step step;
        qint64 expectedTo;
    };
    const Case cases[] = {
        {ViewSpan::Step::Earlier, middle.toMs() - 20'000},
        {ViewSpan::Step::Later, middle.toMs() + 20'000},
        {ViewSpan::Step::PageEarlier, middle.toMs() - 200'000},
        {ViewSpan::Step::PageLater, kDayRecorded.toMs}, // not beyond the newest tick
        {ViewSpan::Step::Oldest, kDayRecorded.fromMs + 200'000},
    };
    EXPECT_EQ(middle.toMs(), kDayRecorded.toMs - 200'000);
    for (const Case& c : cases) {
        const ViewSpan stepped = middle.stepped(c.step, kDayRecorded);
        EXPECT_EQ(stepped.toMs(), c.expectedTo) << int(c.step);
        EXPECT_EQ(stepped.widthMs(), 200'000) << int(c.step);
        EXPECT_FALSE(stepped.isLive());
    }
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
