/*
 * Sends the ticks and alarm events of a local SQLite archive to a PostgreSQL historian from one
 * background thread. loop() opens the link with connectOnce(), then runs round() for ticks and
 * sendEvents() for events, without a pause while either reports more and through
 * waitForNextRound() otherwise. Progress is kept in the archive file itself, per historian: time
 * spans for ticks, the last row number for events. It moves forward after the server took the
 * data, so a lost link leads to sending again rather than to a hole. The link, statements, marks
 * and run map belong to that thread; callers reach the state through m_mutex.
 */
#include "historian/forwarder.h"

#include "core/retry_delay.h"
#include "core/string_ids.h"
#include "core/string_table.h"
#include "historian/historian_schema.h"
#include "recording/archive_schema.h"
#include "recording/sqlite_connection.h"

#include <QDateTime>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QSysInfo>
#include <QUuid>
#include <algorithm>
#include <cmath>
#include <limits>

namespace orvant::historian {

namespace {

using recording::SqliteConnection;
using recording::SqliteStatement;
namespace local = recording::schema;

// Shortest time from the start of one round to the next once nothing is left to send; a backlog
// runs on without this pause.
constexpr int kLiveRoundMs = 1000;
// After that time the archive is looked at this often, so a new tick goes out soon after its
// commit.
constexpr int kLocalLookMs = 100;
// With nothing new in the archive, a round still runs this often (the link's state).
constexpr int kQuietRoundMs = 5000;
// Live rounds save their marks no more often than this, which spares the archive a write each
// second; a crash costs sending these ticks again.
constexpr auto kMarkWriteEvery = std::chrono::seconds(15);
// How long a statement waits for another connection's lock on the archive before it fails.
constexpr int kLocalBusyMs = 5000;
constexpr qint64 kClockToleranceMs = 2000;
constexpr qint64 kDayMs = 86400000;
// Unsent ticks this close to the local archive's retention limit are said to be at risk.
constexpr qint64 kRetentionMarginMs = 3600000;
constexpr auto kRetentionEvery = std::chrono::hours(1);

// Added beside the archive's own tables, the way its block table was: an older program
// reads and writes the file as before.
constexpr const char* kCreateMarks =
    "CREATE TABLE IF NOT EXISTS historian_spool(name TEXT PRIMARY KEY, value TEXT NOT NULL)"
    " WITHOUT ROWID;"
    "CREATE TABLE IF NOT EXISTS historian_sent(target TEXT NOT NULL, first_ms INTEGER NOT NULL,"
    " last_ms INTEGER NOT NULL, PRIMARY KEY(target, first_ms)) WITHOUT ROWID;"
    "CREATE TABLE IF NOT EXISTS historian_events_sent(target TEXT PRIMARY KEY,"
    " last_id INTEGER NOT NULL, last_ms INTEGER NOT NULL) WITHOUT ROWID;";

// The archive's event columns as historian_events() takes them; t_ms comes first.
struct EventColumn
{
    // Serves both as the column in alarm_events and as the key in the JSON sent to the server.
    const char* name;
    enum Type
    {
        Integer,
        Number,
        Text,
    } type;
};
// The position matters: entry i is read from result column i + 1, as rowid is column 0.
// sendEvents() takes column 1 as the event's time for its mark, so t_ms has to stay first.
constexpr EventColumn kEventColumns[] = {
    {"t_ms", EventColumn::Integer},       {"server", EventColumn::Text},
    {"topic", EventColumn::Text},         {"item", EventColumn::Text},
    {"kind", EventColumn::Text},          {"alarm_id", EventColumn::Integer},
    {"limit_value", EventColumn::Number}, {"value", EventColumn::Number},
    {"worst_value", EventColumn::Number}, {"worst_t_ms", EventColumn::Integer},
    {"low", EventColumn::Number},         {"high", EventColumn::Number},
    {"deadband", EventColumn::Number},    {"delay_s", EventColumn::Number},
};

// A server that refused events (a right missing) is asked again this much later, so that
// ticks keep flowing meanwhile; a historian without events is looked at again as often.
constexpr auto kEventsRetryAfter = std::chrono::seconds(30);

// Text for one element of a PostgreSQL float array. 17 significant digits bring the same double
// back on the server, so 0.1 goes as 0.10000000000000001.
QByteArray numberText(double value)
{
    if (std::isinf(value))
        return value > 0 ? QByteArray("Infinity") : QByteArray("-Infinity");
    return QByteArray::number(value, 'g', 17);
}

// Whole units, rounded down: 59999 ms gives "59 s", 3599000 ms gives "59 min" and 7500000 ms gives
// "2 h 5 min". A negative lag counts as 0 s.
QString behindText(qint64 ms)
{
    const qint64 seconds = std::max<qint64>(ms, 0) / 1000;
    if (seconds < 60)
        return QStringLiteral("%1 s").arg(seconds);
    if (seconds < 3600)
        return QStringLiteral("%1 min").arg(seconds / 60);
    return QStringLiteral("%1 h %2 min").arg(seconds / 3600).arg(seconds % 3600 / 60);
}

} // namespace

QString StateText(const ForwarderState& state)
{
    switch (state.link) {
    case ForwarderState::Link::Connecting:
    case ForwarderState::Link::Offline:
        return ResText(text::kHistorianOffline);
    case ForwarderState::Link::Behind:
        return ResText(text::kHistorianBehind).arg(behindText(state.behindMs));
    case ForwarderState::Link::Live:
        return ResText(text::kHistorianLive);
    }
    return {};
}

QString DefaultStationName()
{
    return QSysInfo::machineHostName();
}

// Prepared once when the archive is opened and used again each round. They have to be destroyed
// before the connection they were prepared on.
struct Forwarder::LocalStatements
{
    SqliteStatement newestKey;
    SqliteStatement oldestKey;
    SqliteStatement countKeys; // ?1..?2
    SqliteStatement readTicks; // ?1..?2, in order, a batch at most
    SqliteStatement slotsOf;   // of run ?1
    // Changes when another connection commits to the file, not when this one does.
    SqliteStatement dataVersion;
};

// Runs a statement for its first column. The fallback stands for no row, a failed step and NULL
// alike; max() and min() over an empty table give one row holding NULL. The reset ends the read
// and leaves the statement ready for its next use.
qint64 Forwarder::answer(SqliteStatement& statement, qint64 fallback)
{
    const qint64 value =
        statement.step() == SQLITE_ROW && !statement.isNull(0) ? statement.integer(0) : fallback;
    statement.reset();
    return value;
}

Forwarder::Forwarder(ForwarderOptions options, MessageHandler onMessage, StateHandler onState)
    : m_options(std::move(options)), m_onMessage(std::move(onMessage)),
      m_onState(std::move(onState))
{
    // The name goes to the server with each run and each batch of events, so it has to be settled
    // before the thread starts.
    if (m_options.station.isEmpty())
        m_options.station = DefaultStationName();
}

// The thread works on the members, so it has to end before they are destroyed.
Forwarder::~Forwarder()
{
    stop();
}

// Does nothing while a thread is there. After stop() the joined thread is no longer joinable, so
// the forwarder can be started again.
void Forwarder::start()
{
    if (m_thread.joinable())
        return;
    m_stop = false;
    m_thread = std::thread([this] { loop(); });
}

// Returns once the loop has ended and the marks had their last chance to be written. It must not
// be called from a handler: handlers run on the forwarder's thread, which cannot join itself.
void Forwarder::stop()
{
    {
        // Set under the mutex so that it cannot fall between the check and the wait in sleepFor(),
        // where the notification would be missed.
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

ForwarderState Forwarder::state() const
{
    std::lock_guard lock(m_mutex);
    return m_state;
}

// Keeps and reports a state only when it would read differently, so the handler is not called for
// each small change of the lag.
void Forwarder::setState(ForwarderState state)
{
    {
        std::lock_guard lock(m_mutex);
        // While behind, seconds count below one minute and minutes above it: 5000 to 6000 ms is
        // reported, 61000 to 119000 ms is not. In the second case m_state keeps the old lag too.
        if (m_state.link == state.link && m_state.behindMs / 60000 == state.behindMs / 60000 &&
            (state.link != ForwarderState::Link::Behind || state.behindMs >= 60000 ||
             m_state.behindMs / 1000 == state.behindMs / 1000))
            return;
        m_state = state;
    }
    // Called after the lock is released, so the handler may call state() without a deadlock.
    if (m_onState)
        m_onState(state);
}

void Forwarder::say(const QString& text)
{
    if (m_onMessage)
        m_onMessage(text);
}

// False means that a stop was asked for. The flag is checked before waiting as well, so a stop
// that came earlier ends the sleep at once.
bool Forwarder::sleepFor(int ms)
{
    std::unique_lock lock(m_mutex);
    return !m_wake.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_stop.load(); });
}

void Forwarder::loop()
{
    int retrySeconds = kFirstRetrySeconds;
    while (!m_stop) {
        if (!m_pg.isOpen()) {
            if (!connectOnce()) {
                setState({ForwarderState::Link::Offline, 0});
                if (!sleepFor(retrySeconds * 1000))
                    break;
                retrySeconds = nextRetrySeconds(retrySeconds);
                continue;
            }
            retrySeconds = kFirstRetrySeconds;
            m_saidOffline = false;
        }
        // Needs the open link, so it runs here and not on a timer of its own. The next turn is set
        // an hour ahead whatever the calls achieved.
        if (std::chrono::steady_clock::now() >= m_nextRetention) {
            DropExpiredDays(m_pg);
            if (m_eventsShared)
                DropExpiredEvents(m_pg);
            m_nextRetention = std::chrono::steady_clock::now() + kRetentionEvery;
        }
        bool failed = false;
        const auto roundStarted = std::chrono::steady_clock::now();
        bool more = round(&failed);
        // sendEvents() stands on the left of the || so that it runs even when ticks remain;
        // otherwise a long backlog would hold up the events.
        if (!failed)
            more = sendEvents(&failed) || more;
        if (failed) {
            // Only a lost link is reported here, as send() has already told of a refusal. The
            // error text is taken before the link is closed.
            if (!m_pg.isOpen() && !m_saidOffline) {
                say(ResText(text::kHistorianUnreachable).arg(m_pg.errorText()));
                m_saidOffline = true;
            }
            setState({ForwarderState::Link::Offline, 0});
            // Also closes a link that still works after a refused write, so the next turn goes
            // through connectOnce() and asks for the runs anew.
            m_pg.close();
            if (!sleepFor(retrySeconds * 1000))
                break;
            retrySeconds = nextRetrySeconds(retrySeconds);
            continue;
        }
        if (!more && !waitForNextRound(roundStarted))
            break;
    }
    m_pg.close();
    closeLocal();
}

// Waits for the next round, counted from the start of the last one: no look before 1 s, then one
// about every 100 ms, and a round after 5 s in any case. Returns false when stopped.
bool Forwarder::waitForNextRound(std::chrono::steady_clock::time_point lastRound)
{
    const auto earliest = lastRound + std::chrono::milliseconds(kLiveRoundMs);
    const auto latest = lastRound + std::chrono::milliseconds(kQuietRoundMs);
    for (;;) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= latest)
            return !m_stop;
        // Without an open archive there is nothing to look at, so the round itself runs each
        // second and tries to open it.
        if (now >= earliest && (!m_local || localChanged()))
            return !m_stop;
        const auto wait =
            std::max(earliest - now,
                     std::chrono::steady_clock::duration(std::chrono::milliseconds(kLocalLookMs)));
        // The cast cuts off fractions of a millisecond; the added 1 keeps a rest of 0.4 ms from
        // becoming a sleep of 0 and the loop from spinning.
        if (!sleepFor(int(std::chrono::duration_cast<std::chrono::milliseconds>(
                              std::min(wait, latest - now))
                              .count()) +
                      1))
            return false;
    }
}

