#pragma once

#include "historian/forwarder.h"
#include "historian/pg_connection.h"
#include "recording/archive.h"
#include "tests/historian/pg_cluster.h"

#include <QDateTime>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <mutex>

namespace orvant::test {

// A version-1 schema is today's without its alarm events.
inline constexpr const char* kDowngradeToVersion1 =
    "DROP VIEW events; DROP TABLE alarm_events; DROP FUNCTION historian_events(text, text, jsonb);"
    " DROP FUNCTION historian_expire_events(); UPDATE historian_version SET version = 1"
    " RETURNING version";

// Alarm events as the alarm book makes them: a change of limits, and an alarm's start, end
// or acknowledgement tied together by the id of its start.
inline recording::ArchivedEvent limitsEvent(const recording::SeriesKey& key, qint64 t,
                                            std::optional<double> low, std::optional<double> high)
{
    AlarmEvent e;
    e.timeMs = t;
    e.limits = {low, high, 0.5, 2.0};
    return {key, e};
}

inline recording::ArchivedEvent alarmEvent(const recording::SeriesKey& key, AlarmEventKind kind,
                                           qint64 t, qint64 startMs, double value)
{
    AlarmEvent e;
    e.kind = kind;
    e.timeMs = t;
    e.alarmId = startMs * AlarmBook::kMaxVariables;
    if (kind == AlarmEventKind::High || kind == AlarmEventKind::Low)
        e.limit = 70.0;
    if (kind != AlarmEventKind::Ack)
        e.value = value;
    if (kind == AlarmEventKind::End) {
        e.worstValue = value + 12.5;
        e.worstTimeMs = (startMs + t) / 2;
    }
    return {key, e};
}

// A database of its own in the run's cluster, archives in a temporary folder, and
// forwarders whose messages are kept.
class HistorianTest : public ::testing::Test
{
protected:
    static constexpr int kWaitMs = 60000;

    void SetUp() override
    {
        QString error;
        m_cluster = PgCluster::shared(&error);
        // A missing server is a failure with its reason, never a skip.
        ASSERT_NE(m_cluster, nullptr) << error.toStdString();
        ASSERT_TRUE(m_cluster->isRunning() || m_cluster->start(&error)) << error.toStdString();
        m_database = m_cluster->createDatabase(&error);
        ASSERT_FALSE(m_database.isEmpty()) << error.toStdString();
        ASSERT_TRUE(m_dir.isValid());
    }

    QString conninfo(const QString& user = QStringLiteral("postgres")) const
    {
        return m_cluster->conninfo(m_database, user);
    }
    QString archivePath(const QString& name = QStringLiteral("station.sqlite")) const
    {
        return m_dir.filePath(name);
    }

    // One query's first column of the first row, through psql as the superuser.
    QString query(const QString& sql) const
    {
        QString output;
        if (!m_cluster->psql(m_database, sql, &output))
            return QStringLiteral("error: ") + output;
        return output;
    }
    qint64 count(const QString& sql) const { return query(sql).toLongLong(); }

    bool waitForCount(const QString& sql, qint64 wanted, int timeoutMs = kWaitMs) const
    {
        return QTest::qWaitFor([&] { return count(sql) == wanted; }, timeoutMs);
    }

    std::unique_ptr<historian::Forwarder> startForwarder(const QString& archive,
                                                         const QString& station,
                                                         const QString& user = QStringLiteral("postgres"))
    {
        historian::ForwarderOptions options;
        options.conninfo = conninfo(user);
        options.station = station;
        options.archivePath = archive;
        options.timeouts.connectSeconds = 2;
        auto forwarder = std::make_unique<historian::Forwarder>(
            options,
            [this](const QString& text) {
                std::lock_guard lock(m_mutex);
                m_messages << text;
            },
            nullptr);
        forwarder->start();
        return forwarder;
    }

    QStringList messages()
    {
        std::lock_guard lock(m_mutex);
        return m_messages;
    }

    PgCluster* m_cluster = nullptr;
    QString m_database;
    QTemporaryDir m_dir;
    std::mutex m_mutex;
    QStringList m_messages;
};

} // namespace orvant::test
