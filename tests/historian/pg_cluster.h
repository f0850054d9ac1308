#pragma once

#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

namespace orvant::test {

// A PostgreSQL cluster of its own for the test run: Debian's server binaries, a data folder
// and a Unix socket folder in a temporary folder, a port of its own and no TCP at all, so
// that it never meets the system's cluster. As root the server runs as postgres (initdb
// refuses root). Authentication is `trust` on that private socket; roles are made by the
// tests.
class PgCluster
{
public:
    // The cluster of this test program, started on first use and stopped when the program
    // ends. Null, with the reason in *error, when it cannot be started.
    static PgCluster* shared(QString* error);

    PgCluster();
    ~PgCluster();

    bool init(QString* error);
    bool start(QString* error);
    // `mode`: fast or immediate (a crash, as a power cut).
    bool stop(const QString& mode = QStringLiteral("fast"));
    bool isRunning() const { return m_running; }

    // A new, empty database; its connection string for `user` (default the superuser).
    QString createDatabase(QString* error);
    QString conninfo(const QString& database, const QString& user = QStringLiteral("postgres")) const;
    // Runs SQL as the superuser in a database through psql; its output (unaligned, no
    // header), or none with the error.
    bool psql(const QString& database, const QString& sql, QString* output,
              const QString& user = QStringLiteral("postgres")) const;

    // A hot standby of this cluster made with pg_basebackup -R, started on a port of its own.
    std::unique_ptr<PgCluster> makeStandby(QString* error);

    QString socketFolder() const { return m_socket; }
    int port() const { return m_port; }
    QString binary(const QString& name) const;

private:
    bool runAsServerUser(const QString& program, const QStringList& args, QString* output,
                         int timeoutMs = 60000) const;

    std::unique_ptr<QTemporaryDir> m_root;
    QString m_data;
    QString m_socket;
    QString m_log;
    QString m_binDir;
    int m_port = 0;
    bool m_running = false;
    int m_databases = 0;
};

} // namespace orvant::test