// True when another connection has committed since the last call. The marks written here do not
// count, so they cause no round of their own. A commit made during a round is still seen
// afterwards, because the version is stored only here.
bool Forwarder::localChanged()
{
    // A failed query gives a version that differs from the stored one and so counts as a change.
    const qint64 version = answer(m_statements->dataVersion, m_dataVersion + 1);
    const bool changed = version != m_dataVersion;
    m_dataVersion = version;
    return changed;
}

// Opens the link and brings it to where round() can work: schema checked or created, historian
// identified, runs forgotten. False leads to another try after the back-off; problems that would
// repeat with each try are said once.
bool Forwarder::connectOnce()
{
    if (!m_pg.open(m_options.conninfo, QStringLiteral("orvant ") + m_options.station, &m_stop,
                   m_options.timeouts)) {
        if (!m_saidOffline && !m_stop) {
            say(ResText(text::kHistorianUnreachable).arg(m_pg.errorText()));
            m_saidOffline = true;
        }
        return false;
    }
    SchemaCheck check = CheckSchema(m_pg);
    if (check.state == SchemaState::Missing || check.state == SchemaState::Older) {
        const SchemaState met = check.state;
        if (const QString problem = CreateSchema(m_pg, m_options.keepDays); !problem.isEmpty()) {
            // Without any schema there is nowhere to write, so this ends the attempt. An older
            // schema still takes ticks, so a failed upgrade does not.
            if (met == SchemaState::Missing) {
                if (!m_saidSchema)
                    say(ResText(text::kHistorianNoSchema).arg(problem));
                m_saidSchema = true;
                m_pg.close();
                return false;
            }
            if (!m_pg.isOpen())
                return false; // the link went meanwhile: tried again with the back-off
            // Not this station's to upgrade: the ticks go on as before, the events wait.
            if (!m_saidEventsNotShared)
                say(ResText(text::kHistorianEventsNotShared)
                        .arg(check.version)
                        .arg(kSchemaVersion)
                        .arg(problem));
            m_saidEventsNotShared = true;
        }
        // Checked again also after a failed upgrade, so what follows rests on what the server
        // holds now.
        check = CheckSchema(m_pg);
    }
    if (check.state != SchemaState::Ready && check.state != SchemaState::Older) {
        if (!m_saidSchema)
            say(check.state == SchemaState::Newer
                    ? NewerSchemaText(check.version)
                    : ResText(text::kHistorianUnreachable).arg(check.errorText));
        m_saidSchema = true;
        m_pg.close();
        return false;
    }
    m_eventsShared = HasEvents(check);
    m_saidSchema = false;
    // Marks are kept under the historian's own id, not its address, so another database behind the
    // same conninfo does not inherit them.
    const PgResult id = m_pg.exec("SELECT id FROM historian_version LIMIT 1");
    if (!id.ok() || id.rows() != 1) {
        m_pg.close();
        return false;
    }
    // Another historian than before. The marks in memory are written first, while m_target still
    // names the old one; afterwards they would be stored under the wrong id. Then all that tells
    // what was sent is forgotten, and marks() loads the new target's spans.
    if (m_target != id.text(0, 0)) {
        writeMarks();
        m_recentSent.clear();
        m_newestSent.reset();
        m_marks.reset();
    }
    m_target = id.text(0, 0);
    m_runs.clear(); // a server met again may have been rebuilt
    compareClocks();
    return true;
}

