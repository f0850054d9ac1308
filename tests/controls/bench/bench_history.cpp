// A frame of the past: the visible span changes, min/max columns are read for it and the
// whole chart is rendered, against pyqtgraph (peak downsampling, clip to view) on the same
// samples. Run by hand: build/bin/bench_history
//
// The columns come from min/max rollups kept in memory (1 s, 10 s, 1 min, 10 min), read as
// the archive reads its buckets, without SQLite; "raw" reduces all samples under each column.
#include "controls/chart/lumo_chart.h"
#include "tests/controls/bench/chart_frames.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace orvant;
using bench::kItems;
using bench::limitOf;

constexpr qint64 kStepMs = 100;
constexpr qint64 kCount = 24 * 3600 * 1000 / kStepMs; // 864000 a day
constexpr qint64 kT0 = 1797465600000;                 // a midnight, UTC
constexpr int kFrames = 20;
constexpr QSize kSize(1920, 1080);

// A slow wave with measurement noise and one single-sample spike per item.
struct Recording
{
    std::vector<std::vector<float>> values; // [item 0..5][sample]

    Recording() : values(kItems, std::vector<float>(kCount))
    {
        std::mt19937 random(7);
        std::normal_distribution<float> noise(0.0f, 0.03f);
        for (int i = 0; i < kItems; ++i) {
            const double period = (1.5 + 0.4 * i) * 3600.0 * 1000.0 / kStepMs;
            for (qint64 k = 0; k < kCount; ++k)
                values[i][k] =
                    limitOf(i + 1) *
                    (0.6f * float(std::sin(6.283185307 * k / period + i)) + noise(random));
            values[i][kCount / 3 + 7919 * i] = limitOf(i + 1) * 0.97f;
        }
    }
};

const Recording& recording()
{
    static const Recording r;
    return r;
}

// Min/max of each bucket of `width` samples, as the archive rolls its ticks up.
struct Rollup
{
    qint64 width;
    std::vector<std::vector<ColumnRange>> buckets; // [item][bucket]
};

std::vector<Rollup> buildRollups()
{
    std::vector<Rollup> rollups;
    for (qint64 width : {10, 100, 600, 6000}) {
        Rollup r{width, std::vector<std::vector<ColumnRange>>(kItems)};
        for (int i = 0; i < kItems; ++i) {
            const auto& v = recording().values[i];
            for (qint64 start = 0; start < kCount; start += width) {
                const auto [lo, hi] = std::minmax_element(
                    v.begin() + start, v.begin() + std::min(start + width, kCount));
                r.buckets[i].push_back({*lo, *hi, true});
            }
        }
        rollups.push_back(std::move(r));
    }
    return rollups;
}

const std::vector<Rollup>& rollups()
{
    static const std::vector<Rollup> r = buildRollups();
    return r;
}

// Columns of [from, to) from the coarsest rollup whose buckets are no wider than a column,
// or from the samples themselves.
std::vector<ColumnRange> readColumns(int item, qint64 fromMs, qint64 toMs, int columns, bool raw)
{
    std::vector<ColumnRange> out(columns);
    const double samplesPerColumn = double(toMs - fromMs) / kStepMs / columns;
    const Rollup* rollup = nullptr;
    if (!raw)
        for (const Rollup& r : rollups())
            if (r.width <= samplesPerColumn)
                rollup = &r;
    const qint64 unit = rollup ? rollup->width : 1;
    const double first = double(fromMs - kT0) / kStepMs / unit;
    const double perColumn = samplesPerColumn / unit;
    const qint64 available = rollup ? qint64(rollup->buckets[item].size()) : kCount;
    for (int c = 0; c < columns; ++c) {
        const qint64 begin = std::max<qint64>(0, qint64(std::floor(first + c * perColumn)));
        const qint64 end = std::min(available, qint64(std::floor(first + (c + 1) * perColumn)));
        ColumnRange& column = out[c];
        for (qint64 k = begin; k < std::max(end, begin + 1) && k < available; ++k) {
            const float lo =
                rollup ? float(rollup->buckets[item][k].min) : recording().values[item][k];
            const float hi =
                rollup ? float(rollup->buckets[item][k].max) : recording().values[item][k];
            column.min = column.hasValue ? std::min(column.min, double(lo)) : lo;
            column.max = column.hasValue ? std::max(column.max, double(hi)) : hi;
            column.hasValue = true;
        }
    }
    return out;
}

