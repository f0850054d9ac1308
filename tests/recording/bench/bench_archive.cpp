// The archive's two figures, run by hand: build/bin/bench_archive
//  - size: one hour of six items at 100 ms (a slow wave with measurement noise, two
//    decimals as the demo sends them) as the archive, rollups included, against the same
//    samples as the tool's CSV export and as a plain table of one row per sample;
//  - reading: a 24-hour span drawn 2,000 columns wide from the rollups, against reading
//    the raw samples of that span.
#include "core/csv_export.h"
#include "recording/archive.h"
#include "recording/archive_reader.h"
#include "tests/support/bench_plant.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cmath>
#include <random>
#include <sqlite3.h>

namespace {

using namespace orvant;
using namespace orvant::recording;

constexpr int kItems = bench::kPlantItems;
constexpr qint64 kTickMs = bench::kPlantTickMs;
constexpr qint64 kT0 = 1'781'000'000'000;

qint64 fileBytes(const QString& path)
{
    return QFileInfo(path).size() + QFileInfo(path + QStringLiteral("-wal")).size();
}

void fillArchive(const QString& path, qint64 ticks)
{
    Archive archive;
    if (!archive.open(path, {3650, 1 << 20}))
        qFatal("%s", qPrintable(archive.errorText()));
    bench::PlantSignal signal;
    for (qint64 tick = 0; tick < ticks; ++tick) {
        std::vector<std::pair<SeriesKey, Sample>> samples;
        for (int item = 0; item < kItems; ++item)
            samples.emplace_back(bench::plantItemKey(item),
                                 Sample{0, SampleKind::Value, signal.at(item, tick)});
        archive.append(kT0 + tick * kTickMs, samples);
        if (tick % 3000 == 2999)
            archive.flush(); // five minutes a batch: a queue over ten minutes drops the oldest
    }
} // the archive's last connection closes: the WAL is checkpointed into the file

qint64 csvBytes(qint64 ticks)
{
    bench::PlantSignal signal;
    std::vector<QDateTime> times;
    std::vector<CsvColumn> columns(kItems);
    for (int item = 0; item < kItems; ++item)
        columns[std::size_t(item)].name = bench::plantItemKey(item).item;
    for (qint64 tick = 0; tick < ticks; ++tick) {
        times.push_back(QDateTime::fromMSecsSinceEpoch(kT0 + tick * kTickMs));
        for (int item = 0; item < kItems; ++item)
            columns[std::size_t(item)].values.push_back(Value::fromDouble(signal.at(item, tick)));
    }
    return BuildCsv(times, columns).size();
}

// One row per sample: time, series number, value, as a first design would store them.
qint64 naiveTableBytes(const QString& path, qint64 ticks)
{
    sqlite3* db = nullptr;
    sqlite3_open(path.toUtf8().constData(), &db);
    sqlite3_exec(db,
                 "CREATE TABLE series(id INTEGER PRIMARY KEY, server TEXT, topic TEXT, item TEXT);"
                 "CREATE TABLE samples(t_ms INTEGER, series INTEGER, value REAL);"
                 "BEGIN",
                 nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO samples VALUES(?, ?, ?)", -1, &insert, nullptr);
    bench::PlantSignal signal;
    for (qint64 tick = 0; tick < ticks; ++tick) {
        for (int item = 0; item < kItems; ++item) {
            sqlite3_bind_int64(insert, 1, kT0 + tick * kTickMs);
            sqlite3_bind_int(insert, 2, item + 1);
            sqlite3_bind_double(insert, 3, signal.at(item, tick));
            sqlite3_step(insert);
            sqlite3_reset(insert);
        }
    }
    sqlite3_finalize(insert);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return QFileInfo(path).size();
}

void BM_ArchiveSizeOneHour(benchmark::State& state)
{
    const qint64 ticks = 3600'000 / kTickMs;
    for (auto _ : state) {
        QTemporaryDir dir;
        const QString archivePath = dir.filePath(QStringLiteral("archive.sqlite"));
        fillArchive(archivePath, ticks);
        const double archive = double(fileBytes(archivePath));
        const double csv = double(csvBytes(ticks));
        const double naive =
            double(naiveTableBytes(dir.filePath(QStringLiteral("naive.sqlite")), ticks));
        const double samples = double(ticks * kItems);
        state.counters["csv_bytes_per_sample"] = csv / samples;
        state.counters["archive_bytes_per_sample"] = archive / samples;
        state.counters["naive_bytes_per_sample"] = naive / samples;
        state.counters["archive_to_csv"] = archive / csv;
        state.counters["naive_to_csv"] = naive / csv;
    }
}
BENCHMARK(BM_ArchiveSizeOneHour)->Iterations(1)->Unit(benchmark::kMillisecond);

// One day of the six items, written once for the reading benchmarks.
class DayArchive
{
public:
    static const QString& path()
    {
        static DayArchive day;
        return day.m_path;
    }

private:
    DayArchive() : m_path(m_dir.filePath(QStringLiteral("day.sqlite")))
    {
        fillArchive(m_path, 86400'000 / kTickMs);
    }
    QTemporaryDir m_dir;
    QString m_path;
};

void BM_ReadDayAs2000Columns(benchmark::State& state)
{
    ArchiveReader reader(DayArchive::path());
    for (auto _ : state) {
        auto columns = reader.readColumns(bench::plantItemKey(0), kT0, kT0 + 86400'000, 2000);
        benchmark::DoNotOptimize(columns);
    }
    state.counters["rows_read"] = double(reader.lastRowsRead());
}
BENCHMARK(BM_ReadDayAs2000Columns)->Unit(benchmark::kMillisecond);

void BM_ReadDayRawSamples(benchmark::State& state)
{
    ArchiveReader reader(DayArchive::path());
    for (auto _ : state) {
        auto samples = reader.readSamples(bench::plantItemKey(0), kT0, kT0 + 86400'000);
        benchmark::DoNotOptimize(samples);
    }
    state.counters["rows_read"] = double(reader.lastRowsRead());
}
BENCHMARK(BM_ReadDayRawSamples)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