// Only reports a clock that is off; ticks keep the times they have in the archive.
void Forwarder::compareClocks()
{
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    const PgResult now = m_pg.exec("SELECT (extract(epoch FROM clock_timestamp()) * 1000)::bigint");
    const qint64 after = QDateTime::currentMSecsSinceEpoch();
    if (!now.ok() || m_saidClock)
        return;
    // The server's time is held against the middle of the query, to take out the time on the way.
    // With 1000 before, 1200 after and 4100 from the server it is 4100 - 1100 = 3000 ms off,
    // reported as 3.0.
    const qint64 offMs = now.integer(0, 0) - (before + after) / 2;
    if (std::abs(offMs) > kClockToleranceMs) {
        m_saidClock = true;
        say(ResText(text::kHistorianClockOff)
                .arg(QString::number(double(std::abs(offMs)) / 1000.0, 'f', 1)));
    }
}

// Opens the archive once and keeps it. Any failure leaves the members as they were, so the next
// round simply tries again.
bool Forwarder::openLocal()
{
    if (m_local)
        return true;
    // The archive is never created here; until it exists there is nothing to send.
    if (!QFileInfo::exists(m_options.archivePath))
        return false;
    auto connection = std::make_unique<SqliteConnection>();
    if (connection->open(m_options.archivePath, SQLITE_OPEN_READWRITE) != SQLITE_OK)
        return false;
    sqlite3_busy_timeout(connection->get(), kLocalBusyMs);
    if (connection->exec(kCreateMarks) != SQLITE_OK)
        return false;
    // Only the first insert takes effect, so the file keeps one id across restarts. The id goes to
    // the server with the local run number, which by itself is only a number within this file.
    SqliteStatement add = connection->prepare(
        QStringLiteral("INSERT OR IGNORE INTO historian_spool VALUES('id', ?1)"));
    add.bind(1, QUuid::createUuid().toString(QUuid::WithoutBraces));
    if (add.run() != SQLITE_DONE)
        return false;
    SqliteStatement read =
        connection->prepare(QStringLiteral("SELECT value FROM historian_spool WHERE name = 'id'"));
    if (read.step() != SQLITE_ROW)
        return false;
    m_spool = read.text(0);
    QString columns;
    // Selects v0, v1 and so on after key and run, so slot s is found in result column 2 + s, where
    // readTicks() looks for it.
    for (int slot = 0; slot < local::kSlotsPerRun; ++slot)
        columns += QStringLiteral(", v%1").arg(slot);
    auto statements = std::make_unique<LocalStatements>();
    statements->newestKey = connection->prepare(QStringLiteral("SELECT max(key) FROM ticks"));
    statements->oldestKey = connection->prepare(QStringLiteral("SELECT min(key) FROM ticks"));
    statements->countKeys = connection->prepare(
        QStringLiteral("SELECT count(*) FROM ticks WHERE key BETWEEN ?1 AND ?2"));
    statements->readTicks = connection->prepare(
        QStringLiteral("SELECT key, run%1 FROM ticks WHERE key BETWEEN ?1 AND ?2 ORDER BY key "
                       "LIMIT %2")
            .arg(columns)
            .arg(kBatchTicks));
    statements->slotsOf =
        connection->prepare(QStringLiteral("SELECT slots FROM runs WHERE run = ?1"));
    statements->dataVersion = connection->prepare(QStringLiteral("PRAGMA data_version"));
    for (const SqliteStatement* statement :
         {&statements->newestKey, &statements->oldestKey, &statements->countKeys,
          &statements->readTicks, &statements->slotsOf, &statements->dataVersion}) {
        // A statement that cannot be prepared, for want of a table for instance, leaves the
        // archive unopened.
        if (!statement->isValid())
            return false;
    }
    // Both are set together and only when complete: code that finds m_local set uses m_statements
    // without a check.
    m_local = std::move(connection);
    m_statements = std::move(statements);
    return true;
}

