// A frame of the past read from a real archive: the visible span changes, the chart's
// min/max columns (or samples) are read from the file and the whole chart is rendered,
// against pyqtgraph (peak downsampling, clip to view) on the same samples. Then the real
// window in a process of its own on the same file: its resident memory showing the whole
// day, and the longest its event loop stalls while the view is zoomed and panned.
//   dbus-run-session -- build/bin/bench_history
//
// The archive (24 hours of six items at 100 ms, 5.2 million samples: a slow wave with
// noise and one single-sample spike per item) is built once into the build folder and
// reused; building it takes a minute or two. The day's frame is read a second time from
// the historian: a PostgreSQL of the benchmark's own, on its Unix socket, that the real
// forwarder fills from a copy of that archive (another minute).
#include "app/history_view.h"
#include "app/main_window.h"
#include "controls/chart/lumo_chart.h"
#include "core/message_reporter.h"
#include "core/settings_store.h"
#include "dde/objects/link_hub.h"
#include "historian/forwarder.h"
#include "historian/historian_reader.h"
#include "historian/pg_connection.h"
#include "recording/archive.h"
#include "recording/archive_reader.h"
#include "tests/controls/bench/chart_frames.h"
#include "tests/historian/pg_cluster.h"
#include "tests/support/bench_process.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace orvant;
using bench::kItems;
using bench::limitOf;
using recording::SeriesKey;

constexpr qint64 kStepMs = 100;
constexpr qint64 kCount = 24 * 3600 * 1000 / kStepMs; // 864000 a day
constexpr qint64 kDayMs = kCount * kStepMs;
constexpr int kFrames = 20;
constexpr QSize kSize(1920, 1080);
const QString kServer = QStringLiteral("BENCH");
const QString kTopic = QStringLiteral("PLANT");

SeriesKey keyOf(int item) // 0..5
{
    return {kServer, kTopic, QStringLiteral("V%1").arg(item + 1)};
}

// A slow wave with measurement noise and one single-sample spike per item, to two
// decimals as an instrument reports it.
struct Recording
{
    std::vector<std::vector<float>> values; // [item 0..5][sample]

    Recording() : values(kItems, std::vector<float>(kCount))
    {
        std::mt19937 random(7);
        std::normal_distribution<float> noise(0.0f, 0.03f);
        for (int i = 0; i < kItems; ++i) {
            const double period = (1.5 + 0.4 * i) * 3600.0 * 1000.0 / kStepMs;
            for (qint64 k = 0; k < kCount; ++k) {
                const float v =
                    limitOf(i + 1) *
                    (0.6f * float(std::sin(6.283185307 * k / period + i)) + noise(random));
                values[i][k] = std::round(v * 100.0f) / 100.0f;
            }
            values[i][kCount / 3 + 7919 * i] = std::round(limitOf(i + 1) * 97.0f) / 100.0f;
        }
    }
};

const Recording& samples()
{
    static const Recording r;
    return r;
}

QString archivePath()
{
    return QStringLiteral(ORVANT_BENCH_CACHE);
}

// The first tick of the cached archive, none when it is missing or incomplete.
std::optional<qint64> cachedFirstMs(const QString& path)
{
    recording::ArchiveReader reader(path);
    if (!reader.isOpen())
        return std::nullopt;
    std::optional<qint64> first;
    for (int i = 0; i < kItems; ++i) {
        const auto range = reader.timeRange(keyOf(i));
        if (!range || range->second - range->first != kDayMs - kStepMs)
            return std::nullopt;
        first = range->first;
    }
    return first;
}

