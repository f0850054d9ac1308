// The historian's figures beside the local archive's, measured in one run, by hand:
// build/bin/bench_historian
//  - storage: a day of six items at 100 ms (the archive benchmark's signal) sent by the
//    real forwarder; the server's bytes per sample (pg_total_relation_size of every table,
//    partition, index and rollup of the schema) beside the archive file's;
//  - reading: that day drawn 2,000 columns wide from the historian over its Unix socket,
//    beside the same from the SQLite file;
//  - catch-up: how long the forwarder takes to send the whole day as a backlog.
#include "historian/forwarder.h"
#include "historian/historian_reader.h"
#include "historian/pg_connection.h"
#include "recording/archive.h"
#include "recording/archive_reader.h"
#include "tests/historian/pg_cluster.h"
#include "tests/support/bench_plant.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cmath>
#include <random>
#include <thread>

namespace {

using namespace orvant;
using namespace orvant::recording;

constexpr int kItems = bench::kPlantItems;
constexpr qint64 kTickMs = bench::kPlantTickMs;
constexpr qint64 kDayTicks = 86400'000 / kTickMs;

// A day ending an hour ago, sent once to the historian by the real forwarder.
class Day
{
public:
    static Day& get()
    {
        static Day day;
        return day;
    }

    QString archive;
    QString conninfo;
    qint64 fromMs = 0;
    double archiveBytes = 0;
    double catchUpSeconds = 0;
    double serverBytes = 0;

private:
    Day()
    {
        QString error;
        test::PgCluster* cluster = test::PgCluster::shared(&error);
        if (!cluster)
            qFatal("%s", qPrintable(error));
        const QString database = cluster->createDatabase(&error);
        conninfo = cluster->conninfo(database);
        archive = m_dir.filePath(QStringLiteral("day.sqlite"));
        fromMs = (QDateTime::currentMSecsSinceEpoch() - 86400'000 - 3600'000) / 1000 * 1000;
        {
            Archive file;
            if (!file.open(archive, {3650, 1 << 20}))
                qFatal("%s", qPrintable(file.errorText()));
            bench::PlantSignal signal;
            for (qint64 tick = 0; tick < kDayTicks; ++tick) {
                std::vector<std::pair<SeriesKey, Sample>> samples;
                for (int item = 0; item < kItems; ++item)
                    samples.emplace_back(bench::plantItemKey(item),
                                         Sample{0, SampleKind::Value, signal.at(item, tick)});
                file.append(fromMs + tick * kTickMs, samples);
                if (tick % 3000 == 2999)
                    file.flush();
            }
        }
        archiveBytes =
            double(QFileInfo(archive).size() + QFileInfo(archive + QStringLiteral("-wal")).size());
        historian::ForwarderOptions options;
        options.conninfo = conninfo;
        options.station = QStringLiteral("bench");
        options.archivePath = archive;
        const auto started = std::chrono::steady_clock::now();
        historian::Forwarder forwarder(
            options, [](const QString& text) { qWarning("%s", qPrintable(text)); }, nullptr);
        forwarder.start();
        historian::PgConnection watch;
        watch.open(conninfo, QStringLiteral("bench"));
        for (;;) {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            if (watch.exec("SELECT count(*) FROM ticks").integer(0, 0) >= kDayTicks)
                break;
        }
        catchUpSeconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        forwarder.stop();
        watch.exec("VACUUM ANALYZE");
        const historian::PgResult size =
            watch.exec("SELECT sum(pg_total_relation_size(c.oid))::bigint FROM pg_class AS c"
                       " JOIN pg_namespace AS n ON n.oid = c.relnamespace"
                       " WHERE n.nspname = 'public' AND c.relkind IN ('r', 'm')");
        if (!size.ok())
            qFatal("%s", qPrintable(size.errorText()));
        serverBytes = double(size.integer(0, 0));
        // Where the bytes go: each table's heap and its indexes, the day partitions summed.
        const historian::PgResult parts = watch.exec(
            "SELECT coalesce(p.relname, c.relname) AS whole, c.relkind = 'i' AS index,"
            " sum(pg_relation_size(c.oid) + pg_relation_size(c.oid, 'fsm')"
            " + pg_relation_size(c.oid, 'vm'))::bigint"
            " FROM pg_class AS c JOIN pg_namespace AS n ON n.oid = c.relnamespace"
            " LEFT JOIN pg_index AS x ON x.indexrelid = c.oid"
            " LEFT JOIN pg_inherits AS i ON i.inhrelid = coalesce(x.indrelid, c.oid)"
            " LEFT JOIN pg_class AS p ON p.oid = i.inhparent"
            " WHERE n.nspname = 'public' AND c.relkind IN ('r', 'i', 'm', 't')"
            " GROUP BY 1, 2 HAVING sum(pg_relation_size(c.oid)) > 0 ORDER BY 3 DESC");
        for (int row = 0; row < parts.rows(); ++row)
            qWarning("  %s%s: %.2f bytes a sample", qPrintable(parts.text(row, 0)),
                     parts.text(row, 1) == u"t" ? " (indexes)" : "",
                     double(parts.integer(row, 2)) / double(kDayTicks * kItems));
        // Said as text too: some versions of the benchmark library print these counters wrong.
        qWarning("day of %lld samples: server %.0f bytes (%.2f a sample), archive %.0f bytes "
                 "(%.2f a sample), %.2f times; sent as a backlog in %.1f s",
                 kDayTicks * kItems, serverBytes, serverBytes / double(kDayTicks * kItems),
                 archiveBytes, archiveBytes / double(kDayTicks * kItems),
                 serverBytes / archiveBytes, catchUpSeconds);
    }
    QTemporaryDir m_dir;
};

void BM_StorageOfADay(benchmark::State& state)
{
    Day& day = Day::get();
    for (auto _ : state)
        benchmark::DoNotOptimize(day.serverBytes);
    const double samples = double(kDayTicks * kItems);
    state.counters["server_bytes_per_sample"] = day.serverBytes / samples;
    state.counters["archive_bytes_per_sample"] = day.archiveBytes / samples;
    state.counters["server_to_archive"] = day.serverBytes / day.archiveBytes;
    state.counters["catch_up_day_s"] = day.catchUpSeconds;
}
BENCHMARK(BM_StorageOfADay)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_ReadDayAs2000Columns_Archive(benchmark::State& state)
{
    Day& day = Day::get();
    ArchiveReader reader(day.archive);
    for (auto _ : state) {
        auto columns =
            reader.readColumns(bench::plantItemKey(0), day.fromMs, day.fromMs + 86400'000, 2000);
        benchmark::DoNotOptimize(columns);
    }
}
BENCHMARK(BM_ReadDayAs2000Columns_Archive)->Unit(benchmark::kMillisecond);

void BM_ReadDayAs2000Columns_Historian(benchmark::State& state)
{
    Day& day = Day::get();
    historian::HistorianReader reader(day.conninfo, QStringLiteral("bench"));
    if (!reader.open())
        state.SkipWithError(qPrintable(reader.errorText()));
    for (auto _ : state) {
        auto columns =
            reader.readColumns(bench::plantItemKey(0), day.fromMs, day.fromMs + 86400'000, 2000);
        benchmark::DoNotOptimize(columns);
    }
}
BENCHMARK(BM_ReadDayAs2000Columns_Historian)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