void Forwarder::closeLocal()
{
    // Has to come first, as writing needs the connection and the marks that are let go below.
    if (m_local)
        writeMarks();
    m_marks.reset();
    m_statements.reset(); // before the connection they belong to
    m_local.reset();
}

// Needs an open archive. The order by first_ms matters: round() finds the first gap by walking the
// spans once.
std::vector<Forwarder::Span> Forwarder::loadMarks()
{
    std::vector<Span> marks;
    SqliteStatement read = m_local->prepare(QStringLiteral(
        "SELECT first_ms, last_ms FROM historian_sent WHERE target = ?1 ORDER BY first_ms"));
    read.bind(1, m_target);
    while (read.step() == SQLITE_ROW)
        marks.push_back({read.integer(0), read.integer(1)});
    return marks;
}

// Loaded on first use for the current target. The reference holds until m_marks is set again.
const std::vector<Forwarder::Span>& Forwarder::marks()
{
    if (!m_marks)
        m_marks = loadMarks();
    return *m_marks;
}

namespace {

// `span` merged into `marks` with those it touches; the result in order.
std::vector<Forwarder::Span> merged(const std::vector<Forwarder::Span>& marks, Forwarder::Span span)
{
    std::vector<Forwarder::Span> kept;
    for (const Forwarder::Span& mark : marks) {
        // The + 1 joins spans that merely adjoin: {0, 999} and {1000, 1999} become {0, 1999},
        // while {0, 998} stays apart. Marks kept earlier need no second look after the span has
        // grown, as the marks do not touch each other.
        if (mark.toMs + 1 < span.fromMs || mark.fromMs > span.toMs + 1) {
            kept.push_back(mark);
            continue;
        }
        span.fromMs = std::min(span.fromMs, mark.fromMs);
        span.toMs = std::max(span.toMs, mark.toMs);
    }
    kept.push_back(span);
    std::sort(kept.begin(), kept.end(), [](const Forwarder::Span& a, const Forwarder::Span& b) {
        return a.fromMs < b.fromMs;
    });
    return kept;
}

} // namespace