bool buildArchive(const QString& path)
{
    const QString part = path + QStringLiteral(".part");
    for (const char* suffix : {"", "-wal", "-shm"})
        QFile::remove(part + QLatin1String(suffix));
    std::fprintf(stderr, "building %s ...\n", qPrintable(path));
    // Yesterday's midnight (UTC), so that the day stays inside any archive's age limit
    // for a while.
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    const qint64 first = (now / 86400000 - 1) * 86400000;
    {
        recording::Archive archive;
        if (!archive.open(part, {36500, 8192}))
            return false;
        std::vector<std::pair<SeriesKey, recording::Sample>> tick(kItems);
        for (int i = 0; i < kItems; ++i)
            tick[i].first = keyOf(i);
        for (qint64 k = 0; k < kCount; ++k) {
            const qint64 t = first + k * kStepMs;
            for (int i = 0; i < kItems; ++i)
                tick[i].second = {t, recording::SampleKind::Value,
                                  std::round(double(samples().values[i][k]) * 100.0) / 100.0};
            archive.append(t, tick);
            if (k % 5000 == 4999)
                archive.flush(); // faster than real time: the queue would drop the oldest
        }
        archive.flush();
    }
    return QFile::rename(part, path);
}

// The archive's first tick time, after building it if need be.
qint64 firstMs()
{
    static const qint64 first = [] {
        if (const auto cached = cachedFirstMs(archivePath()))
            return *cached;
        QFile::remove(archivePath());
        if (!buildArchive(archivePath()))
            return qint64(-1);
        return cachedFirstMs(archivePath()).value_or(-1);
    }();
    return first;
}

// The historian's connection string once the real forwarder has sent it the whole day;
// empty when it could not.
QString historianConninfo()
{
    static std::unique_ptr<test::PgCluster> cluster;
    static QTemporaryDir dir;
    static const QString conninfo = []() -> QString {
        if (firstMs() < 0)
            return {};
        QString error;
        cluster = std::make_unique<test::PgCluster>();
        if (!cluster->init(&error) || !cluster->start(&error)) {
            std::fprintf(stderr, "no PostgreSQL: %s\n", qPrintable(error));
            return {};
        }
        const QString info = cluster->conninfo(cluster->createDatabase(&error));
        // A copy: the forwarder marks in its file what it sent.
        const QString spool = dir.filePath(QStringLiteral("spool.sqlite"));
        if (!QFile::copy(archivePath(), spool))
            return {};
        std::fprintf(stderr, "sending the day to the historian ...\n");
        historian::ForwarderOptions options;
        options.conninfo = info;
        options.station = QStringLiteral("bench");
        options.archivePath = spool;
        options.archiveDays = 36500;
        historian::Forwarder forwarder(options, [](const QString& text) {
            std::fprintf(stderr, "%s\n", qPrintable(text));
        }, nullptr);
        forwarder.start();
        historian::PgConnection watch;
        if (!watch.open(info, QStringLiteral("bench")))
            return {};
        for (int wait = 0; wait < 1800; ++wait) {
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            if (watch.exec("SELECT count(*) FROM ticks").integer(0, 0) >= kCount) {
                forwarder.stop();
                watch.exec("VACUUM ANALYZE");
                return info;
            }
        }
        return {};
    }();
    return conninfo;
}

enum class Source
{
    Archive,
    Historian,
};

enum class View
{
    Day,             // 24 hours: min/max columns
    LastHour,        // the last hour: min/max columns, as the window reads it
    LastHourSamples, // the last hour: every sample
};

TimeRange spanOf(View view)
{
    const qint64 end = firstMs() + kDayMs;
    return view == View::Day ? TimeRange{firstMs(), end} : TimeRange{end - 3600000, end};
}

// The frame's series as the window reads them: the columns of all items in one pass over
// the archive's buckets, or every sample of each item.
void readFrame(recording::ArchiveReader& reader, HistoryFrame& frame, View view, int columns,
               qint64* rows)
{
    std::vector<SeriesKey> keys;
    for (int i = 0; i < kItems; ++i)
        keys.push_back(keyOf(i));
    if (view == View::LastHourSamples) {
        for (int i = 0; i < kItems; ++i) {
            for (const recording::Sample& s : reader.readSamples(keys[i], frame.fromMs, frame.toMs))
                frame.series[i + 1].samples.push_back({s.timeMs, s.value, s.hasValue()});
            *rows += reader.lastRowsRead();
        }
        return;
    }
    auto read = reader.readColumns(keys, frame.fromMs, frame.toMs, columns);
    *rows += reader.lastRowsRead();
    for (int i = 0; i < kItems; ++i)
        frame.series[i + 1].columns = std::move(read[i]);
}