struct View
{
    qint64 fromMs;
    qint64 toMs;
};
constexpr View kDay{kT0, kT0 + kCount* kStepMs};
constexpr View kLastHour{kT0 + kCount * kStepMs - 3600000, kT0 + kCount* kStepMs};

void BM_HistoryFrame(benchmark::State& state, View view, bool raw)
{
    recording();
    rollups();
    auto chart = bench::makeChart(kSize);
    chart->setTileChart(true);
    const int columns = chart->historyColumns();
    int frame = 0;
    bench::renderFrames(
        state, *chart,
        [&] {
            // A new span every frame, so nothing of the last one can be reused.
            const qint64 shift = -qint64(frame++ % 7 + 1) * (view.toMs - view.fromMs) / 2000;
            HistoryFrame history{view.fromMs + shift, view.toMs + shift, {}};
            for (int i = 1; i <= kItems; ++i)
                history.series[i].columns =
                    readColumns(i - 1, history.fromMs, history.toMs, columns, raw);
            chart->showHistory(std::move(history));
        },
        QStringLiteral(", %1 columns").arg(columns));
}

// pyqtgraph once for both views, its medians handed to the two benchmarks that report them.
struct Medians
{
    double wall = 0;
    double cpu = 0;
};

std::map<std::string, Medians> pyqtgraphMedians()
{
    static std::map<std::string, Medians> medians;
    static bool ran = false;
    if (ran)
        return medians;
    ran = true;
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("samples.f32")));
    if (!file.open(QIODevice::WriteOnly))
        return medians;
    for (const auto& item : recording().values)
        file.write(reinterpret_cast<const char*>(item.data()), qint64(item.size() * sizeof(float)));
    file.close();
    QProcess python;
    python.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    python.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral(ORVANT_BENCH_DIR "/pyqtgraph_history.py"), file.fileName(),
                  QString::number(kItems), QString::number(kCount), QString::number(kStepMs),
                  QString::number(kSize.width()), QString::number(kSize.height()),
                  QString::number(kFrames)});
    if (!python.waitForFinished(30 * 60 * 1000))
        return medians;
    for (const QByteArray& line : python.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> parts = line.trimmed().split(' ');
        if (parts.size() == 3)
            medians[parts[0].toStdString()] = {parts[1].toDouble(), parts[2].toDouble()};
    }
    return medians;
}

void BM_Pyqtgraph(benchmark::State& state, const char* view)
{
    const auto medians = pyqtgraphMedians();
    const auto found = medians.find(view);
    if (found == medians.end()) {
        state.SkipWithError("pyqtgraph did not run");
        return;
    }
    for (auto _ : state)
        state.SetIterationTime(found->second.wall);
    // The machine may be shared: the process's CPU time per frame compares more fairly.
    state.counters["cpu_ms"] = found->second.cpu * 1000;
    state.SetLabel("median of a frame, measured by the script");
}

#define HISTORY(name, view, raw)                                                                   \
    BENCHMARK_CAPTURE(BM_HistoryFrame, name, view, raw)                                            \
        ->Iterations(1)                                                                            \
        ->Repetitions(kFrames)                                                                     \
        ->ReportAggregatesOnly(true)                                                               \
        ->Unit(benchmark::kMillisecond)
HISTORY(day_rollups, kDay, false);
HISTORY(last_hour_rollups, kLastHour, false);
HISTORY(day_raw, kDay, true);
HISTORY(last_hour_raw, kLastHour, true);

BENCHMARK_CAPTURE(BM_Pyqtgraph, day, "24h")
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Pyqtgraph, last_hour, "last_hour")
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    bench::useTestDisplay();
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
