/*
 * Drives an offscreen LumoChart through its switch between live ticks and a past HistoryFrame, and
 * judges it by the pixels it draws, the signals it emits and the layout it reports. Most tests
 * build a chart, hand it a frame or timed ticks, then probe curveImage() for an item's exact line
 * colour at a column and row worked out from the layout. Where an x position stands for a time,
 * timeAtPixel and pixelAtTime give the link, and both return an optional. Input events are sent
 * synchronously, so their effect can be checked on the next line.
 */
#include "chart_test_support.h"

#include <QApplication>
#include <QDate>
#include <QTime>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>
#include <cmath>
#include <gtest/gtest.h>

namespace orvant::test {
namespace {

constexpr qint64 kT0 = 1797465600000; // 2026-12-17T00:00:00Z
constexpr qint64 kDayMs = 86400000;

// 1920 x 1080 pixels at 96 dpi.
std::unique_ptr<LumoChart> makeFullHdChart()
{
    // Twips are 1/1440 inch, so 96 dpi makes 15 twips a pixel: 28800 / 15 = 1920 and 16200 / 15 =
    // 1080. The height is also a multiple of 120 twips (135 x 120), so the chart's height snapping
    // leaves it as it is.
    return makeChart(28800, 16200);
}

// Demands an exact colour match, so a blended or overdrawn pixel counts as no curve. Where curves
// of several items cross, the answer depends on which one was painted last.
bool isCurve(const QImage& image, int x, int y, const LumoChart& chart, int item = 1)
{
    return image.pixelColor(x, y) == toQColor(chart.lineColor(item));
}

// Values -100..100 of item 1 to the image's rows, through the chart's own layout.
int rowOf(const LumoChart& chart, double v)
{
    // Reads item 1's value map whatever item is being probed. For another item the row is right
    // only while that item has the same limits and band as item 1; the test with two scales
    // therefore works out item 2's row separately.
    return toPixel(valueTwips(chart.chartLayout().valueMaps[1], v), 96.0 / 1440.0);
}

// One ColumnRange per pixel column, each from -1 to 1, except that the spike column reaches from
// -1 up to the given value. The spike column must be below the column count, as nothing checks it
// here. A spike of 0 gives a practically flat curve, which the cursor and input tests use as plain
// background.
HistoryFrame flatDayWithSpike(int columns, int spikeColumn, double spike)
{
    HistoryFrame frame{kT0, kT0 + kDayMs, {}};
    frame.series[1].columns.assign(columns, ColumnRange{-1, 1, true});
    frame.series[1].columns[spikeColumn] = {-1, spike, true};
    return frame;
}

// A day over 1864 columns is about 46 s a column, so a single extreme sample has to survive as a
// column's range instead of being averaged or skipped.
TEST(LumoChartHistory, OneSampleSpikeInADayIsDrawnAt1920Pixels)
{
    auto chart = makeFullHdChart();
    ASSERT_EQ(chart->size(), QSize(1920, 1080));
    const int columns = chart->historyColumns();
    EXPECT_EQ(columns, 1864) << "from the value axis at 40 px to the right margin at 1904 px";
    // Column 0 lies on the value axis at x = 40, so column 1000 is drawn at x = 1040.
    const int spikeColumn = 1000;
    chart->showHistory(flatDayWithSpike(columns, spikeColumn, 95));
    ASSERT_TRUE(chart->isShowingHistory());
    const QImage& image = chart->curveImage();
    const int x = 40 + spikeColumn;
    // Rows grow downwards, so the loop starts at the higher value: 95 is at 633 twips, row 42, and
    // 1 is near row 535. Each row between must carry the line colour, which shows an unbroken
    // vertical stroke and not just its end points.
    for (int y = rowOf(*chart, 95); y <= rowOf(*chart, 1); ++y)
        ASSERT_TRUE(isCurve(image, x, y, *chart)) << "spike column, row " << y;
    // Probes two rows above the top, not one, which leaves a pixel of tolerance for how the stroke
    // ends.
    EXPECT_FALSE(isCurve(image, x, rowOf(*chart, 95) - 2, *chart)) << "not above its top";
    EXPECT_FALSE(isCurve(image, x - 1, rowOf(*chart, 50), *chart)) << "its neighbours stay flat";
    EXPECT_FALSE(isCurve(image, x + 1, rowOf(*chart, 50), *chart));
    // The whole chart, as rendered for a picture, shows it too.
    QImage frame(chart->size(), QImage::Format_RGB32);
    chart->render(&frame);
    EXPECT_EQ(frame.pixelColor(x, rowOf(*chart, 90)), toQColor(chart->lineColor(1)));
}

// Every item keeps its own scale in the past as it does live.
TEST(LumoChartHistory, EachItemOnItsOwnScale)
{
    auto chart = makeFullHdChart();
    chart->SetMinMax(2, 0, 1000);
    HistoryFrame frame{kT0, kT0 + kDayMs, {}};
    frame.series[1].columns.assign(chart->historyColumns(), ColumnRange{50, 50, true});
    frame.series[2].columns.assign(chart->historyColumns(), ColumnRange{500, 500, true});
    chart->showHistory(frame);
    const ChartLayout& l = chart->chartLayout();
    const QImage& image = chart->curveImage();
    // Uses item 2's own map, because 500 on a scale of 0 to 1000 has no meaning on item 1's. It
    // falls half way up, at 8100 twips or row 540, the same row as 0 on a scale of -100 to 100.
    const int row2 = toPixel(valueTwips(l.valueMaps[2], 500), 96.0 / 1440);
    EXPECT_TRUE(isCurve(image, 500, rowOf(*chart, 50), *chart));
    EXPECT_TRUE(isCurve(image, 500, row2, *chart, 2));
    EXPECT_EQ(row2, rowOf(*chart, 0)) << "half way up each scale";
}

// Covers three ways a gap can arise: samples flagged as having no value (item 1), samples missing
// altogether (item 2) and pixel columns without a value (item 3). Each gap is probed inside and on
// both sides, so a curve that vanished altogether would fail as well.
TEST(LumoChartHistory, GapsStayGaps)
{
    auto chart = makeFullHdChart();
    const qint64 step = 60000; // a sample a minute over one hour
    HistoryFrame frame{kT0, kT0 + 60 * step, {}};
    for (int k = 0; k <= 60; ++k) {
        const bool outage = k >= 20 && k < 30;
        frame.series[1].samples.push_back({kT0 + k * step, 40.0, !outage});
        if (k < 40 || k > 50) // no samples at all from 40 to 50: joined only up to 2 minutes
            frame.series[2].samples.push_back({kT0 + k * step, -40.0, true});
    }
    // The samples at minutes 39 and 51 are 12 minutes apart, far over this limit of 2, so they
    // must not be joined. Neighbours one minute apart stay within it and are joined.
    frame.series[2].maxGapMs = 2 * step;
    frame.series[3].columns.assign(chart->historyColumns(), ColumnRange{0, 0, true});
    for (int c = 100; c < 200; ++c)
        frame.series[3].columns[c].hasValue = false;
    chart->showHistory(frame);
    const QImage& image = chart->curveImage();
    // Dereferences the optional without a check, so it may be called only while the chart has a
    // time map, here after showHistory. Half minutes such as 10.5 fall between two samples, about
    // 15 pixels from either, and so test the joining line and not a sample's own point.
    const auto xAt = [&](double minutes) {
        return int(std::lround(*chart->pixelAtTime(kT0 + qint64(minutes * step))));
    };
    EXPECT_TRUE(isCurve(image, xAt(10.5), rowOf(*chart, 40), *chart));
    EXPECT_FALSE(isCurve(image, xAt(24.5), rowOf(*chart, 40), *chart)) << "outage";
    EXPECT_TRUE(isCurve(image, xAt(35.5), rowOf(*chart, 40), *chart));
    EXPECT_TRUE(isCurve(image, xAt(30.5), rowOf(*chart, -40), *chart, 2));
    EXPECT_FALSE(isCurve(image, xAt(45), rowOf(*chart, -40), *chart, 2)) << "no samples";
    EXPECT_TRUE(isCurve(image, xAt(55.5), rowOf(*chart, -40), *chart, 2));
    // Columns 100 to 199 are empty, which is x = 140 to 239. The three probes take columns 50, 150
    // and 250: before, inside and after the gap.
    EXPECT_TRUE(isCurve(image, 40 + 50, rowOf(*chart, 0), *chart, 3));
    EXPECT_FALSE(isCurve(image, 40 + 150, rowOf(*chart, 0), *chart, 3)) << "empty columns";
    EXPECT_TRUE(isCurve(image, 40 + 250, rowOf(*chart, 0), *chart, 3));
}

TEST(LumoChartHistory, LiveReturnsToTheRingWhichKeptFilling)
{
    auto chart = makeChart();
    feedAll(*chart, num(10));
    chart->showHistory(flatDayWithSpike(chart->historyColumns(), 5, 90));
    // Fed while the past is on show: the ring has to take these ticks although the curve image
    // does not come from it at that moment.
    feedAll(*chart, num(20));
    EXPECT_EQ(chart->sample(1, 200), num(20)) << "ticks go on into the ring";
    EXPECT_EQ(chart->focusPolicy(), Qt::ClickFocus);
    chart->showLive();
    EXPECT_FALSE(chart->isShowingHistory());
    EXPECT_EQ(chart->focusPolicy(), Qt::NoFocus);
    const QImage& image = chart->curveImage();
    // Position 200 lies at 600 + 200 x 29.025 = 6405 twips, which is pixel 427. Item 1 holds 20
    // there too, as checked above, yet item 6's colour is the one expected on top. The row comes
    // from item 1's map, so both items must share a scale.
    EXPECT_TRUE(isCurve(image, 427, rowOf(*chart, 20), *chart, 6)) << "position 200";
}

// The one time map: a pixel to a time and back, the cursor lines where they were put.
TEST(LumoChartHistory, CursorHitTestMapsBackAndForth)
{
    auto chart = makeFullHdChart();
    chart->showHistory(flatDayWithSpike(chart->historyColumns(), 3, 0));
    const double msPerPixel = double(kDayMs) / chart->historyColumns();
    // Takes both edges of the plot, 40 and 1904, as valid positions. Times are whole milliseconds
    // and a pixel is about 46352 ms, so rounding moves x by far less than the 0.001 allowed.
    for (int x : {40, 41, 500, 1234, 1904}) {
        const std::optional<qint64> t = chart->timeAtPixel(x);
        ASSERT_TRUE(t) << x;
        EXPECT_NEAR(*chart->pixelAtTime(*t), x, 1e-3) << x;
    }
    EXPECT_EQ(*chart->timeAtPixel(40), kT0);
    EXPECT_EQ(*chart->timeAtPixel(1904), kT0 + kDayMs);
    // x = 972 is 932 columns from the axis, exactly half of 1864, so the time there is noon of the
    // day shown.
    EXPECT_NEAR(double(*chart->timeAtPixel(972) - kT0), 932 * msPerPixel, 1);

    int changes = 0;
    QObject::connect(chart.get(), &LumoChart::cursorsChanged, [&] { ++changes; });
    // Sends a press and a release at the same spot, which makes a click and not a drag. On the
    // release the set of buttons still held is empty, as Qt reports it, while the button that
    // caused the event stays the left one.
    const auto click = [&](int x, Qt::KeyboardModifiers modifiers) {
        for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
            QMouseEvent event(type, QPointF(x, 300), QPointF(x, 300), Qt::LeftButton,
                              type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                              modifiers);
            QApplication::sendEvent(chart.get(), &event);
        }
    };
    click(500, Qt::NoModifier);
    click(1500, Qt::ShiftModifier);
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(chart->cursor(0), chart->timeAtPixel(500));
    EXPECT_EQ(chart->cursor(1), chart->timeAtPixel(1500));
    QImage frame(chart->size(), QImage::Format_RGB32);
    chart->render(&frame);
    // Row 200 is well above the nearly flat curve around row 540, so only a cursor line can change
    // the colour there. With both neighbours still in the background colour, the line is exactly
    // one pixel wide.
    const QColor background = toQColor(chart->backColor(), chart->palette());
    EXPECT_NE(frame.pixelColor(500, 200), background) << "cursor line";
    EXPECT_EQ(frame.pixelColor(499, 200), background);
    EXPECT_EQ(frame.pixelColor(501, 200), background);

