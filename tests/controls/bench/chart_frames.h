#pragma once

// What the chart benchmarks share: the display the tests use, a chart of a size in pixels
// with each item on its own scale, and the loop that gives it new data and renders a
// whole frame.
#include "controls/chart/lumo_chart.h"
#include "core/twips.h"

#include <QImage>
#include <QSize>
#include <QString>
#include <benchmark/benchmark.h>
#include <memory>
#include <string>

namespace orvant::bench {

inline constexpr int kItems = 6;

inline float limitOf(int item)
{
    return 40.0f * float(item);
}

// The offscreen platform (unless another is asked for) at 96 DPI; before the application.
inline void useTestDisplay()
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_FONT_DPI", "96");
}

// The chart may snap its height to whole 120-twip steps: its size() is the one to use.
inline std::unique_ptr<LumoChart> makeChart(QSize pixels)
{
    auto chart = std::make_unique<LumoChart>();
    chart->setSizeTwips(int(pixelsToTwips(pixels.width(), chart->logicalDpiX())),
                        int(pixelsToTwips(pixels.height(), chart->logicalDpiY())));
    for (int i = 1; i <= kItems; ++i)
        chart->SetMinMax(i, -limitOf(i), limitOf(i));
    return chart;
}

inline std::string sizeLabel(QSize size, const QString& more = {})
{
    return QStringLiteral("%1x%2%3").arg(size.width()).arg(size.height()).arg(more).toStdString();
}

// One frame per iteration: `change` gives the chart its new data, then it is rendered.
template <typename Change>
void renderFrames(benchmark::State& state, LumoChart& chart, Change change,
                  const QString& moreLabel = {})
{
    QImage frame(chart.size(), QImage::Format_RGB32);
    for (auto _ : state) {
        change();
        chart.render(&frame);
        benchmark::DoNotOptimize(frame.constBits());
    }
    state.SetLabel(sizeLabel(frame.size(), moreLabel));
}

} // namespace orvant::bench