// The day's columns of all items from the historian, in one statement, as the archive
// gives them.
void readFrame(historian::HistorianReader& reader, HistoryFrame& frame, int columns)
{
    std::vector<SeriesKey> keys;
    for (int i = 0; i < kItems; ++i)
        keys.push_back(keyOf(i));
    auto read = reader.readColumns(keys, frame.fromMs, frame.toMs, columns);
    for (int i = 0; i < kItems; ++i)
        frame.series[i + 1].columns = std::move(read[i]);
}

// What a view's frames share, as the window holds them: one chart and one connection to
// the archive or the historian. Like the pyqtgraph script, the first frame is drawn before
// any is timed.
struct FrameSetup
{
    explicit FrameSetup(Source source)
    {
        if (source == Source::Historian) {
            historian = std::make_unique<historian::HistorianReader>(historianConninfo(),
                                                                     QStringLiteral("bench"));
            historian->open();
        }
    }
    recording::ArchiveReader reader{archivePath()};
    std::unique_ptr<historian::HistorianReader> historian;
    std::unique_ptr<LumoChart> chart = bench::makeChart(kSize);
    int frame = 0;
};

// The next frame's data: a new span every frame, so nothing of the last one can be reused.
// Adds the read's time and rows to the totals.
void changeSpan(FrameSetup& setup, View view, double* readMs, qint64* rows)
{
    const TimeRange base = spanOf(view);
    const qint64 shift = -qint64(setup.frame++ % 7 + 1) * base.widthMs() / 2000;
    HistoryFrame history{base.fromMs + shift, base.toMs + shift, {}, {}, {}};
    QElapsedTimer read;
    read.start();
    if (setup.historian)
        readFrame(*setup.historian, history, setup.chart->historyColumns());
    else
        readFrame(setup.reader, history, view, setup.chart->historyColumns(), rows);
    *readMs += read.nsecsElapsed() / 1e6;
    setup.chart->showHistory(std::move(history));
}

FrameSetup& setupOf(View view, Source source = Source::Archive)
{
    static std::map<std::pair<View, Source>, std::unique_ptr<FrameSetup>> setups;
    std::unique_ptr<FrameSetup>& setup = setups[{view, source}];
    if (!setup) {
        setup = std::make_unique<FrameSetup>(source);
        setup->chart->setTileChart(true);
        double readMs = 0;
        qint64 rows = 0;
        changeSpan(*setup, view, &readMs, &rows);
        QImage first(setup->chart->size(), QImage::Format_RGB32);
        setup->chart->render(&first);
    }
    return *setup;
}

void BM_ArchiveFrame(benchmark::State& state, View view)
{
    if (firstMs() < 0) {
        state.SkipWithError("the archive could not be built");
        return;
    }
    FrameSetup& setup = setupOf(view);
    double readMs = 0;
    qint64 rows = 0;
    bench::renderFrames(
        state, *setup.chart, [&] { changeSpan(setup, view, &readMs, &rows); },
        QStringLiteral(", %1 columns").arg(setup.chart->historyColumns()));
    // Where the frame's time goes: the archive's part of it, and the rows it stepped through.
    state.counters["read_ms"] = readMs / double(state.iterations());
    state.counters["rows_read"] = double(rows) / double(state.iterations());
}

// The CPU time a process of this machine has had, in ns (the server's backend).
double cpuNsOf(qint64 pid)
{
    QFile schedstat(QStringLiteral("/proc/%1/schedstat").arg(pid));
    if (!schedstat.open(QIODevice::ReadOnly))
        return 0;
    return schedstat.readAll().split(' ').value(0).toDouble();
}

