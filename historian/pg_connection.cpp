/*
 * Runs statements over a libpq connection so that waiting on the server ends at a deadline or a
 * stop request. exec(), execPrepared() and execScript() send, finishStatement() sets the deadline,
 * and awaitResult() flushes and reads with the help of waitFor(), which polls the socket. A broken
 * link, a time-out or a stop closes the connection and leaves the reason in m_error, which later
 * calls report until open() is called again; a plain SQL error leaves the link open. PgResult owns
 * libpq's result and gives defaults for missing values.
 */
#include "historian/pg_connection.h"

#include <libpq-fe.h>
#include <poll.h>
#include <utility>

namespace orvant::historian {

namespace {

// The longest single poll, and so about the delay before a set stop flag is noticed.
constexpr int kSliceMs = 100;
// Beyond the server's own statement time-out: the link had that long to bring its answer.
constexpr int kAnswerGraceMs = 5000;

// libpq's messages run over several indented lines and end in a full stop or question
// mark; ours put them inside a sentence of one line.
QString trimmedMessage(const char* message)
{
    QString text = QString::fromUtf8(message ? message : "").simplified();
    while (text.endsWith(u'.') || text.endsWith(u'?') || text.endsWith(u'!'))
        text.chop(1);
    return text;
}

} // namespace

PgResult::PgResult(pg_result* result) : m_result(result) {}

PgResult::~PgResult()
{
    PQclear(m_result);
}

PgResult::PgResult(PgResult&& other) noexcept
    : m_result(std::exchange(other.m_result, nullptr)), m_error(std::move(other.m_error))
{
}

PgResult& PgResult::operator=(PgResult&& other) noexcept
{
    // The old result moves to the other object, whose destructor clears it.
    std::swap(m_result, other.m_result);
    std::swap(m_error, other.m_error);
    return *this;
}

PgResult PgResult::failed(const QString& text)
{
    PgResult result;
    result.m_error = text;
    return result;
}

bool PgResult::ok() const
{
    if (!m_result)
        return false;
    const ExecStatusType status = PQresultStatus(m_result);
    return status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
}

int PgResult::rows() const
{
    return ok() ? PQntuples(m_result) : 0;
}

bool PgResult::isNull(int row, int column) const
{
    // A failed result and a place beyond its rows or columns count as NULL too, so the readers
    // below need just this test.
    return !ok() || row >= PQntuples(m_result) || column >= PQnfields(m_result) ||
           PQgetisnull(m_result, row, column);
}

QString PgResult::text(int row, int column) const
{
    if (isNull(row, column))
        return {};
    return QString::fromUtf8(PQgetvalue(m_result, row, column), PQgetlength(m_result, row, column));
}

qint64 PgResult::integer(int row, int column, qint64 fallback) const
{
    if (isNull(row, column))
        return fallback;
    bool ok = false;
    // Parses text results; binary ones are for raw(). CheckSchema() relies on the fallback for the
    // NULL of an empty table.
    const qint64 value = QByteArray(PQgetvalue(m_result, row, column)).toLongLong(&ok);
    return ok ? value : fallback;
}

double PgResult::number(int row, int column) const
{
    if (isNull(row, column))
        return 0.0;
    return QByteArray(PQgetvalue(m_result, row, column)).toDouble();
}

QByteArrayView PgResult::raw(int row, int column) const
{
    if (isNull(row, column))
        return {};
    // Points into libpq's memory, so it is valid only while a PgResult still owns this result.
    return {PQgetvalue(m_result, row, column), PQgetlength(m_result, row, column)};
}

QByteArray PgResult::state() const
{
    if (!m_result)
        return {};
    return QByteArray(PQresultErrorField(m_result, PG_DIAG_SQLSTATE));
}

QString PgResult::errorText() const
{
    if (m_result && !ok())
        return trimmedMessage(PQresultErrorMessage(m_result));
    return m_error;
}

PgConnection::PgConnection() = default;

PgConnection::~PgConnection()
{
    close();
}

bool PgConnection::isOpen() const
{
    return m_conn != nullptr && PQstatus(m_conn) == CONNECTION_OK;
}

void PgConnection::close()
{
    PQfinish(m_conn);
    m_conn = nullptr;
    // Prepared statements end with the server's session. m_error stays, so that later calls can
    // say why the link is closed.
    m_prepared.clear();
}

bool PgConnection::waitFor(bool forWrite, std::chrono::steady_clock::time_point deadline)
{
    // Asked anew on each call, since libpq may change sockets while connecting, as when it tries a
    // further host.
    const int socket = PQsocket(m_conn);
    if (socket < 0)
        return false;
    for (;;) {
        if (m_stop && m_stop->load())
            return false;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        pollfd watched{socket, short(forWrite ? POLLOUT : POLLIN), 0};
        const int ready = ::poll(&watched, 1, int(std::min<qint64>(left.count(), kSliceMs)));
        // A socket error counts as ready too: the libpq call that follows meets it and has the
        // reason.
        if (ready > 0)
            return true;
        // An empty slice or a signal starts another round. With 250 ms left, the polls last up to
        // 100, 100 and 50 ms.
        if (ready < 0 && errno != EINTR)
            return false;
    }
}

bool PgConnection::open(const QString& conninfo, const QString& applicationName,
                        const std::atomic<bool>* stop, const PgTimeouts& timeouts)
{
    close();
    // Kept as a pointer and read in each later wait, so the flag must live as long as this
    // connection uses it.
    m_stop = stop;
    m_timeouts = timeouts;
    m_error.clear();
    const QByteArray connectTimeout = QByteArray::number(timeouts.connectSeconds);
    const QByteArray idle = QByteArray::number(timeouts.keepaliveIdleSeconds);
    const QByteArray name = applicationName.toUtf8();
    const QByteArray info = conninfo.toUtf8();
    // Ours first: what the user's string sets itself overrides them.
    const char* keys[] = {
        "connect_timeout",  "keepalives",       "keepalives_idle", "keepalives_interval",
        "keepalives_count", "application_name", "dbname",          nullptr};
    const char* values[] = {
        connectTimeout.constData(), "1",    idle.constData(), "5", "4", name.constData(),
        info.constData(),           nullptr};
    // The 1 makes libpq unfold a whole connection string given as dbname.
    m_conn = PQconnectStartParams(keys, values, 1);
    if (!m_conn) {
        m_error = QStringLiteral("out of memory");
        return false;
    }
    if (PQstatus(m_conn) == CONNECTION_BAD) {
        // Read before close(), as PQfinish() frees the text.
        m_error = trimmedMessage(PQerrorMessage(m_conn));
        close();
        return false;
    }
    // libpq counts connect_timeout per host tried; this bounds the whole of it.
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::seconds(2 * timeouts.connectSeconds + 1);
    // libpq's rule for the start: wait until the socket is writable before the first
    // PQconnectPoll().
    PostgresPollingStatusType polling = PGRES_POLLING_WRITING;
    while (polling != PGRES_POLLING_OK) {
        if (polling == PGRES_POLLING_FAILED) {
            m_error = trimmedMessage(PQerrorMessage(m_conn));
            close();
            return false;
        }
        if (!waitFor(polling == PGRES_POLLING_WRITING, deadline)) {
            m_error = m_stop && m_stop->load()
                          ? QStringLiteral("stopped")
                          : QStringLiteral("no answer within %1 s").arg(timeouts.connectSeconds);
            close();
            return false;
        }
        polling = PQconnectPoll(m_conn);
    }
    // From here a send may leave bytes waiting; awaitResult() flushes them under the deadline,
    // where libpq would block.
    if (PQsetnonblocking(m_conn, 1) != 0) {
        m_error = trimmedMessage(PQerrorMessage(m_conn));
        close();
        return false;
    }
    // SET takes no parameters, set_config() does; false keeps the value for the session, not just
    // for a transaction.
    const PgResult set = exec("SELECT set_config('statement_timeout', $1, false)",
                              {QByteArray::number(timeouts.statementMs)});
    return set.ok();
}

// Sends the statement's bytes, then takes its results as they arrive; the last result
// counts, or the first failure. False when the link failed or time ran out.
bool PgConnection::awaitResult(std::chrono::steady_clock::time_point deadline, PgResult* out)
{
    for (;;) {
        const int flushed = PQflush(m_conn);
        if (flushed < 0)
            return false;
        if (flushed == 0)
            break;
        if (!waitFor(true, deadline) || PQconsumeInput(m_conn) == 0)
            return false;
    }
    // Has no text yet, so the first result replaces it. Of a success followed by a failure, the
    // failure is kept.
    PgResult last;
    for (;;) {
        // PQgetResult() would block while libpq is busy, heeding neither deadline nor stop.
        while (PQisBusy(m_conn)) {
            if (!waitFor(false, deadline) || PQconsumeInput(m_conn) == 0)
                return false;
        }
        // Null ends the statement, and libpq accepts no new one until it has been read.
        pg_result* result = PQgetResult(m_conn);
        if (!result)
            break;
        PgResult next(result);
        // The first failure is the one that says why; what follows it adds nothing.
        if (last.ok() || last.errorText().isEmpty())
            last = std::move(next);
    }
    *out = std::move(last);
    // True says that the link answered, even if with an SQL error.
    return true;
}

PgResult PgConnection::finishStatement()
{
    // A statementMs of 30000 gives 35 s, which leaves the server time to report its own time-out
    // first.
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::milliseconds(m_timeouts.statementMs + kAnswerGraceMs);
    PgResult result;
    if (!awaitResult(deadline, &result)) {
        m_error = m_stop && m_stop->load() ? QStringLiteral("stopped")
                  : PQstatus(m_conn) == CONNECTION_BAD
                      ? trimmedMessage(PQerrorMessage(m_conn))
                      : QStringLiteral("no answer within %1 s")
                            .arg((m_timeouts.statementMs + kAnswerGraceMs) / 1000);
        // The link still owes an answer and could take no new statement.
        close();
        return PgResult::failed(m_error);
    }
    // The server can send an error and then end the session; the result is still handed on.
    if (PQstatus(m_conn) == CONNECTION_BAD) {
        m_error = trimmedMessage(PQerrorMessage(m_conn));
        close();
    } else if (!result.ok()) {
        m_error = result.errorText();
    }
    return result;
}

PgResult PgConnection::exec(const char* sql, const std::vector<QByteArray>& params,
                            PgFormat results)
{
    if (!isOpen())
        return PgResult::failed(m_error.isEmpty() ? QStringLiteral("not connected") : m_error);
    std::vector<const char*> values;
    std::vector<int> lengths;
    for (const QByteArray& param : params) {
        // A null QByteArray is sent as SQL NULL, an empty one as an empty string. The pointers
        // must last until the send call returns.
        values.push_back(param.isNull() ? nullptr : param.constData());
        lengths.push_back(int(param.size()));
    }
    // Takes a single statement, unlike execScript(); the server infers the parameter types.
    if (PQsendQueryParams(m_conn, sql, int(params.size()), nullptr, values.data(), lengths.data(),
                          nullptr, results == PgFormat::Binary ? 1 : 0) == 0) {
        m_error = trimmedMessage(PQerrorMessage(m_conn));
        close();
        return PgResult::failed(m_error);
    }
    return finishStatement();
}

PgResult PgConnection::execPrepared(const char* sql, const std::vector<QByteArray>& params,
                                    PgFormat results)
{
    if (!isOpen())
        return PgResult::failed(m_error.isEmpty() ? QStringLiteral("not connected") : m_error);
    auto name = m_prepared.constFind(sql);
    if (name == m_prepared.constEnd()) {
        // Entries are added but not removed until close() clears them all, so orvant_1, orvant_2
        // and so on stay unique within a session.
        const QByteArray given = "orvant_" + QByteArray::number(m_prepared.size() + 1);
        if (PQsendPrepare(m_conn, given.constData(), sql, int(params.size()), nullptr) == 0) {
            m_error = trimmedMessage(PQerrorMessage(m_conn));
            close();
            return PgResult::failed(m_error);
        }
        if (PgResult prepared = finishStatement(); !prepared.ok())
            return prepared;
        // Noted after success alone, so a failed preparation is tried again on the next call.
        name = m_prepared.insert(sql, given);
    }
    std::vector<const char*> values;
    std::vector<int> lengths;
    for (const QByteArray& param : params) {
        values.push_back(param.isNull() ? nullptr : param.constData());
        lengths.push_back(int(param.size()));
    }
    if (PQsendQueryPrepared(m_conn, name->constData(), int(params.size()), values.data(),
                            lengths.data(), nullptr, results == PgFormat::Binary ? 1 : 0) == 0) {
        m_error = trimmedMessage(PQerrorMessage(m_conn));
        close();
        return PgResult::failed(m_error);
    }
    return finishStatement();
}

PgResult PgConnection::execScript(const QByteArray& sql)
{
    if (!isOpen())
        return PgResult::failed(m_error);
    // The simple protocol allows many statements in one text, but no parameters.
    if (PQsendQuery(m_conn, sql.constData()) == 0) {
        m_error = trimmedMessage(PQerrorMessage(m_conn));
        close();
        return PgResult::failed(m_error);
    }
    return finishStatement();
}

QByteArray PgTextArray(const QStringList& names)
{
    // Quoting each element keeps commas, braces, an empty name and the word NULL as plain text. An
    // empty list gives {}.
    QByteArray text = "{";
    for (qsizetype i = 0; i < names.size(); ++i) {
        if (i > 0)
            text += ',';
        QByteArray name = names.at(i).toUtf8();
        // Backslashes go first, or the ones added before quotes would be doubled in turn.
        name.replace('\\', "\\\\").replace('"', "\\\"");
        text += '"' + name + '"';
    }
    return text + '}';
}

} // namespace orvant::historian
