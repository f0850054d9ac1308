#include "chart_test_support.h"

#include <QCoreApplication>
#include <QEvent>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QWidget>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>

namespace orvant::test {
namespace {

// A chart inside a shown window, away from the window's corner, so that painting in
// the window's backing store has an offset to get right.
class ShownChart
{
public:
    ShownChart()
    {
        m_window.resize(520, 360);
        chart = new LumoChart(&m_window);
        chart->move(23, 11);
        chart->setSizeTwips(6600, 4320);
        m_window.show();
        settle();
    }

    void settle()
    {
        for (int pass = 0; pass < 3; ++pass)
            QCoreApplication::processEvents();
    }

    // What the window's backing store holds where the chart is.
    QImage shown() const
    {
        return m_window.screen()
            ->grabWindow(m_window.winId(), chart->x(), chart->y(), chart->width(), chart->height())
            .toImage()
            .convertToFormat(QImage::Format_RGB32);
    }

    // The chart painted whole, away from the backing store.
    QImage painted() const { return chart->grab().toImage().convertToFormat(QImage::Format_RGB32); }

    LumoChart* chart = nullptr;

private:
    QWidget m_window;
};

// Counts the paint events of the object it filters.
class CountPaints : public QObject
{
public:
    explicit CountPaints(int* count) : m_count(count) {}
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++*m_count;
        return false;
    }

private:
    int* m_count;
};

// Noisy curves, each on its own part of the height, so that they cross the labels,
// the axes and one another.
double noisy(int item, int tick)
{
    return 90.0 * std::sin(tick * 0.21 + item) + 25.0 * std::sin(tick * 2.7 + item * 1.3);
}

void feedNoisy(LumoChart& chart, int tick)
{
    chart.SetNewValues(num(noisy(1, tick)), num(noisy(2, tick)), num(noisy(3, tick)),
                       num(noisy(4, tick)), num(noisy(5, tick)), num(noisy(6, tick)));
}

struct Scenario
{
    const char* name;
    std::function<void(ShownChart&)> setUp;
    std::function<void(ShownChart&, int tick)> duringTick; // before the tick's samples
};

const Scenario kScenarios[] = {
    {"plain scrolling", [](ShownChart&) {}, [](ShownChart&, int) {}},
    {"grid in tiled bands",
     [](ShownChart& s) {
         s.chart->setShowGrid(3);
         s.chart->setTileChart(true);
     },
     [](ShownChart&, int) {}},
    {"values far beyond the scale", [](ShownChart&) {},
     [](ShownChart& s, int tick) {
         if (tick % 7 == 3)
             s.chart->SetNewValues(num(1e7), num(-1e7), num(4e4), num(-300), num(250),
                                   Value::marker());
     }},
    {"a new scale halfway", [](ShownChart&) {},
     [](ShownChart& s, int tick) {
         if (tick == 20)
             s.chart->SetMinMax(2, -400, 400);
     }},
    {"a new line colour halfway", [](ShownChart&) {},
     [](ShownChart& s, int tick) {
         if (tick == 20)
             s.chart->setLineColor(3, 0x00FF00);
     }},
    {"a new background halfway", [](ShownChart&) {},
     [](ShownChart& s, int tick) {
         if (tick == 20)
             s.chart->setBackColor(0x202020);
     }},
    {"shared labels stepping through the items", [](ShownChart& s) { s.chart->setShowMinMax(2); },
     [](ShownChart&, int) {}},
    {"part of the chart repainted for another reason in the same pass", [](ShownChart&) {},
     [](ShownChart& s, int tick) {
         if (tick % 5 == 0)
             s.chart->update(QRect(60 + tick, 40, 30, 200));
     }},
    {"hidden and shown again", [](ShownChart&) {},
     [](ShownChart& s, int tick) {
         if (tick != 15)
             return;
         s.chart->hide();
         s.settle();
         s.chart->show();
     }},
    {"every curve taken away and brought back", [](ShownChart&) {},
     [](ShownChart& s, int tick) {
         if (tick == 12 || tick == 18)
             for (int i = 1; i <= 6; ++i)
                 s.chart->ShowLine(i, tick == 18);
     }},
};

// Whatever happens between ticks, the window shows exactly what a full paint of the
// chart shows, after every tick.
TEST(LumoChartInPlace, WindowShowsWhatAFullPaintShows)
{
    for (const Scenario& scenario : kScenarios) {
        SCOPED_TRACE(scenario.name);
        ShownChart s;
        scenario.setUp(s);
        s.settle();
        for (int tick = 0; tick < 40; ++tick) {
            scenario.duringTick(s, tick);
            feedNoisy(*s.chart, tick);
            s.settle();
            const QImage shown = s.shown();
            const QImage painted = s.painted();
            ASSERT_EQ(shown.size(), painted.size());
            ASSERT_TRUE(shown == painted) << "tick " << tick;
        }
    }
}

// The point of it: once shown, a plain tick does not paint the chart whole, also when the
// ticks bring their times (as in the window, for a click's cursor) or the point count changed.
TEST(LumoChartInPlace, PlainTicksPaintInPlace)
{
    struct Case
    {
        const char* name;
        bool withTimes;
        int points;
        bool alarmLimits = false; // dashed lines and tints over every item's band
    };
    for (const Case& c : {Case{"without times", false, 200}, Case{"with their times", true, 200},
                          Case{"with their times, 77 points", true, 77},
                          Case{"with alarm limits on every item", true, 200, true}}) {
        SCOPED_TRACE(c.name);
        ShownChart s;
        s.chart->setPointCount(c.points);
        for (int item = 1; item <= 6 && c.alarmLimits; ++item)
            s.chart->setAlarmLimits(item, -40.0 - item, 30.0 + 5 * item);
        if (c.alarmLimits) {
            s.settle();
            ASSERT_EQ(s.chart->chartLayout().limitLines.size(), 12U);
        }
        const auto feed = [&](int tick) {
            if (!c.withTimes) {
                feedNoisy(*s.chart, tick);
                return;
            }
            const auto v = [tick](int item) { return num(noisy(item, tick)); };
            s.chart->setNewValuesAt(1797465600000 + tick * 100, v(1), v(2), v(3), v(4), v(5),
                                    v(6));
        };
        for (int tick = 0; tick < 5; ++tick)
            feed(tick);
        s.settle();
        const long before = s.chart->inPlacePaints();
        for (int tick = 5; tick < 35; ++tick) {
            feed(tick);
            s.settle();
        }
        EXPECT_EQ(s.chart->inPlacePaints() - before, 30);
        EXPECT_TRUE(s.shown() == s.painted());
    }
}

// Paused on an hour, the axis counts back from live and moves with every tick, but by a
// fraction of a pixel: the chart repaints only on the ticks that move a mark to another
// pixel column, and what it shows stays what a whole paint gives.
TEST(LumoChartInPlace, PausedTicksRepaintOnlyWhenAnAxisMarkMoves)
{
    ShownChart s;
    int paints = 0;
    CountPaints counter(&paints);
    s.chart->installEventFilter(&counter);
    constexpr qint64 kLive = 1797465600000;
    const auto feed = [&](int tick) {
        const auto v = [tick](int item) { return num(noisy(item, tick)); };
        s.chart->setNewValuesAt(kLive + tick * 100, v(1), v(2), v(3), v(4), v(5), v(6));
    };
    for (int tick = 0; tick < 5; ++tick)
        feed(tick);
    s.chart->showHistory(HistoryFrame{kLive - 3600000, kLive, {}});
    s.settle();
    ASSERT_FALSE(s.chart->chartLayout().clockLabels.empty());
    paints = 0;
    constexpr int kTicks = 30;
    for (int tick = 5; tick < 5 + kTicks; ++tick) {
        feed(tick);
        s.settle();
    }
    // An hour over about 400 pixel columns is 9 s a column: 3 s of ticks move each of the
    // dozen marks across at most one column boundary.
    EXPECT_LE(paints, 13);
    EXPECT_TRUE(s.shown() == s.painted());
}

} // namespace
} // namespace orvant::test