// The server's process that serves the reader, found by its application name.
qint64 readerBackend()
{
    historian::PgConnection watch;
    if (!watch.open(historianConninfo(), QStringLiteral("bench")))
        return 0;
    return watch
        .exec("SELECT pid FROM pg_stat_activity WHERE application_name = 'orvant reader'")
        .integer(0, 0);
}

// The day's frame with its columns read from the historian over its Unix socket. Besides
// the time, the CPU the frame cost this process and the server (the machine is shared:
// the time waited for the server's process is not all its work).
void BM_HistorianFrame(benchmark::State& state)
{
    if (historianConninfo().isEmpty()) {
        state.SkipWithError("the historian could not be filled");
        return;
    }
    FrameSetup& setup = setupOf(View::Day, Source::Historian);
    if (!setup.historian->isOpen()) {
        state.SkipWithError(qPrintable(setup.historian->errorText()));
        return;
    }
    static const qint64 backend = readerBackend();
    double readMs = 0;
    qint64 rows = 0;
    const double serverBefore = cpuNsOf(backend);
    bench::renderFrames(
        state, *setup.chart, [&] { changeSpan(setup, View::Day, &readMs, &rows); },
        QStringLiteral(", %1 columns").arg(setup.chart->historyColumns()));
    state.counters["read_ms"] = readMs / double(state.iterations());
    state.counters["server_cpu_ms"] =
        (cpuNsOf(backend) - serverBefore) / 1e6 / double(state.iterations());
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
    for (const auto& item : samples().values)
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

// --- the real window, in a process of its own -------------------------------------------

class SilentReporter : public MessageReporter
{
public:
    void information(const QString&, const QString&) override {}
    void warning(const QString&, const QString&) override {}
};

long statusKiB(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(int(qstrlen(field))).trimmed().split(' ').value(0).toLong();
    }
    return 0;
}

bool runUntil(const std::function<bool()>& done, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return done();
}

bool dayShown(const LumoChart& chart)
{
    const HistoryFrame* frame = chart.historyFrame();
    if (!frame)
        return false;
    for (int i = 1; i <= kItems; ++i) {
        if (frame->series[i].columns.empty() && frame->series[i].samples.empty())
            return false;
    }
    return true;
}

// The window of the tool on the archive, paused and zoomed to fit at 1920x1080; then
// zoom and pan steps 50 ms apart while a 10 ms timer measures the event loop's stalls.
int runWindow(const QString& archive)
{
    QTemporaryDir dir;
    SettingsStore settings(dir.filePath(QStringLiteral("GraphicTool.ini")));
    dde::LinkHub hub;
    SilentReporter reporter;
    MainWindow window(hub, settings, reporter);
    QStringList items;
    for (int i = 0; i < kItems; ++i)
        items << keyOf(i).item;
    window.start(kServer + QLatin1Char(' ') + kTopic + QLatin1Char(' ') + items.join(' '));
    window.resize(kSize);
    window.history().setArchivePath(archive);
    window.history().zoomToFit();
    LumoChart& chart = *window.ui().chart;
    if (!runUntil([&] { return dayShown(chart); }, 120000)) {
        bench::say(QStringLiteral("error the day was not shown"));
        return 1;
    }
    window.grab();
    bench::say(QStringLiteral("memory %1 %2").arg(statusKiB("VmRSS:")).arg(statusKiB("VmHWM:")));

    const HistoryFrame whole = *chart.historyFrame();
    qint64 longestGap = 0;
    QElapsedTimer sinceLast;
    sinceLast.start();
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    QObject::connect(&ticker, &QTimer::timeout,
                     [&] { longestGap = std::max(longestGap, sinceLast.restart()); });
    ticker.start(10);
    // Zoom in around a point three quarters along, by 0.7 a step, then pan left and right.
    constexpr int kSteps = 40;
    qint64 from = whole.fromMs;
    qint64 to = whole.toMs;
    for (int step = 0; step < kSteps; ++step) {
        const qint64 width = to - from;
        if (step < 20) {
            const qint64 anchor = from + width * 3 / 4;
            from = anchor - qint64(double(anchor - from) * 0.7);
            to = anchor + qint64(double(to - anchor) * 0.7);
        } else {
            const qint64 shift = (step % 2 ? -1 : 1) * width / 5 * (step - 19);
            from += shift;
            to += shift;
        }
        emit chart.viewSpanRequested(from, to);
        runUntil([] { return false; }, 50);
    }
    runUntil([] { return false; }, 2000); // the reads of the last steps arrive
    bench::say(QStringLiteral("stall %1 %2").arg(longestGap).arg(kSteps));
    return 0;
}

