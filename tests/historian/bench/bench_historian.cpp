// The historian's figures beside the local archive's, measured in one run, by hand:
// build/bin/bench_historian [--load_seconds=600] [--load_pairs=3]
//  - storage: a day of six items at 100 ms (the archive benchmark's signal) sent by the
//    real forwarder; the server's bytes per sample (pg_total_relation_size of every table,
//    partition, index and rollup of the schema) beside the archive file's;
//  - reading: that day drawn 2,000 columns wide from the historian over its Unix socket,
//    beside the same from the SQLite file;
//  - catch-up: how long the forwarder takes to send the whole day as a backlog; and a
//    station back after an hour away: how soon its newest minute is on the server, and
//    the whole hour;
//  - write load: 50 stations of 8 items at 100 ms (threads, each with its own archive and
//    forwarder) into one server for --load_seconds, in runs that alternate with the same
//    stations archiving locally only: ticks lost or doubled (counted on the server), the
//    lag from tick to committed on the server, and the stations' CPU with and without.
#include "historian/forwarder.h"
#include "historian/historian_reader.h"
#include "historian/pg_connection.h"
#include "recording/archive.h"
#include "recording/archive_reader.h"
#include "tests/historian/pg_cluster.h"
#include "tests/support/bench_plant.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cmath>
#include <random>
#include <sys/resource.h>
#include <thread>