// Records a span as sent, in memory at once and in the file when `now` is set or the last write is
// long enough ago. A span that ends before it starts is ignored.
void Forwarder::addMark(Span span, bool now)
{
    if (span.toMs < span.fromMs)
        return;
    m_marks = merged(marks(), span);
    m_marksDirty = true;
    if (now || std::chrono::steady_clock::now() - m_marksWritten >= kMarkWriteEvery)
        writeMarks();
}

// Writes the marks in one transaction, merged with what the file holds (marks another
// forwarder of the same file wrote meanwhile stay).
void Forwarder::writeMarks()
{
    if (!m_marksDirty || !m_marks || !m_local)
        return;
    // Takes the write lock before the marks are read, so no other writer can change them between
    // loadMarks() and the rewrite.
    if (m_local->exec("BEGIN IMMEDIATE") != SQLITE_OK)
        return; // tried again with the next mark; unwritten marks are sent again at worst
    std::vector<Span> all = loadMarks();
    for (const Span& mark : *m_marks)
        all = merged(all, mark);
    // Spans older than the oldest tick the file holds tell nothing any more.
    const qint64 oldestKey = m_local->queryInteger(QStringLiteral("SELECT min(key) FROM ticks"),
                                                   std::numeric_limits<qint64>::max());
    // If the file holds no ticks, the limit becomes the lowest value and no span is dropped.
    const qint64 oldestMs = oldestKey == std::numeric_limits<qint64>::max()
                                ? std::numeric_limits<qint64>::min()
                                : local::timeOfKey(oldestKey);
    SqliteStatement clear =
        m_local->prepare(QStringLiteral("DELETE FROM historian_sent WHERE target = ?1"));
    SqliteStatement add =
        m_local->prepare(QStringLiteral("INSERT INTO historian_sent VALUES(?1, ?2, ?3)"));
    bool ok = clear.bind(1, m_target).run() == SQLITE_DONE;
    std::vector<Span> kept;
    for (const Span& mark : all) {
        // A span that reaches past the oldest tick is kept whole. After a failed step the rest is
        // passed over and the transaction rolled back.
        if (!ok || mark.toMs < oldestMs)
            continue;
        kept.push_back(mark);
        ok = add.reset().bind(1, m_target).bind(2, mark.fromMs).bind(3, mark.toMs).run() ==
             SQLITE_DONE;
    }
    // The second `ok` keeps a successful ROLLBACK from passing for success.
    ok = m_local->exec(ok ? "COMMIT" : "ROLLBACK") == SQLITE_OK && ok;
    // Memory takes over the merged list, spans of other forwarders included. After a failure the
    // marks stay dirty, so a later call tries again.
    if (ok) {
        m_marks = std::move(kept);
        m_marksDirty = false;
        m_marksWritten = std::chrono::steady_clock::now();
    }
}

