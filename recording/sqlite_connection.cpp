/*
 * Wraps one SQLite handle, which is null whenever the connection is closed.
 */
#include "recording/sqlite_connection.h"

namespace orvant::recording {

int SqliteConnection::open(const QString& path, int flags)
{
    close();
    const int rc = sqlite3_open_v2(path.toUtf8().constData(), &m_db, flags, nullptr);
    if (rc != SQLITE_OK) {
        m_openError = QString::fromUtf8(sqlite3_errstr(rc));
        // A failed open usually still yields a handle that has to be released. The error text is
        // saved first because lastError() has no handle to ask afterwards.
        close();
        return rc;
    }
    sqlite3_extended_result_codes(m_db, 1);
    m_openError.clear();
    return SQLITE_OK;
}

void SqliteConnection::close()
{
    if (m_db)
        sqlite3_close_v2(m_db);
    m_db = nullptr;
}

int SqliteConnection::exec(const char* sql)
{
    return sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr);
}

SqliteStatement SqliteConnection::prepare(const QString& sql)
{
    sqlite3_stmt* statement = nullptr;
    const QByteArray bytes = sql.toUtf8();
    if (sqlite3_prepare_v3(m_db, bytes.constData(), int(bytes.size()), SQLITE_PREPARE_PERSISTENT,
                           &statement, nullptr) != SQLITE_OK) {
        sqlite3_finalize(statement);
        return {};
    }
    return SqliteStatement(statement);
}

qint64 SqliteConnection::queryInteger(const QString& sql, qint64 fallback)
{
    SqliteStatement statement = prepare(sql);
    // An aggregate such as MAX over an empty table gives a row holding NULL, which also means the
    // fallback.
    if (!statement.isValid() || statement.step() != SQLITE_ROW || statement.isNull(0))
        return fallback;
    return statement.integer(0);
}

QString SqliteConnection::lastError() const
{
    return m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : m_openError;
}

} // namespace orvant::recording