namespace {

using namespace orvant;
using namespace orvant::recording;

constexpr int kItems = bench::kPlantItems;
constexpr qint64 kTickMs = bench::kPlantTickMs;
// Ticks, not samples: at 100 ms a day has 864,000 of them, and each carries one sample for every
// item.
constexpr qint64 kDayTicks = 86400'000 / kTickMs;

// A day ending an hour ago, sent once to the historian by the real forwarder.
class Day
{
public:
    // The day is built on the first call, whichever benchmark makes it, and shared by the later
    // ones. Callers fetch it before their timing loop, so the long preparation is not part of
    // their measured time.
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
    // The order matters: the archive is filled and closed, its size taken, the backlog sent and
    // timed, the forwarder stopped, and only then is the server measured. Any failure that is
    // checked here ends the process, since no benchmark using the day could give a figure without
    // it.
    Day()
    {
        QString error;
        test::PgCluster* cluster = test::PgCluster::shared(&error);
        if (!cluster)
            qFatal("%s", qPrintable(error));
        const QString database = cluster->createDatabase(&error);
        conninfo = cluster->conninfo(database);
        archive = m_dir.filePath(QStringLiteral("day.sqlite"));
        // Dividing and multiplying by 1000 cuts the start down to a whole second.
        fromMs = (QDateTime::currentMSecsSinceEpoch() - 86400'000 - 3600'000) / 1000 * 1000;
        {
            // The inner scope destroys the archive object before the file is measured and handed
            // to the forwarder.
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
                // A flush every 3,000 ticks is one per five minutes of signal at 100 ms. The day
                // is a whole multiple of that (288 flushes), so the last tick is flushed too.
                if (tick % 3000 == 2999)
                    file.flush();
            }
        }
        // SQLite may still hold committed pages in the write-ahead log, so its size belongs to the
        // archive's. QFileInfo gives 0 for a file that does not exist, so a log already removed
        // adds nothing.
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
        // The table has one row per tick, not per item, so the count is compared with kDayTicks.
        // Polling every 200 ms makes the measured time late by up to that much plus the query,
        // which is small beside sending a whole day.
        for (;;) {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            if (watch.exec("SELECT count(*) FROM ticks").integer(0, 0) >= kDayTicks)
                break;
        }
        catchUpSeconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        forwarder.stop();
        // Runs after the forwarder has stopped, so that no new rows change the sizes between this
        // and the queries below.
        watch.exec("VACUUM ANALYZE");
        // pg_total_relation_size already includes a table's indexes and TOAST data, so only
        // tables, partitions and materialized views are selected; adding relkind 'i' would count
        // the indexes twice.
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

// Only reports what the constructor of Day measured; the loop has nothing to time, which is why
// one iteration is enough.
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
    // The reader is created outside the loop, so the iterations time readColumns and not the
    // construction.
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
    // No return is needed here: after SkipWithError the loop below runs no iteration.
    if (!reader.open())
        state.SkipWithError(qPrintable(reader.errorText()));
    for (auto _ : state) {
        auto columns =
            reader.readColumns(bench::plantItemKey(0), day.fromMs, day.fromMs + 86400'000, 2000);
        benchmark::DoNotOptimize(columns);
    }
}
BENCHMARK(BM_ReadDayAs2000Columns_Historian)->Unit(benchmark::kMillisecond);

// --- a station back after an hour away ----------------------------------------------

qint64 countTicks(historian::PgConnection& watch, qint64 fromMs, qint64 toMs)
{
    // to_timestamp takes seconds, so the milliseconds are divided as float8 to keep their
    // fraction. BETWEEN includes both ends, which is why callers pass the time of the last wanted
    // tick and not the end of the interval.
    return watch
        .exec("SELECT count(*) FROM ticks WHERE time BETWEEN to_timestamp($1::float8 / 1000)"
              " AND to_timestamp($2::float8 / 1000)",
              {QByteArray::number(fromMs), QByteArray::number(toMs)})
        .integer(0, 0, -1);
}

// An hour of ticks with their real times is in the station's archive (its forwarder did
// not run: the server was away), and the station goes on ticking. The forwarder starts:
// how long until the newest minute is on the server, and until the whole hour is.
void BM_CatchUpAfterAnHour(benchmark::State& state)
{
    QString error;
    test::PgCluster* cluster = test::PgCluster::shared(&error);
    if (!cluster) {
        state.SkipWithError(qPrintable(error));
        return;
    }
    const QString conninfo = cluster->conninfo(cluster->createDatabase(&error));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("station.sqlite"));
    Archive archive;
    if (!archive.open(path)) {
        state.SkipWithError(qPrintable(archive.errorText()));
        return;
    }
    bench::PlantSignal signal;
    qint64 tick = 0;
    // Used first by this thread to fill the hour and then by the live thread, never by both at
    // once: the live thread starts after the last flush here. The tick number runs on between
    // them, so the signal continues without a jump.
    const auto append = [&](qint64 timeMs) {
        std::vector<std::pair<SeriesKey, Sample>> samples;
        for (int item = 0; item < kItems; ++item)
            samples.emplace_back(bench::plantItemKey(item),
                                 Sample{timeMs, SampleKind::Value, signal.at(item, tick)});
        archive.append(timeMs, samples);
        ++tick;
    };
    // Cut down to a multiple of the tick, so that the hour lies on an exact grid: at 100 ms, a
    // time ending in 12,345 becomes 12,300.
    const qint64 returnMs = QDateTime::currentMSecsSinceEpoch() / kTickMs * kTickMs;
    const qint64 hourTicks = 3600'000 / kTickMs;
    // Counts down from 36,000 to 1, so the times rise from an hour before returnMs to one tick
    // before it. The tick at returnMs itself is left to the live thread.
    for (qint64 i = hourTicks; i > 0; --i) {
        append(returnMs - i * kTickMs);
        if (i % 3000 == 0)
            archive.flush();
    }
    // The last flush in the loop is at i = 3,000, so the 2,999 ticks after it still need this one.
    archive.flush();
    // Live ticks go on at 100 ms while the backlog is sent.
    std::atomic<bool> ticking{true};
    // Ticks are stamped with their planned time, not the clock. Those that fell due while the hour
    // was being written are appended at once without sleeping, and after that the thread keeps
    // pace with the clock. All of them lie at or after returnMs, outside the ranges counted below.
    std::thread live([&] {
        qint64 next = returnMs;
        while (ticking) {
            const qint64 now = QDateTime::currentMSecsSinceEpoch();
            if (now < next) {
                std::this_thread::sleep_for(std::chrono::milliseconds(next - now));
                continue;
            }
            append(next);
            next += kTickMs;
        }
    });
    historian::PgConnection watch;
    watch.open(conninfo, QStringLiteral("bench"));
    // Stays at -1 in the report if the goal is not reached within the 600 s allowed below.
    double newestMinuteS = -1;
    double wholeHourS = -1;
    for (auto _ : state) {
        historian::ForwarderOptions options;
        options.conninfo = conninfo;
        options.station = QStringLiteral("back");
        options.archivePath = path;
        const auto started = std::chrono::steady_clock::now();
        const auto seconds = [&] {
            return std::chrono::duration<double>(std::chrono::steady_clock::now() - started)
                .count();
        };
        historian::Forwarder forwarder(
            options, [](const QString& text) { qWarning("%s", qPrintable(text)); }, nullptr);
        forwarder.start();
        while (seconds() < 600) {
            // The newest minute is 600 ticks at 100 ms, from returnMs - 60,000 to returnMs - 100.
            // Once it has been timed, the first condition spares the query in later rounds.
            if (newestMinuteS < 0 &&
                countTicks(watch, returnMs - 60000, returnMs - kTickMs) == 60000 / kTickMs)
                newestMinuteS = seconds();
            if (countTicks(watch, returnMs - 3600'000, returnMs - kTickMs) == hourTicks) {
                wholeHourS = seconds();
                // The rest can arrive between the two counts. The hour contains the minute, so the
                // hour's time then serves for both.
                if (newestMinuteS < 0)
                    newestMinuteS = wholeHourS;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        forwarder.stop();
    }
    // The live thread uses the archive, the signal and the tick counter by reference, so it must
    // be joined before they go out of scope.
    ticking = false;
    live.join();
    state.counters["newest_minute_s"] = newestMinuteS;
    state.counters["whole_hour_s"] = wholeHourS;
    qWarning("back after an hour: the newest minute on the server after %.2f s, the whole hour "
             "after %.1f s",
             newestMinuteS, wholeHourS);
}
BENCHMARK(BM_CatchUpAfterAnHour)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// --- 50 stations into one server ------------------------------------------------------

int g_loadSeconds = 600;
// Each pair is two runs, so the defaults give 3 x 2 x 600 s, an hour of ticking, besides the setup
// and counting.
int g_loadPairs = 3;

constexpr int kLoadStations = 50;
constexpr int kLoadItems = 8;

// A cluster of its own: it records each commit's time, for the lag of every tick.
test::PgCluster* loadCluster(QString* error)
{
    // Kept for the whole process, so a later call gets the same running cluster. It is set only
    // after every step has succeeded.
    static std::unique_ptr<test::PgCluster> cluster;
    static QString failure;
    if (!cluster && failure.isEmpty()) {
        auto made = std::make_unique<test::PgCluster>();
        historian::PgConnection admin;
        if (!made->init(&failure) || !made->start(&failure))
            return nullptr;
        // PostgreSQL reads track_commit_timestamp only at server start, hence the stop and start
        // below. Without it pg_xact_commit_timestamp fails and runLoad could not compute the lag.
        if (!admin.open(made->conninfo(QStringLiteral("postgres")), QStringLiteral("bench")) ||
            !admin.exec("ALTER SYSTEM SET track_commit_timestamp = on").ok()) {
            failure = admin.errorText();
            return nullptr;
        }
        admin.close();
        if (!made->stop() || !made->start(&failure))
            return nullptr;
        cluster = std::move(made);
    }
    *error = failure;
    return cluster.get();
}

// A run without the historian leaves the server counts and the lags at 0. Ticks are counted per
// station: one round of all stations adds 50, however many items each tick has.
struct LoadRun
{
    double cpuSeconds = 0;  // the stations' process, while they ticked
    double wallSeconds = 0;
    qint64 appended = 0;    // ticks handed to the archives
    qint64 archived = 0;    // ticks the archive files hold
    qint64 onServer = 0;    // rows on the server
    qint64 distinctOnServer = 0;
    double lagP50 = 0;      // s, tick to committed on the server
    double lagP99 = 0;
    double lagMax = 0;
};

double processCpuSeconds()
{
    // RUSAGE_SELF adds up all threads of this process, the forwarders' included, but not other
    // processes, so the database server's own work is left out.
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Runs the stations for g_loadSeconds and then counts what arrived where. Both kinds of run do the
// same archiving, so the difference in CPU is the forwarders' share. Without the historian,
// conninfo is not used and the function returns once the archives are counted.
LoadRun runLoad(bool withHistorian, const QString& conninfo)
{
    LoadRun run;
    QTemporaryDir dir;
    std::vector<std::unique_ptr<Archive>> archives;
    // One prepared tick per station: the keys are built once and only the samples are overwritten
    // in each round, which keeps string building out of the measured CPU.
    std::vector<std::vector<std::pair<SeriesKey, Sample>>> ticks(kLoadStations);
    for (int station = 0; station < kLoadStations; ++station) {
        archives.push_back(std::make_unique<Archive>());
        if (!archives.back()->open(dir.filePath(QStringLiteral("s%1.sqlite").arg(station))))
            qFatal("%s", qPrintable(archives.back()->errorText()));
        for (int item = 0; item < kLoadItems; ++item)
            ticks[station].emplace_back(SeriesKey{QStringLiteral("LOAD"),
                                                  QStringLiteral("S%1").arg(station),
                                                  QStringLiteral("V%1").arg(item + 1)},
                                        Sample{});
    }
    std::vector<std::unique_ptr<historian::Forwarder>> forwarders;
    if (withHistorian) {
        for (int station = 0; station < kLoadStations; ++station) {
            historian::ForwarderOptions options;
            options.conninfo = conninfo;
            options.station = QStringLiteral("s%1").arg(station);
            options.archivePath = dir.filePath(QStringLiteral("s%1.sqlite").arg(station));
            forwarders.push_back(std::make_unique<historian::Forwarder>(
                options, [](const QString& text) { qWarning("%s", qPrintable(text)); },
                nullptr));
            forwarders.back()->start();
        }
    }
    // The fixed seed repeats the same noise in every run, so the runs with and without the
    // historian archive the same sequence of values.
    std::mt19937 random(5);
    std::normal_distribution<double> noise(0.0, 0.3);
    // Taken after the archives are open and the forwarders started, so their setup on this thread
    // is not charged to the ticking.
    const double cpuBefore = processCpuSeconds();
    const auto started = std::chrono::steady_clock::now();
    const auto end = started + std::chrono::seconds(g_loadSeconds);
    auto next = started;
    qint64 tickNumber = 0;
    // Each deadline is the previous one plus a tick, not the current time plus a tick. A late
    // round therefore does not shift the rest: sleep_until returns at once until the loop has
    // caught up. At 100 ms, 600 s make 6,000 rounds and 300,000 station ticks.
    while (next < end) {
        std::this_thread::sleep_until(next);
        // The real clock, not the planned time, because the lag is later computed as commit time
        // minus this value. It is read once per round, so all stations share it.
        const qint64 timeMs = QDateTime::currentMSecsSinceEpoch();
        for (int station = 0; station < kLoadStations; ++station) {
            for (int item = 0; item < kLoadItems; ++item)
                ticks[station][std::size_t(item)].second = {
                    timeMs, SampleKind::Value,
                    std::round((50.0 + 20.0 * std::sin(double(tickNumber) / (300.0 + item)) +
                                noise(random)) *
                               100.0) /
                        100.0};
            archives[std::size_t(station)]->append(timeMs, ticks[station]);
        }
        run.appended += kLoadStations;
        ++tickNumber;
        next += std::chrono::milliseconds(kTickMs);
    }
    // Read before the archives are closed and counted, so that work is not in the figure.
    run.cpuSeconds = processCpuSeconds() - cpuBefore;
    run.wallSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    // Closed before the readers below open the files, so that the count covers what the files
    // finally hold.
    for (auto& archive : archives)
        archive->close();
    for (int station = 0; station < kLoadStations; ++station) {
        recording::ArchiveReader reader(dir.filePath(QStringLiteral("s%1.sqlite").arg(station)));
        // Every tick carries all items of its station, so the samples of the first item alone give
        // the number of ticks. With no range there is nothing to count and the station adds 0.
        const auto range = reader.timeRange(ticks[station][0].first);
        if (range)
            run.archived +=
                qint64(reader.readSamples(ticks[station][0].first, range->first, range->second)
                           .size());
    }
    if (!withHistorian)
        return run;
    // What the archives hold reaches the server; then it is counted there.
    historian::PgConnection watch;
    watch.open(conninfo, QStringLiteral("bench"));
    // Waits up to 600 x 200 ms, two minutes plus the queries, and then counts whatever has
    // arrived. The test is "at least" because doubled rows can push the count past the archives'.
    for (int wait = 0; wait < 600; ++wait) {
        if (watch.exec("SELECT count(*) FROM ticks").integer(0, 0) >= run.archived)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    // The forwarders go before the counting, so that the counts and the lag query see the same
    // rows.
    forwarders.clear();
    // A tick is identified by its run and time together, since stations share the same times. Rows
    // beyond the distinct pairs are doubled ticks.
    const historian::PgResult counted =
        watch.exec("SELECT count(*), count(DISTINCT (run, time)) FROM ticks");
    run.onServer = counted.integer(0, 0);
    // Where ticks are missing, if any: each station's first and last tick on both sides.
    for (int station = 0; station < kLoadStations && counted.integer(0, 1) < run.archived;
         ++station) {
        const auto range = recording::ArchiveReader(
                               dir.filePath(QStringLiteral("s%1.sqlite").arg(station)))
                               .timeRange(ticks[station][0].first);
        const historian::PgResult ends = watch.exec(
            "SELECT (extract(epoch FROM min(time)) * 1000)::bigint,"
            " (extract(epoch FROM max(time)) * 1000)::bigint, count(*) FROM ticks AS t"
            " JOIN runs AS r ON r.run = t.run WHERE r.station = $1",
            {QByteArray("s") + QByteArray::number(station)});
        qWarning("station s%d: archive %lld..%lld, server %lld..%lld (%lld ticks)", station,
                 range ? range->first : 0, range ? range->second : 0, ends.integer(0, 0),
                 ends.integer(0, 1), ends.integer(0, 2));
    }
    run.distinctOnServer = counted.integer(0, 1);
    // xmin is the transaction that wrote the row, so its commit time minus the tick's time is the
    // lag. The three fractions ask for the median, the 99th percentile and, with 1, the maximum.
    const historian::PgResult lag = watch.exec(
        "SELECT percentile_disc(ARRAY[0.5, 0.99, 1]) WITHIN GROUP (ORDER BY extract(epoch FROM"
        " pg_xact_commit_timestamp(xmin) - time))::text FROM ticks");
    // The array comes as text such as {0.4,1.2,3.5}; without its braces it splits at the commas.
    // value() gives an empty string for a missing entry, which reads as 0.
    const QStringList figures = lag.text(0, 0).remove(u'{').remove(u'}').split(u',');
    run.lagP50 = figures.value(0).toDouble();
    run.lagP99 = figures.value(1).toDouble();
    run.lagMax = figures.value(2).toDouble();
    return run;
}

// Takes a copy because it sorts. An even count gives the mean of the middle two: 1, 2, 4 and 10
// give 3.
double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

void BM_WriteLoad50Stations(benchmark::State& state)
{
    QString error;
    test::PgCluster* cluster = loadCluster(&error);
    if (!cluster) {
        state.SkipWithError(qPrintable(error));
        return;
    }
    std::vector<double> cpuOff;
    std::vector<double> cpuOn;
    std::vector<double> lagP99;
    qint64 lost = 0;
    qint64 doubled = 0;
    for (auto _ : state) {
        for (int pair = 0; pair < g_loadPairs; ++pair) {
            // The two kinds of run take turns, so a slow change in the machine's other load falls
            // on both rather than on one.
            const LoadRun off = runLoad(false, {});
            // CPU seconds per second of wall time is the share of one core: 30 s over 600 s is
            // 0.05, shown as 5 %.
            cpuOff.push_back(off.cpuSeconds / off.wallSeconds);
            // A new database for every run, because runLoad counts all rows of the ticks table.
            const QString conninfo = cluster->conninfo(cluster->createDatabase(&error));
            const LoadRun on = runLoad(true, conninfo);
            cpuOn.push_back(on.cpuSeconds / on.wallSeconds);
            lagP99.push_back(on.lagP99);
            // With 300,000 ticks archived, 300,004 rows on the server and 299,990 of them
            // distinct, 10 are lost and 14 doubled. Comparing the archives with the plain row
            // count would let doubled ticks hide lost ones.
            lost += on.archived - on.distinctOnServer;
            doubled += on.onServer - on.distinctOnServer;
            double load[3] = {};
            getloadavg(load, 3);
            qWarning("pair %d of %d runs of %d s: archive only %.1f %% of a core (%lld ticks "
                     "appended, %lld archived); with the historian %.1f %% (%lld appended, %lld "
                     "archived, %lld on the server, %lld distinct; lag p50 %.2f s, p99 %.2f s, "
                     "max %.2f s); load average %.2f",
                     pair + 1, g_loadPairs, g_loadSeconds, 100 * off.cpuSeconds / off.wallSeconds,
                     off.appended, off.archived, 100 * on.cpuSeconds / on.wallSeconds, on.appended,
                     on.archived, on.onServer, on.distinctOnServer, on.lagP50, on.lagP99,
                     on.lagMax, load[0]);
        }
    }
    // Medians keep a single disturbed run from moving the result, while lost and doubled ticks are
    // summed over all pairs so that none is averaged away.
    state.counters["cpu_off_pct"] = 100 * median(cpuOff);
    state.counters["cpu_on_pct"] = 100 * median(cpuOn);
    state.counters["cpu_on_to_off"] = median(cpuOn) / median(cpuOff);
    state.counters["lag_p99_s"] = median(lagP99);
    state.counters["lost"] = double(lost);
    state.counters["doubled"] = double(doubled);
    qWarning("50 stations, medians of %d alternating pairs: CPU %.1f %% of a core with the "
             "historian, %.1f %% archiving only, %.3f times; lag p99 %.2f s; %lld ticks lost, "
             "%lld doubled",
             g_loadPairs, 100 * median(cpuOn), 100 * median(cpuOff), median(cpuOn) / median(cpuOff),
             median(lagP99), lost, doubled);
}
// One iteration, since the function repeats its runs itself. Real time is reported because the
// main thread mostly sleeps between rounds.
BENCHMARK(BM_WriteLoad50Stations)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Our own options, taken out before the benchmark library reads the rest.
    int kept = 1;
    // Arguments that are kept move down over those taken out; kept never passes i, so no unread
    // argument is overwritten. With --load_seconds=60 before a library option, that option ends up
    // in argv[1] and argc becomes 2. A value that is no number reads as 0 and is raised to 1.
    for (int i = 1; i < argc; ++i) {
        const QByteArray arg(argv[i]);
        if (arg.startsWith("--load_seconds="))
            g_loadSeconds = std::max(1, arg.mid(15).toInt());
        else if (arg.startsWith("--load_pairs="))
            g_loadPairs = std::max(1, arg.mid(13).toInt());
        else
            argv[kept++] = argv[i];
    }
    argc = kept;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