// Reads ticks from `fromKey` to `toKey`, both included, and writes the values of each as a
// PostgreSQL array such as {1.5,NaN,NULL}: a value, an outage, and neither of the two. `full`
// tells that the batch limit was reached and more may follow.
std::vector<Forwarder::LocalTick> Forwarder::readTicks(qint64 fromKey, qint64 toKey,
                                                       bool skipRecent, bool* full)
{
    std::vector<LocalTick> ticks;
    *full = false;
    SqliteStatement& read = m_statements->readTicks;
    SqliteStatement& slotsOf = m_statements->slotsOf;
    read.reset().bind(1, fromKey).bind(2, toKey);
    // Many ticks share a run, so its slot count is looked up once per call.
    QHash<qint64, int> slotCounts;
    int rowsRead = 0;
    while (read.step() == SQLITE_ROW) {
        // Counted before ticks are skipped, because the limit applies to rows read and not to
        // ticks returned.
        ++rowsRead;
        const qint64 key = read.integer(0);
        if (skipRecent && m_recentSent.contains(key))
            continue;
        LocalTick tick{key, read.integer(1), {}};
        auto count = slotCounts.find(tick.run);
        if (count == slotCounts.end()) {
            // A run without a row counts as 0 slots. The clamp keeps the loop below within the
            // columns that were selected.
            const int slotCount = int(answer(slotsOf.reset().bind(1, tick.run), 0));
            count = slotCounts.insert(tick.run, std::clamp(slotCount, 0, local::kSlotsPerRun));
        }
        if (*count == 0)
            continue; // a run pruned meanwhile
        tick.values = "{";
        for (int slot = 0; slot < *count; ++slot) {
            if (slot > 0)
                tick.values += ',';
            const recording::Sample sample = local::readSample(read, 2 + slot, 0);
            if (sample.kind == recording::SampleKind::Value)
                tick.values += numberText(sample.value);
            else
                tick.values += sample.kind == recording::SampleKind::Outage ? "NaN" : "NULL";
        }
        tick.values += '}';
        ticks.push_back(std::move(tick));
    }
    // Ends the read, so the statement does not hold its view of the file while the batch goes over
    // the network.
    read.reset();
    *full = rowsRead >= kBatchTicks;
    return ticks;
}

// Translates a run number of this file into the server's, asking once per connection and then
// answering from m_runs. No value means that the server did not answer as expected, and the whole
// batch fails.
std::optional<qint64> Forwarder::serverRun(qint64 localRun)
{
    if (const auto found = m_runs.constFind(localRun); found != m_runs.constEnd())
        return *found;
    // In slot order, so that the nth series sent describes the nth value of each tick of the run.
    SqliteStatement read = m_local->prepare(
        QStringLiteral("SELECT server, topic, item FROM series WHERE run = ?1 ORDER BY slot"));
    read.bind(1, localRun);
    QStringList servers;
    QStringList topics;
    QStringList items;
    while (read.step() == SQLITE_ROW) {
        servers << read.text(0);
        topics << read.text(1);
        items << read.text(2);
    }
    const PgResult run =
        m_pg.exec("SELECT historian_run($1, $2, $3, $4::text[], $5::text[], $6::text[])",
                  {pgText(m_options.station), pgText(m_spool), QByteArray::number(localRun),
                   PgTextArray(servers), PgTextArray(topics), PgTextArray(items)});
    if (!run.ok() || run.rows() != 1)
        return std::nullopt;
    m_runs.insert(localRun, run.integer(0, 0));
    return run.integer(0, 0);
}

// Sends the ticks as three arrays of equal length, where the elements at one position make one
// tick. It is a single statement, so the batch is taken or refused as a whole.
bool Forwarder::send(const std::vector<LocalTick>& ticks)
{
    QByteArray times = "{";
    QByteArray runs = "{";
    QByteArray values = "{";
    for (std::size_t i = 0; i < ticks.size(); ++i) {
        const std::optional<qint64> run = serverRun(ticks[i].run);
        if (!run)
            return false;
        if (i > 0) {
            times += ',';
            runs += ',';
            values += ',';
        }
        times += QByteArray::number(local::timeOfKey(ticks[i].key));
        runs += QByteArray::number(*run);
        // Quoted because the values hold braces and commas of their own: {"{1,NaN}","{2,3}"}. They
        // consist of numbers and fixed words, so nothing in them needs escaping.
        values += '"' + ticks[i].values + '"';
    }
    times += '}';
    runs += '}';
    values += '}';
    const PgResult written = m_pg.exec(
        "SELECT historian_write($1::bigint[], $2::bigint[], $3::text[])", {times, runs, values});
    // A lost link is left to loop() to report.
    if (!written.ok() && m_pg.isOpen() && !m_saidOffline) {
        // The server is there but refused (disk full, a right taken away): said once.
        say(ResText(text::kHistorianRefused).arg(written.errorText()));
        m_saidOffline = true;
    }
    return written.ok();
}