std::map<std::string, double> windowFigures()
{
    static std::map<std::string, double> figures;
    static bool ran = false;
    if (ran || firstMs() < 0)
        return figures;
    ran = true;
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--window"), archivePath()});
    if (!child.waitForFinished(10 * 60 * 1000))
        return figures;
    for (const QByteArray& line : child.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> parts = line.trimmed().split(' ');
        if (parts.size() == 3 && parts[0] == "memory") {
            figures["rss_MB"] = parts[1].toDouble() / 1024;
            figures["peak_rss_MB"] = parts[2].toDouble() / 1024;
        } else if (parts.size() == 3 && parts[0] == "stall") {
            figures["longest_stall_ms"] = parts[1].toDouble();
            figures["steps"] = parts[2].toDouble();
        }
    }
    return figures;
}

void BM_WindowMemory(benchmark::State& state)
{
    const auto figures = windowFigures();
    if (!figures.count("rss_MB")) {
        state.SkipWithError("the window did not show the day");
        return;
    }
    for (auto _ : state)
        state.SetIterationTime(0);
    state.counters["rss_MB"] = figures.at("rss_MB");
    state.counters["peak_rss_MB"] = figures.at("peak_rss_MB");
    state.SetLabel("orvant window, paused, zoomed to fit the 24 h archive, 1920x1080");
}

void BM_WindowStall(benchmark::State& state)
{
    const auto figures = windowFigures();
    if (!figures.count("longest_stall_ms")) {
        state.SkipWithError("the window did not step through the day");
        return;
    }
    for (auto _ : state)
        state.SetIterationTime(figures.at("longest_stall_ms") / 1000.0);
    state.counters["longest_stall_ms"] = figures.at("longest_stall_ms");
    state.counters["steps"] = figures.at("steps");
    state.SetLabel("longest gap of a 10 ms timer over zoom and pan steps 50 ms apart");
}

#define ARCHIVE_FRAME(name, view)                                                                  \
    BENCHMARK_CAPTURE(BM_ArchiveFrame, name, view)                                                 \
        ->Iterations(1)                                                                            \
        ->Repetitions(kFrames)                                                                     \
        ->ReportAggregatesOnly(true)                                                               \
        ->Unit(benchmark::kMillisecond)
ARCHIVE_FRAME(day, View::Day);
ARCHIVE_FRAME(last_hour, View::LastHour);
ARCHIVE_FRAME(last_hour_samples, View::LastHourSamples);
BENCHMARK(BM_HistorianFrame)
    ->Name("BM_HistorianFrame/day")
    ->Iterations(1)
    ->Repetitions(kFrames)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);

BENCHMARK_CAPTURE(BM_Pyqtgraph, day, "24h")
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Pyqtgraph, last_hour, "last_hour")
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WindowMemory)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WindowStall)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    bench::useTestDisplay();
    QApplication app(argc, argv);
    if (argc == 3 && qstrcmp(argv[1], "--window") == 0)
        return runWindow(QString::fromLocal8Bit(argv[2]));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
