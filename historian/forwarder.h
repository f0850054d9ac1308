#pragma once

#include "historian/pg_connection.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

namespace orvant::recording {
class SqliteConnection;
class SqliteStatement;
} // namespace orvant::recording

namespace orvant::historian {

struct ForwarderOptions
{
    QString conninfo;     // [Historian] Server or --historian
    QString station;      // empty: the host name
    int keepDays = 365;   // for a schema this station creates
    QString archivePath;  // the local archive it sends from
    int archiveDays = 30; // the local archive's retention, to warn before unsent ticks go
    PgTimeouts timeouts;
};

// What the status bar shows of the historian.
struct ForwarderState
{
    enum class Link
    {
        Connecting,
        Offline,
        Live,
        Behind,
    };
    Link link = Link::Connecting;
    qint64 behindMs = 0; // newest local tick minus the oldest not yet on the server
};

// "Historian: offline", "Historian: 12 min behind", "Historian: live".
QString StateText(const ForwarderState& state);

// The station's name when none is set: the host name.
QString DefaultStationName();

// Sends what the local archive holds to the historian, on a thread of its own. Each round
// (at most one a second while live) reads the archive's newest ticks not yet sent; after an
// outage the newest minutes go first, then the backlog, oldest first, as fast as the server
// takes it. The server's keys drop a tick it holds already, so a round that is cut off
// (a killed station, server or link) is simply sent again. A span is marked as sent in the
// local file (table historian_sent) only once the server has committed it. The archive's
// alarm events go the same way, each round after the ticks, marked in historian_events_sent
// (with a historian whose schema has events).
class Forwarder
{
public:
    // Both run on the forwarder's thread.
    using MessageHandler = std::function<void(const QString&)>;
    using StateHandler = std::function<void(const ForwarderState&)>;

    Forwarder(ForwarderOptions options, MessageHandler onMessage, StateHandler onState);
    // Stops the thread at once, whatever the network does.
    ~Forwarder();
    Forwarder(const Forwarder&) = delete;
    Forwarder& operator=(const Forwarder&) = delete;

    void start();
    void stop();
    ForwarderState state() const;

    // A span of tick times, both ends included.
    struct Span
    {
        qint64 fromMs;
        qint64 toMs;
    };

    // The ticks kept in memory as sent, so that a late commit of the local file is found.
    static constexpr qint64 kRecentWindowMs = 120000;
    // Ticks sent in one round at most.
    static constexpr int kBatchTicks = 20000;
    // Alarm events sent in one round at most.
    static constexpr int kBatchEvents = 1000;

private:
    struct LocalTick
    {
        qint64 key = 0;
        qint64 run = 0;
        QByteArray values; // the float8[] literal
    };

    void loop();
    bool connectOnce();
    bool openLocal();
    void closeLocal();
    // Whether more is waiting to be sent at once; *failed when the link or server failed.
    bool round(bool* failed);
    std::vector<LocalTick> readTicks(qint64 fromKey, qint64 toKey, bool skipRecent, bool* full);
    bool send(const std::vector<LocalTick>& ticks);
    std::optional<qint64> serverRun(qint64 localRun);
    std::vector<Span> loadMarks();
    // The marks as this thread knows them, read from the file the first time.
    const std::vector<Span>& marks();
    // Adds a span to the marks; written to the file at once when `now`, else at most every
    // kMarkWriteMs (a mark not yet written only means that span is sent again after a
    // restart, and the server drops it).
    void addMark(Span span, bool now);
    void writeMarks();
    // Whether the archive file changed since the last look (another connection committed).
    bool localChanged();
    // Sleeps until the next round may start: a second after the last began, and then once
    // the archive has committed new ticks (looked at every tenth of a second), so that a
    // round follows the archive's commit closely. False when stopped.
    bool waitForNextRound(std::chrono::steady_clock::time_point lastRound);
    // Whether more events are waiting; *failed when the link failed.
    bool sendEvents(bool* failed);
    void compareClocks();
    void setState(ForwarderState state);
    void say(const QString& text);
    bool sleepFor(int ms);

    ForwarderOptions m_options;
    MessageHandler m_onMessage;
    StateHandler m_onState;

    // What every round asks of the local file, prepared once per opening of it.
    struct LocalStatements;
    // A number the statement answers, the fallback for none; leaves it reset (so that it
    // holds no read of the file open).
    static qint64 answer(recording::SqliteStatement& statement, qint64 fallback);

    // The thread's own.
    PgConnection m_pg;
    std::unique_ptr<recording::SqliteConnection> m_local;
    std::unique_ptr<LocalStatements> m_statements;
    QString m_spool;                    // this archive file's id
    QString m_target;                   // the historian's id
    QHash<qint64, qint64> m_runs;       // local run -> the historian's
    QSet<qint64> m_recentSent;          // keys sent within the recent window
    std::optional<qint64> m_newestSent; // the newest key sent
    std::optional<std::vector<Span>> m_marks;
    bool m_marksDirty = false;
    std::chrono::steady_clock::time_point m_marksWritten;
    qint64 m_dataVersion = -1;
    bool m_saidOffline = false;
    bool m_saidClock = false;
    bool m_saidSchema = false;
    bool m_saidUnsentDeleted = false;
    bool m_eventsShared = false; // the historian's schema has events
    bool m_saidEventsNotShared = false;
    bool m_saidEventsRefused = false;
    std::chrono::steady_clock::time_point m_eventsRetryAt;
    std::chrono::steady_clock::time_point m_nextRetention;

    std::atomic<bool> m_stop{false};
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    ForwarderState m_state;
    std::thread m_thread;
};

} // namespace orvant::historian