// The archive's events after the last one marked as sent, in the order of their rows (the
// order they were committed in), up to a batch at a time.
bool Forwarder::sendEvents(bool* failed)
{
    *failed = false;
    // Still within the pause after a refusal or after a historian without events; ticks are not
    // held up by it.
    if (std::chrono::steady_clock::now() < m_eventsRetryAt)
        return false;
    if (!m_eventsShared) {
        // Looked at again now and then: an administrator may upgrade the historian while
        // this station runs.
        m_eventsRetryAt = std::chrono::steady_clock::now() + kEventsRetryAfter;
        m_eventsShared = HasEvents(CheckSchema(m_pg));
        if (!m_eventsShared)
            return false;
    }
    if (!openLocal())
        return false;
    // 0 stands for nothing sent yet, and the query below then starts with the first row.
    qint64 lastId = 0;
    qint64 lastMs = 0;
    {
        SqliteStatement mark = m_local->prepare(
            QStringLiteral("SELECT last_id, last_ms FROM historian_events_sent WHERE target = ?1"));
        mark.bind(1, m_target);
        if (mark.step() == SQLITE_ROW) {
            lastId = mark.integer(0);
            lastMs = mark.integer(1);
        }
    }
    // Row numbers are taken again once the newest rows are gone (the local retention emptied
    // the table): then all that is left goes again, and the server drops what it has.
    if (lastId > 0) {
        SqliteStatement check = m_local->prepare(
            QStringLiteral("SELECT (SELECT t_ms FROM alarm_events WHERE rowid = ?1),"
                           " (SELECT max(rowid) FROM alarm_events)"));
        if (!check.isValid())
            return false; // a file from before the alarm events
        check.bind(1, lastId);
        // Say row 120 was the last sent. If the highest row is now 5, or row 120 has another time,
        // the numbers were given out anew and all is sent again. If row 120 is merely gone and the
        // highest is 150, sending goes on after 120.
        if (check.step() == SQLITE_ROW && ((!check.isNull(0) && check.integer(0) != lastMs) ||
                                           check.isNull(1) || check.integer(1) < lastId))
            lastId = 0;
    }
    QStringList names;
    for (const EventColumn& column : kEventColumns)
        names << QLatin1String(column.name);
    SqliteStatement read = m_local->prepare(
        QStringLiteral(
            "SELECT rowid, %1 FROM alarm_events WHERE rowid > ?1 ORDER BY rowid LIMIT %2")
            .arg(names.join(QStringLiteral(", ")))
            .arg(kBatchEvents));
    if (!read.isValid())
        return false; // a file from before the alarm events
    read.bind(1, lastId);
    QJsonArray events;
    qint64 newestId = lastId;
    qint64 newestMs = lastMs;
    while (read.step() == SQLITE_ROW) {
        newestId = read.integer(0);
        newestMs = read.integer(1);
        QJsonObject event{{QLatin1String("id"), newestId}};
        for (int i = 0; i < int(std::size(kEventColumns)); ++i) {
            const int column = i + 1;
            if (read.isNull(column))
                continue; // absent is NULL on the server
            const QLatin1String name(kEventColumns[i].name);
            switch (kEventColumns[i].type) {
            case EventColumn::Integer:
                event.insert(name, read.integer(column));
                break;
            case EventColumn::Number:
                // JSON knows neither infinity nor NaN, so such a number is left out and arrives as
                // NULL.
                if (const double number = sqlite3_column_double(read.get(), column);
                    std::isfinite(number))
                    event.insert(name, number);
                break;
            case EventColumn::Text:
                event.insert(name, read.text(column));
                break;
            }
        }
        events.append(event);
    }
    if (events.isEmpty())
        return false;
    // The whole batch is one jsonb parameter: the names inside it never become SQL text.
    const PgResult written = m_pg.exec("SELECT historian_events($1, $2, $3::jsonb)",
                                       {pgText(m_options.station), pgText(m_spool),
                                        QJsonDocument(events).toJson(QJsonDocument::Compact)});
    // Only a lost link fails the round. A refusal puts off the events alone, and is said once
    // until a batch is accepted again.
    if (!written.ok()) {
        if (!m_pg.isOpen()) {
            *failed = true;
            return false;
        }
        if (!m_saidEventsRefused)
            say(ResText(text::kHistorianEventsRefused).arg(written.errorText()));
        m_saidEventsRefused = true;
        m_eventsRetryAt = std::chrono::steady_clock::now() + kEventsRetryAfter;
        return false;
    }
    m_saidEventsRefused = false;
    // Marked only after the server took the batch. If this write fails, the same events go again
    // in the next round.
    SqliteStatement mark = m_local->prepare(
        QStringLiteral("INSERT OR REPLACE INTO historian_events_sent VALUES(?1, ?2, ?3)"));
    mark.bind(1, m_target).bind(2, newestId).bind(3, newestMs).run();
    // A full batch means that more may wait, so loop() goes on without a pause.
    return events.size() >= kBatchEvents;
}

