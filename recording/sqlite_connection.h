#pragma once

#include <QString>
#include <memory>
#include <sqlite3.h>
#include <utility>

namespace orvant::recording {

// A prepared statement; reset and rebound for every use.
class SqliteStatement
{
public:
    SqliteStatement() = default;
    explicit SqliteStatement(sqlite3_stmt* statement) : m_statement(statement) {}
    ~SqliteStatement() { sqlite3_finalize(m_statement); }
    SqliteStatement(SqliteStatement&& other) noexcept
        : m_statement(std::exchange(other.m_statement, nullptr))
    {
    }
    SqliteStatement& operator=(SqliteStatement&& other) noexcept
    {
        std::swap(m_statement, other.m_statement);
        return *this;
    }

    bool isValid() const { return m_statement != nullptr; }
    sqlite3_stmt* get() const { return m_statement; }

    SqliteStatement& reset()
    {
        sqlite3_reset(m_statement);
        sqlite3_clear_bindings(m_statement);
        return *this;
    }
    SqliteStatement& bind(int index, qint64 value)
    {
        sqlite3_bind_int64(m_statement, index, value);
        return *this;
    }
    SqliteStatement& bind(int index, const QString& text)
    {
        const QByteArray bytes = text.toUtf8();
        sqlite3_bind_text(m_statement, index, bytes.constData(), int(bytes.size()),
                          SQLITE_TRANSIENT);
        return *this;
    }
    // SQLITE_ROW, SQLITE_DONE or an error code.
    int step() { return sqlite3_step(m_statement); }
    // Steps to the end; SQLITE_DONE or the error.
    int run()
    {
        int rc = SQLITE_ROW;
        while (rc == SQLITE_ROW)
            rc = step();
        return rc;
    }

    qint64 integer(int column) const { return sqlite3_column_int64(m_statement, column); }
    bool isNull(int column) const
    {
        return sqlite3_column_type(m_statement, column) == SQLITE_NULL;
    }
    QString text(int column) const
    {
        const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(m_statement, column));
        return QString::fromUtf8(bytes, sqlite3_column_bytes(m_statement, column));
    }

private:
    sqlite3_stmt* m_statement = nullptr;
};

// One connection, used by one thread at a time.
class SqliteConnection
{
public:
    SqliteConnection() = default;
    ~SqliteConnection() { close(); }
    SqliteConnection(const SqliteConnection&) = delete;
    SqliteConnection& operator=(const SqliteConnection&) = delete;

    // SQLITE_OK or the error; the connection is closed again on an error.
    int open(const QString& path, int flags);
    void close();
    bool isOpen() const { return m_db != nullptr; }
    sqlite3* get() const { return m_db; }

    int exec(const char* sql);
    int exec(const QString& sql) { return exec(sql.toUtf8().constData()); }
    // An invalid statement when the text does not prepare; lastError() says why.
    SqliteStatement prepare(const QString& sql);
    // The single integer a query gives, or `fallback` when it gives none or fails.
    qint64 queryInteger(const QString& sql, qint64 fallback = 0);

    int lastCode() const { return m_db ? sqlite3_extended_errcode(m_db) : SQLITE_CANTOPEN; }
    QString lastError() const;

private:
    sqlite3* m_db = nullptr;
    QString m_openError;
};

} // namespace orvant::recording