    click(20, Qt::NoModifier);
    EXPECT_EQ(chart->cursor(0), chart->timeAtPixel(500)) << "left of the plot: no cursor";
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(chart.get(), &escape);
    EXPECT_FALSE(chart->cursor(0) || chart->cursor(1));
    // Two clicks made two signals. A third in total means that the click left of the plot emitted
    // nothing and that Escape cleared both cursors with a single signal.
    EXPECT_EQ(changes, 3);
}

// Collects what the chart asks for without answering it, so the frame on show stays the same
// between requests. The connections hold this object's address and have no context object to end
// them: keep a recorder where it was created, and send the chart no input once it is gone.
struct SpanRecorder
{
    explicit SpanRecorder(LumoChart& chart)
    {
        QObject::connect(&chart, &LumoChart::viewSpanRequested, [this](qint64 from, qint64 to) {
            spans.push_back({from, to});
        });
        QObject::connect(&chart, &LumoChart::historyStartRequested, [this] { ++starts; });
    }
    std::vector<std::pair<qint64, qint64>> spans;
    int starts = 0;
};

void sendKey(LumoChart& chart, int key)
{
    QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(&chart, &event);
}

TEST(LumoChartHistory, WheelDragAndKeysAskForSpans)
{
    auto chart = makeFullHdChart();
    chart->showHistory(flatDayWithSpike(chart->historyColumns(), 3, 0));
    SpanRecorder recorder(*chart);
    // Read before the wheel event, as the time that has to stay under x = 500. It lies 460 of 1864
    // columns into the day, so 460 : 1404 is the ratio in which the new span must still be
    // divided.
    const qint64 pointer = *chart->timeAtPixel(500);
    // An angle delta of 120 is one notch of a standard wheel. It narrows the span to 0.8 of a day,
    // 69120000 ms; the 2 ms allowed below cover the rounding of both ends.
    QWheelEvent wheel(QPointF(500, 300), QPointF(500, 300), QPoint(), QPoint(0, 120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(chart.get(), &wheel);
    ASSERT_EQ(recorder.spans.size(), 1u);
    const auto [from, to] = recorder.spans[0];
    EXPECT_NEAR(double(to - from), 0.8 * kDayMs, 2) << "one notch in";
    EXPECT_NEAR(double(pointer - from) / double(to - pointer),
                double(pointer - kT0) / double(kT0 + kDayMs - pointer), 1e-6)
        << "the time under the pointer stays there";

    const double msPerPixel = double(kDayMs) / chart->historyColumns();
    // Only the first entry names std::pair; the other two braced pairs take their type from it.
    for (auto [type, x] : {std::pair{QEvent::MouseButtonPress, 800},
                           {QEvent::MouseMove, 900},
                           {QEvent::MouseButtonRelease, 900}}) {
        QMouseEvent event(type, QPointF(x, 300), QPointF(x, 300), Qt::LeftButton,
                          type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton,
                          Qt::NoModifier);
        QApplication::sendEvent(chart.get(), &event);
    }
    // The whole drag adds just one request. Moving the content 100 pixels right brings earlier
    // times into view, so the new start lies 100 pixels' worth of time, about 77 minutes, before
    // the old one.
    ASSERT_EQ(recorder.spans.size(), 2u);
    EXPECT_NEAR(double(recorder.spans[1].first - kT0), -100 * msPerPixel, 2) << "dragged right";
    EXPECT_FALSE(chart->cursor(0)) << "a drag sets no cursor";

    // Every request is reckoned from the frame still on show, not from the previous request. Right
    // therefore gives the day moved on by a tenth, 2 h 24 min, and PageUp the day before kT0, as
    // if Right had not been pressed. Home asks for no span but emits historyStartRequested, hence
    // four spans and one start.
    sendKey(*chart, Qt::Key_Right);
    sendKey(*chart, Qt::Key_PageUp);
    sendKey(*chart, Qt::Key_Home);
    ASSERT_EQ(recorder.spans.size(), 4u);
    EXPECT_EQ(recorder.spans[2], std::pair(kT0 + kDayMs / 10, kT0 + kDayMs + kDayMs / 10));
    EXPECT_EQ(recorder.spans[3], std::pair(kT0 - kDayMs, kT0));
    EXPECT_EQ(recorder.starts, 1);
}

// Live, the keys and the wheel are not the chart's: the window keeps them.
TEST(LumoChartHistory, LiveChartLeavesKeysAndWheelAlone)
{
    auto chart = makeChart();
    feedAll(*chart, num(0));
    SpanRecorder recorder(*chart);
    EXPECT_EQ(chart->focusPolicy(), Qt::NoFocus);
    for (int key : {Qt::Key_Left, Qt::Key_Right, Qt::Key_PageUp, Qt::Key_Home}) {
        // Qt creates an event as accepted, so finding it not accepted afterwards shows that it was
        // turned down on the way. The event is built here, not in sendKey, to have it at hand for
        // that check.
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(chart.get(), &event);
        EXPECT_FALSE(event.isAccepted()) << key;
    }
    QWheelEvent wheel(QPointF(200, 100), QPointF(200, 100), QPoint(), QPoint(0, 120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(chart.get(), &wheel);
    EXPECT_TRUE(recorder.spans.empty());
    EXPECT_FALSE(chart->timeAtPixel(200)) << "no times given: no map";
}

// Live ticks with their times: the time axis in clock time, and a map for the cursor.
TEST(LumoChartHistory, LiveClockAxisFromTickTimes)
{
    auto chart = makeChart();
    chart->setClockAxis(true);
    // One tick a second from 01:00:00 to 01:03:19 UTC, 200 in all.
    for (int k = 0; k < 200; ++k) {
        const Value v = num(k % 50);
        chart->setNewValuesAt(kT0 + 3600000 + k * 1000, v, v, v, v, v, v);
    }
    const ChartLayout& l = chart->chartLayout();
    ASSERT_FALSE(l.clockLabels.empty());
    EXPECT_FALSE(l.maxPoints.visible || l.halfPoints.visible) << "no point labels";
    const qint64 last = kT0 + 3600000 + 199 * 1000;
    EXPECT_NEAR(double(*chart->timeAtPixel(*chart->pixelAtTime(last))), double(last), 1);
    // Eight characters is the length of a time written as hh:mm:ss.
    for (const LayoutLabel& label : l.clockLabels)
        EXPECT_TRUE(label.visible && label.caption.size() == 8) << label.caption.toStdString();
    chart->setClockAxis(false);
    EXPECT_TRUE(chart->chartLayout().clockLabels.empty());
    EXPECT_TRUE(chart->chartLayout().maxPoints.visible);
}

// One map from time to x live: after a new point count the newest tick's time, a cursor at
// it and its clock label lie where the curve draws that tick.
TEST(LumoChartHistory, LiveTimeMapFollowsANewPointCount)
{
    for (int points : {200, 100, 37, 400}) {
        SCOPED_TRACE(points);
        // A new chart for each count, so no ring contents or point count carry over from the
        // previous round.
        auto chart = makeChart();
        chart->setClockAxis(true);
        const auto feed = [&](int from, int to) {
            for (int k = from; k < to; ++k) {
                const Value v = num(k % 40);
                chart->setNewValuesAt(kT0 + k * 1000, v, v, v, v, v, v);
            }
        };
        feed(0, 200);
        chart->setPointCount(points);
        // Feeds as many ticks as the new count, so that the oldest position holds the tick of
        // points - 1 seconds before the newest. With 37 points the newest is tick 236 and the
        // oldest tick 200.
        feed(200, 200 + points);
        const qint64 newest = kT0 + (200 + points - 1) * 1000;
        const CurveSet& curves = chart->curves();
        ASSERT_FALSE(curves.runs.empty());
        const CurveRun& first = curves.runs.front();
        const int curveEnd = curves.segments[std::size_t(first.first + first.count - 1)].x2();
        ASSERT_TRUE(chart->pixelAtTime(newest));
        EXPECT_NEAR(*chart->pixelAtTime(newest), curveEnd, 0.5);
        const int curveStart = curves.segments[std::size_t(first.first)].x1();
        EXPECT_NEAR(*chart->pixelAtTime(newest - (points - 1) * 1000), curveStart, 0.5);

        // Ten ticks before the newest: the newest ones lie just beyond the plot's edge.
        chart->setCursor(0, newest - 10000);
        const ChartLayout& l = chart->chartLayout();
        ASSERT_TRUE(l.cursorLines[0].visible);
        // Segment n of the run joins positions n + 1 and n + 2. With 37 points there are 36
        // segments, so index 26 starts at position 27, ten before the newest at 37. A count below
        // ten would index before the run.
        const QLine& tenth = curves.segments[std::size_t(first.first + first.count - 10)];
        EXPECT_NEAR(toPixel(l.cursorLines[0].x1, 96.0 / 1440), tenth.x1(), 1);
        // Each clock label sits at its time's x, on the curve's scale of positions.
        ASSERT_FALSE(l.clockLines.empty());
        for (const LayoutLine& line : l.clockLines) {
            const qint64 t = *chart->timeAtPixel(toPixel(line.x1, 96.0 / 1440));
            // One tick of slack at either end, because the label's x is rounded to a whole pixel
            // before it is turned back into a time; with 400 points a pixel is about a second.
            EXPECT_GE(t, newest - (points - 1) * 1000 - 1000);
            EXPECT_LE(t, newest + 1000);
        }
    }
}

// The past without clock time counts back from the newest tick at round steps; with clock
// time it shows the time of day.
TEST(LumoChartHistory, PastAxisCountsBackFromLiveUnlessInClockTime)
{
    auto chart = makeFullHdChart();
    qint64 live = kT0 + 3600000;
    const auto tickAt = [&](qint64 t) {
        const Value v = num(double(t % 50));
        chart->setNewValuesAt(t, v, v, v, v, v, v);
    };
    for (int k = 199; k >= 0; --k)
        tickAt(live - k * 100);
    // The frame has no series at all: the axis needs only its two ends and the time of the newest
    // live tick. The span is 59 minutes, so the last five-minute step inside it is -5 min.
    chart->showHistory(HistoryFrame{live - 3600000, live - 60000, {}}); // -60 min to -1 min
    const auto captions = [&] {
        QStringList out;
        for (const LayoutLabel& label : chart->chartLayout().clockLabels)
            out << label.caption;
        return out;
    };
    // Where a caption is written, the time the map gives there.
    const auto timeOf = [&](const QString& caption) -> std::optional<qint64> {
        // Relies on clockLabels and clockLines running in parallel, entry i of one belonging to
        // entry i of the other. The line gives the position, since the caption's own left edge is
        // shifted from the mark.
        const ChartLayout& l = chart->chartLayout();
        for (std::size_t i = 0; i < l.clockLabels.size(); ++i)
            if (l.clockLabels[i].caption == caption)
                return chart->timeAtPixel(toPixel(l.clockLines[i].x1, 96.0 / 1440));
        return std::nullopt;
    };
    const QStringList expected = {"-60 min", "-55 min", "-50 min", "-45 min", "-40 min", "-35 min",
                                  "-30 min", "-25 min", "-20 min", "-15 min", "-10 min", "-5 min"};
    EXPECT_EQ(captions(), expected) << captions().join(' ').toStdString();
    ASSERT_TRUE(timeOf(QStringLiteral("-5 min")));
    // 59 minutes over 1864 columns is about 1900 ms a pixel, so 2000 ms allows for rounding to a
    // pixel.
    EXPECT_NEAR(double(*timeOf(QStringLiteral("-5 min"))), double(live - 300000), 2000);

    // Live moves on a minute: the labels count from it, the past stays where it was.
    for (int k = 1; k <= 600; ++k)
        tickAt(live + k * 100);
    live += 60000;
    // The frame keeps its absolute times: its end was one minute before live and is now two
    // minutes before. The same caption, -5 min, must therefore sit at a time one minute later than
    // before.
    EXPECT_EQ(chart->historyFrame()->toMs, live - 120000);
    ASSERT_TRUE(timeOf(QStringLiteral("-5 min")));
    EXPECT_NEAR(double(*timeOf(QStringLiteral("-5 min"))), double(live - 300000), 2000);

    chart->setClockAxis(true);
    ASSERT_FALSE(captions().isEmpty());
    for (const QString& caption : captions())
        EXPECT_TRUE(QTime::fromString(caption, QStringLiteral("hh:mm:ss")).isValid() ||
                    QDate::fromString(caption, QStringLiteral("yyyy-MM-dd")).isValid())
            << caption.toStdString();
    chart->setClockAxis(false);
    EXPECT_EQ(captions().last(), QStringLiteral("-5 min"));
}

} // namespace
} // namespace orvant::test