// Sends what is new in the recent window, then at most one batch of the backlog. True means that a
// backlog batch was handled; loop() then comes straight back, so new ticks still go first between
// two batches.
bool Forwarder::round(bool* failed)
{
    *failed = false;
    // No archive, like an empty one below, means that nothing is waiting, which is shown as live.
    if (!openLocal()) {
        setState({ForwarderState::Link::Live, 0});
        return false;
    }
    constexpr qint64 kNone = std::numeric_limits<qint64>::min();
    const qint64 newestKey = answer(m_statements->newestKey, kNone);
    if (newestKey == kNone) {
        setState({ForwarderState::Link::Live, 0});
        return false;
    }
    const qint64 newestMs = local::timeOfKey(newestKey);
    const qint64 oldestMs = local::timeOfKey(answer(m_statements->oldestKey, newestKey));
    // Counted back from the newest tick and not from the clock, so the window holds ticks even
    // when recording stopped long ago.
    const qint64 windowFromMs = newestMs - kRecentWindowMs;

    // The newest minutes first: other stations see live values again within seconds. The
    // window is read again whole only when the file holds ticks in it that were not sent
    // (committed late, by another program of the same file); else just what is newer.
    bool full = false;
    qint64 readFrom = local::firstKey(windowFromMs);
    // The short way needs a last sent key inside the window and not beyond the newest one in the
    // file; otherwise the window is read whole.
    if (m_newestSent && *m_newestSent >= readFrom && *m_newestSent <= newestKey) {
        const qint64 sentInWindow =
            std::count_if(m_recentSent.cbegin(), m_recentSent.cend(),
                          [&](qint64 key) { return key >= readFrom && key <= *m_newestSent; });
        SqliteStatement& count = m_statements->countKeys;
        // With 300 keys sent and 300 rows in the file, reading starts after the newest sent key.
        // With 301 rows one came late: the window is read whole and the 300 are skipped. A failed
        // count gives -1, which equals no number of keys and so leads to the whole window.
        if (answer(count.reset().bind(1, readFrom).bind(2, *m_newestSent), -1) == sentInWindow)
            readFrom = *m_newestSent + 1;
    }
    std::vector<LocalTick> recent = readTicks(readFrom, local::lastKey(newestMs), true, &full);
    if (!recent.empty()) {
        if (!send(recent)) {
            *failed = true;
            return false;
        }
        // Remembered only after the server took them, so a failed batch is read again.
        for (const LocalTick& tick : recent) {
            m_recentSent.insert(tick.key);
            m_newestSent = std::max(m_newestSent.value_or(tick.key), tick.key);
        }
        // A full batch may have been cut among ticks of one millisecond. If its last tick is at
        // 5000, the mark ends at 4999 and that millisecond stays open.
        addMark({windowFromMs, full ? local::timeOfKey(recent.back().key) - 1 : newestMs}, false);
    }
    // Keys that fell out of the window are covered by the marks.
    for (auto key = m_recentSent.begin(); key != m_recentSent.end();) {
        // Keys are kept for one window length beyond the window itself before they are forgotten.
        if (*key < local::firstKey(windowFromMs - kRecentWindowMs))
            key = m_recentSent.erase(key);
        else
            ++key;
    }

    // Then the backlog, oldest first.
    std::optional<Span> gap;
    // The first time not yet known as sent, moved past each mark in turn. With the oldest tick at
    // 0, the window from 10000 and marks {0, 3999} and {7000, 8000}, it goes to 4000 and the gap
    // is {4000, 6999}.
    qint64 from = oldestMs;
    for (const Span& mark : marks()) {
        if (from >= windowFromMs)
            break;
        if (mark.fromMs > from) {
            gap = Span{from, std::min(mark.fromMs - 1, windowFromMs - 1)};
            break;
        }
        from = std::max(from, mark.toMs + 1);
    }
    // No hole between the marks, but the stretch from the last of them to the window is still
    // unsent.
    if (!gap && from < windowFromMs)
        gap = Span{from, windowFromMs - 1};
    if (!gap) {
        setState({ForwarderState::Link::Live, 0});
        return false;
    }
    // With archiveDays at 30 this speaks up once the gap starts 29 days and 23 hours ago or
    // earlier. Said once.
    if (!m_saidUnsentDeleted && gap->fromMs < QDateTime::currentMSecsSinceEpoch() -
                                                  qint64(m_options.archiveDays) * kDayMs +
                                                  kRetentionMarginMs) {
        m_saidUnsentDeleted = true;
        say(ResText(text::kHistorianUnsentDeleted)
                .arg(QLocale().toString(QDateTime::fromMSecsSinceEpoch(gap->fromMs),
                                        QLocale::ShortFormat)));
    }
    setState({ForwarderState::Link::Behind, newestMs - gap->fromMs});
    std::vector<LocalTick> backlog =
        readTicks(local::firstKey(gap->fromMs), local::lastKey(gap->toMs), false, &full);
    // A gap without ticks, such as a time when nothing was recorded, needs no sending; it is
    // marked all the same so that the search moves past it.
    if (!backlog.empty() && !send(backlog)) {
        *failed = true;
        return false;
    }
    // Written at once, so that a restart goes on after this batch.
    addMark({gap->fromMs, full ? local::timeOfKey(backlog.back().key) - 1 : gap->toMs}, true);
    return true;
}

} // namespace orvant::historian
