// One acquisition tick to a finished frame of the trend chart, against the bare painter
// floor and QCustomPlot at the same size. Run by hand: build/bin/bench_chart
#include "tests/controls/bench/chart_frames.h"

#include <QApplication>
#include <QPainter>
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <qcustomplot.h>
#include <string>

namespace {

using orvant::LumoChart;
using orvant::Value;
using orvant::bench::kItems;
using orvant::bench::limitOf;
using orvant::bench::sizeLabel;

constexpr int kPoints = 400;

// A smooth signal with some noise, one per item, each on its own scale.
double signal(int item, long tick)
{
    const double phase = tick * (0.021 + 0.007 * item) + item;
    const double noise = std::sin(tick * 12.9898 + item * 78.233) * 0.08;
    return (item * 40.0) * (0.8 * std::sin(phase) + noise);
}

struct Size
{
    int width;
    int height;
};

std::unique_ptr<LumoChart> makeChart(Size size)
{
    auto chart = orvant::bench::makeChart(QSize(size.width, size.height));
    chart->setPointCount(kPoints);
    for (long t = 0; t < kPoints; ++t)
        chart->SetNewValues(Value::fromDouble(signal(1, t)), Value::fromDouble(signal(2, t)),
                            Value::fromDouble(signal(3, t)), Value::fromDouble(signal(4, t)),
                            Value::fromDouble(signal(5, t)), Value::fromDouble(signal(6, t)));
    return chart;
}

// The chart may snap its height to whole 120-twip steps; every contender uses its size.
QSize chartSize(Size size)
{
    return makeChart(size)->size();
}

void BM_ChartFrame(benchmark::State& state, Size requested)
{
    auto chart = makeChart(requested);
    long tick = kPoints;
    orvant::bench::renderFrames(state, *chart, [&] {
        chart->SetNewValues(Value::fromDouble(signal(1, tick)), Value::fromDouble(signal(2, tick)),
                            Value::fromDouble(signal(3, tick)), Value::fromDouble(signal(4, tick)),
                            Value::fromDouble(signal(5, tick)), Value::fromDouble(signal(6, tick)));
        ++tick;
    });
}

// The least any chart must do: clear the frame and stroke six 400-point polylines.
void BM_PainterFloor(benchmark::State& state, Size requested)
{
    const QSize size = chartSize(requested);
    QImage frame(size, QImage::Format_RGB32);
    const double xStep = (size.width() - 56.0) / kPoints;
    std::vector<std::vector<QPoint>> lines(kItems + 1, std::vector<QPoint>(kPoints));
    // The samples are made beforehand; each frame only maps them to pixels.
    constexpr long kTicks = 4096;
    std::vector<std::vector<double>> values(kItems + 1, std::vector<double>(kTicks + kPoints));
    for (int i = 1; i <= kItems; ++i)
        for (long t = 0; t < kTicks + kPoints; ++t)
            values[i][t] = signal(i, t) / limitOf(i);
    long tick = 0;
    for (auto _ : state) {
        for (int i = 1; i <= kItems; ++i)
            for (int p = 0; p < kPoints; ++p) {
                const double v = values[i][tick % kTicks + p];
                lines[i][p] =
                    QPoint(int(40 + (p + 1) * xStep), int(16 + (1 - v) * (size.height() - 32) / 2));
            }
        QPainter painter(&frame);
        painter.fillRect(frame.rect(), QColor(0xEF, 0xEF, 0xEF));
        for (int i = 1; i <= kItems; ++i) {
            painter.setPen(QPen(QColor::fromHsv(i * 50, 255, 255), 0));
            painter.drawPolyline(lines[i].data(), kPoints);
        }
        painter.end();
        ++tick;
        benchmark::DoNotOptimize(frame.constBits());
    }
    state.SetLabel(sizeLabel(size));
}

void BM_QCustomPlot(benchmark::State& state, Size requested)
{
    const QSize size = chartSize(requested);
    QCustomPlot plot;
    plot.resize(size);
    QImage frame(size, QImage::Format_RGB32);
    for (int i = 1; i <= kItems; ++i) {
        QCPGraph* graph = plot.addGraph(plot.xAxis, plot.yAxis);
        graph->setPen(QPen(QColor::fromHsv(i * 50, 255, 255), 0));
        for (long t = 0; t < kPoints; ++t)
            graph->addData(t, signal(i, t) / limitOf(i));
    }
    plot.yAxis->setRange(-1, 1);
    long tick = kPoints;
    for (auto _ : state) {
        for (int i = 1; i <= kItems; ++i) {
            QCPGraph* graph = plot.graph(i - 1);
            graph->addData(tick, signal(i, tick) / limitOf(i));
            graph->data()->removeBefore(tick - kPoints + 1);
        }
        plot.xAxis->setRange(tick - kPoints + 1, tick);
        plot.replot(QCustomPlot::rpImmediateRefresh);
        plot.render(&frame);
        ++tick;
        benchmark::DoNotOptimize(frame.constBits());
    }
    state.SetLabel(sizeLabel(size));
}

// Keeps the CPU time of every run so the ratios can be printed after the table; CPU time
// rather than wall time, as the machines are shared and wall time swings with their load.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration)
                m_seconds[run.benchmark_name()] = run.GetAdjustedCPUTime();
        ConsoleReporter::ReportRuns(runs);
    }
    void printRatios(const char* size) const
    {
        const double chart = find("BM_ChartFrame", size);
        const double floor = find("BM_PainterFloor", size);
        const double custom = find("BM_QCustomPlot", size);
        if (chart <= 0 || floor <= 0 || custom <= 0)
            return;
        std::printf(
            "%-9s chart/floor %.2f (goal <= 1.30)   chart/QCustomPlot %.2f (goal <= 0.50)\n", size,
            chart / floor, chart / custom);
    }

private:
    double find(const std::string& name, const std::string& size) const
    {
        for (const auto& [key, seconds] : m_seconds)
            if (key.rfind(name + "/" + size, 0) == 0)
                return seconds;
        return -1;
    }
    std::map<std::string, double> m_seconds;
};

constexpr Size kSmall{658, 455};
constexpr Size kLarge{1920, 1080};
// The chart of the main window at 1200x800, beside which bench_window puts a whole tick.
constexpr Size kWindow{1091, 688};

BENCHMARK_CAPTURE(BM_ChartFrame, 658x455, kSmall)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_PainterFloor, 658x455, kSmall)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_QCustomPlot, 658x455, kSmall)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ChartFrame, 1920x1080, kLarge)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ChartFrame, 1091x688, kWindow)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_PainterFloor, 1920x1080, kLarge)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_QCustomPlot, 1920x1080, kLarge)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    orvant::bench::useTestDisplay();
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatios("658x455");
    reporter.printRatios("1920x1080");
    benchmark::Shutdown();
    return 0;
}
