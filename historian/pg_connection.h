#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <vector>

struct pg_conn;
struct pg_result;

namespace orvant::historian {

// The result of one statement: rows of texts, or the server's or the link's error.
class PgResult
{
public:
    PgResult() = default;
    explicit PgResult(pg_result* result);
    ~PgResult();
    PgResult(PgResult&& other) noexcept;
    PgResult& operator=(PgResult&& other) noexcept;
    PgResult(const PgResult&) = delete;
    PgResult& operator=(const PgResult&) = delete;

    bool ok() const;
    int rows() const;
    bool isNull(int row, int column) const;
    QString text(int row, int column) const;
    qint64 integer(int row, int column, qint64 fallback = 0) const;
    double number(int row, int column) const;
    // A field as the server sent it: its binary form for a statement run with
    // PgFormat::Binary results. Empty for NULL.
    QByteArrayView raw(int row, int column) const;
    // The SQLSTATE of a server error ("42P01"), empty for a link failure.
    QByteArray state() const;
    QString errorText() const;

    static PgResult failed(const QString& text);

private:
    pg_result* m_result = nullptr;
    QString m_error;
};

// How a statement's results come: as texts, or in the types' binary forms (no printing
// and parsing of numbers on either side).
enum class PgFormat
{
    Text,
    Binary,
};

// How long one connection may wait for the network at each step.
struct PgTimeouts
{
    int connectSeconds = 5;        // libpq connect_timeout
    int statementMs = 15000;       // the server's statement_timeout, and the wait here
    int keepaliveIdleSeconds = 10; // TCP keep-alives: a cut link is found within ~30 s
};

// One libpq connection, used by one thread at a time. Every wait (connecting, each
// statement) watches a stop flag a tenth of a second at a time, so that the thread that owns
// it can be ended at once however the network behaves; a statement that outlives its time
// is cancelled and the connection closed.
class PgConnection
{
public:
    PgConnection();
    ~PgConnection();
    PgConnection(const PgConnection&) = delete;
    PgConnection& operator=(const PgConnection&) = delete;

    // `conninfo` is the user's connection string or URI (service=..., postgresql://...);
    // the time-outs and keep-alives are added unless it sets them itself. Passwords come
    // from libpq's own sources (~/.pgpass, PGPASSFILE, PGPASSWORD, service files).
    bool open(const QString& conninfo, const QString& applicationName,
              const std::atomic<bool>* stop = nullptr, const PgTimeouts& timeouts = {});
    void close();
    bool isOpen() const;
    // Why open() or the last statement failed; never holds a password (libpq's messages
    // name host, port and user only).
    QString errorText() const { return m_error; }

    // One statement with its values as parameters (never spliced into the text). A null
    // QByteArray is SQL NULL.
    PgResult exec(const char* sql, const std::vector<QByteArray>& params = {},
                  PgFormat results = PgFormat::Text);
    // The same, prepared on the server the first time this connection runs `sql` (a text
    // of the program's own, kept for the program's life), so that a statement run for every
    // frame is planned once.
    PgResult execPrepared(const char* sql, const std::vector<QByteArray>& params = {},
                          PgFormat results = PgFormat::Text);
    // Several statements in one text, without parameters (the schema's creation).
    PgResult execScript(const QByteArray& sql);

    // Whether the link itself failed (the connection is then closed).
    bool linkLost() const { return !isOpen(); }

private:
    bool waitFor(bool forWrite, std::chrono::steady_clock::time_point deadline);
    bool awaitResult(std::chrono::steady_clock::time_point deadline, PgResult* out);
    PgResult finishStatement();

    pg_conn* m_conn = nullptr;
    QHash<const char*, QByteArray> m_prepared; // statement text -> its name on the server
    const std::atomic<bool>* m_stop = nullptr;
    PgTimeouts m_timeouts;
    QString m_error;
};

// Names as one text[] parameter: quoted for the array's own syntax, never SQL.
QByteArray PgTextArray(const QStringList& names);

// A text parameter.
inline QByteArray pgText(const QString& text)
{
    QByteArray bytes = text.toUtf8();
    if (bytes.isNull())
        bytes = QByteArray("");
    return bytes;
}

} // namespace orvant::historian
