#pragma once

#include <QString>
#include <QStringList>
#include <ostream>
#include <sqlite3.h>

namespace orvant::test {

// Runs one query on an archive file through a connection of its own, as a user's script
// would: each row its columns joined by '|', NULL as "NULL". An error gives one row
// "error: ...". The file is created only when asked to.
inline QStringList queryArchive(const QString& path, const QString& sql, bool create = false)
{
    QStringList rows;
    sqlite3* db = nullptr;
    const int flags = SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0);
    if (sqlite3_open_v2(path.toUtf8().constData(), &db, flags, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return {QStringLiteral("error: cannot open")};
    }
    sqlite3_busy_timeout(db, 5000);
    sqlite3_stmt* statement = nullptr;
    int rc = sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &statement, nullptr);
    while (rc == SQLITE_OK || rc == SQLITE_ROW) {
        if ((rc = sqlite3_step(statement)) != SQLITE_ROW)
            break;
        QStringList columns;
        for (int i = 0; i < sqlite3_column_count(statement); ++i) {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, i));
            columns << (text ? QString::fromUtf8(text) : QStringLiteral("NULL"));
        }
        rows << columns.join(u'|');
    }
    if (rc != SQLITE_DONE)
        rows << QStringLiteral("error: ") + QString::fromUtf8(sqlite3_errmsg(db));
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return rows;
}

} // namespace orvant::test

// Failures show texts as texts.
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

inline void PrintTo(const QStringList& rows, std::ostream* os)
{
    *os << '\n' << rows.join(u'\n').toStdString() << '\n';
}
