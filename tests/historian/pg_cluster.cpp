/*
 * Runs a private PostgreSQL server for the tests by calling its command-line programs, each a
 * child process that is waited for. `init` makes the folders and the data, `start` and `stop`
 * drive `pg_ctl`, and SQL goes through `psql`; `init` must have succeeded before `start`. As root,
 * the server's programs run as postgres and the folders are handed to that user, while `psql` runs
 * as the test's own user. `shared` keeps one cluster for the whole program, and a googletest
 * environment takes it down at the end.
 */
#include "tests/historian/pg_cluster.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

namespace orvant::test {

namespace {

bool isRoot()
{
    return ::geteuid() == 0;
}

// Asks pg_config first, then tries Debian's folder. A folder counts if it holds initdb, as
// pg_config can be installed without the server. An empty result is reported later, by `init`.
QString serverBinDir()
{
    QProcess config;
    config.start(QStringLiteral("pg_config"), {QStringLiteral("--bindir")});
    if (config.waitForFinished(10000) && config.exitCode() == 0) {
        const QString dir = QString::fromLocal8Bit(config.readAllStandardOutput()).trimmed();
        if (QFile::exists(dir + QStringLiteral("/initdb")))
            return dir;
    }
    const QString debian = QStringLiteral("/usr/lib/postgresql/15/bin");
    return QFile::exists(debian + QStringLiteral("/initdb")) ? debian : QString();
}

// Each cluster of the run its own port: the socket file's name carries it.
int nextPort()
{
    static int offset = 0;
    // For process 45678 the first cluster gets 20000 + 5678 = 25678 and the next, such as a
    // standby, 25685. The process number keeps test programs running side by side apart in most
    // cases.
    return 20000 + int(::getpid() % 20000) + 7 * offset++;
}

// Does nothing unless root, since otherwise the server runs as the user who made the folder. It
// changes this one path, not what lies below it.
void giveToServerUser(const QString& path)
{
    if (!isRoot())
        return;
    if (const passwd* user = ::getpwnam("postgres"))
        (void)::chown(QFile::encodeName(path).constData(), user->pw_uid, user->pw_gid);
}

// Stops the shared cluster when the test program ends.
class ClusterEnvironment : public ::testing::Environment
{
public:
    // The destructor stops the server here, while the program is still whole, not during static
    // destruction. Without a cluster the reset does nothing.
    void TearDown() override { s_cluster.reset(); }
    static std::unique_ptr<PgCluster> s_cluster;
    static QString s_error;
};
std::unique_ptr<PgCluster> ClusterEnvironment::s_cluster;
QString ClusterEnvironment::s_error;
// Registered during static initialisation, so before the tests run; googletest then owns the
// object. The variable exists for that side effect alone.
[[maybe_unused]] ::testing::Environment* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new ClusterEnvironment);

} // namespace

PgCluster* PgCluster::shared(QString* error)
{
    // A failed attempt is remembered through its text: later callers get the same reason and null
    // at once, rather than each waiting for another failing initdb.
    if (!ClusterEnvironment::s_cluster && ClusterEnvironment::s_error.isEmpty()) {
        auto cluster = std::make_unique<PgCluster>();
        // If `start` fails after `init`, the local pointer still owns the cluster and its
        // temporary folder goes with it.
        if (cluster->init(&ClusterEnvironment::s_error) &&
            cluster->start(&ClusterEnvironment::s_error))
            ClusterEnvironment::s_cluster = std::move(cluster);
    }
    *error = ClusterEnvironment::s_error;
    return ClusterEnvironment::s_cluster.get();
}

PgCluster::PgCluster() : m_binDir(serverBinDir()), m_port(nextPort()) {}

PgCluster::~PgCluster()
{
    // The data is thrown away, so no orderly shutdown is needed. This must come before the members
    // are destroyed, as `m_root` deletes the folder the server works in.
    if (m_running)
        stop(QStringLiteral("immediate"));
}

QString PgCluster::binary(const QString& name) const
{
    return m_binDir + u'/' + name;
}

bool PgCluster::runAsServerUser(const QString& program, const QStringList& args,
                                QString* output, int timeoutMs) const
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    // A child inherits the current directory, which postgres may have no right to enter; the
    // cluster's own folder is open to it.
    process.setWorkingDirectory(m_root ? m_root->path() : QDir::tempPath());
    if (isRoot())
        process.start(QStringLiteral("runuser"),
                      QStringList{QStringLiteral("-u"), QStringLiteral("postgres"),
                                  QStringLiteral("--"), program} +
                          args);
    else
        process.start(program, args);
    const bool finished = process.waitForFinished(timeoutMs);
    if (output)
        *output = QString::fromLocal8Bit(process.readAll());
    // A timeout counts as failure even if the program would have succeeded. What it printed until
    // then is already in `output`; the second wait reaps the killed process.
    if (!finished) {
        process.kill();
        process.waitForFinished();
    }
    return finished && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

bool PgCluster::init(QString* error)
{
    if (m_binDir.isEmpty()) {
        *error = QStringLiteral("PostgreSQL's server is not installed (Debian: postgresql-15; "
                                "pg_config --bindir has no initdb)");
        return false;
    }
    m_root = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/orvant-pg-XXXXXX"));
    if (!m_root->isValid()) {
        *error = QStringLiteral("no temporary folder");
        return false;
    }
    // QTemporaryDir gives access to its owner alone. Mode 0755 lets another user pass through to
    // the socket folder.
    QFile::setPermissions(m_root->path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                              QFile::ExeGroup | QFile::ExeOther |
                                              QFile::ReadGroup | QFile::ReadOther);
    m_data = m_root->filePath(QStringLiteral("data"));
    m_socket = m_root->filePath(QStringLiteral("socket"));
    m_log = m_root->filePath(QStringLiteral("server.log"));
    QDir().mkpath(m_socket);
    // The server user must own the root folder because initdb creates `data` in it and `pg_ctl`
    // creates the log. `data` is not made here, so it belongs to that user from the start.
    giveToServerUser(m_root->path());
    giveToServerUser(m_socket);
    QString output;
    if (!runAsServerUser(binary(QStringLiteral("initdb")),
                         {QStringLiteral("--no-sync"), QStringLiteral("-U"),
                          QStringLiteral("postgres"), QStringLiteral("-A"), QStringLiteral("trust"),
                          QStringLiteral("-E"), QStringLiteral("UTF8"), QStringLiteral("-D"), m_data},
                         &output)) {
        *error = QStringLiteral("initdb failed: %1").arg(output);
        return false;
    }
    // Replication for the standby case, over the private socket.
    QFile hba(m_data + QStringLiteral("/pg_hba.conf"));
    // Appended between initdb and the first `start`, because the server reads this file when it
    // starts.
    if (hba.open(QIODevice::Append))
        hba.write("local replication all trust\n");
    return true;
}

bool PgCluster::start(QString* error)
{
    // fsync off: the machine does not crash under the tests, only the server does, and what
    // it wrote is then still in the system's cache. synchronous_commit stays on: a commit
    // the server confirmed must survive its crash, as the station counts on.
    const QString options = QStringLiteral("-k %1 -p %2 -c listen_addresses='' -c fsync=off")
                                .arg(m_socket)
                                .arg(m_port);
    QString output;
    // `-w` returns once the server is ready, so callers can connect straight away. `-l` sends the
    // server's output to the log, which is why a failure quotes the log as well as pg_ctl's own
    // words.
    if (!runAsServerUser(binary(QStringLiteral("pg_ctl")),
                         {QStringLiteral("-w"), QStringLiteral("-D"), m_data, QStringLiteral("-l"),
                          m_log, QStringLiteral("-o"), options, QStringLiteral("start")},
                         &output)) {
        QFile log(m_log);
        log.open(QIODevice::ReadOnly);
        *error = QStringLiteral("pg_ctl start failed: %1 %2")
                     .arg(output, QString::fromLocal8Bit(log.read(4000)));
        return false;
    }
    m_running = true;
    return true;
}

bool PgCluster::stop(const QString& mode)
{
    if (!m_running)
        return true;
    const bool stopped = runAsServerUser(
        binary(QStringLiteral("pg_ctl")),
        {QStringLiteral("-w"), QStringLiteral("-D"), m_data, QStringLiteral("-m"), mode,
         QStringLiteral("stop")},
        nullptr);
    // After a failed stop the cluster still counts as running, so the destructor tries again.
    m_running = !stopped;
    return stopped;
}

QString PgCluster::conninfo(const QString& database, const QString& user) const
{
    // libpq takes a host that begins with a slash as a socket folder; the port then selects the
    // socket file in it.
    return QStringLiteral("host=%1 port=%2 user=%3 dbname=%4")
        .arg(m_socket)
        .arg(m_port)
        .arg(user, database);
}

bool PgCluster::psql(const QString& database, const QString& sql, QString* output,
                     const QString& user) const
{
    QProcess process;
    process.setProcessChannelMode(QProcess::SeparateChannels);
    // `-X` skips the user's psqlrc, and `-q -A -t` leave bare values: a row of two columns reads
    // `1.25|t`. Several statements in `sql` share one session, so a SET holds for the query after
    // it.
    process.start(binary(QStringLiteral("psql")),
                  {QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-A"),
                   QStringLiteral("-t"), QStringLiteral("-v"), QStringLiteral("ON_ERROR_STOP=1"),
                   QStringLiteral("-d"), conninfo(database, user), QStringLiteral("-c"), sql});
    const bool finished = process.waitForFinished(60000);
    const QString out = QString::fromUtf8(process.readAllStandardOutput()).trimmed();
    const QString err = QString::fromUtf8(process.readAllStandardError()).trimmed();
    const bool ok = finished && process.exitCode() == 0;
    // The channels are kept apart so that notices on stderr never mix with a result; a failure
    // hands back stderr instead.
    if (output)
        *output = ok ? out : err;
    return ok;
}

QString PgCluster::createDatabase(QString* error)
{
    // Counts up even when creation fails, so a name is not tried twice in one cluster: case1,
    // case2 and so on.
    const QString name = QStringLiteral("case%1").arg(++m_databases);
    QString output;
    if (!psql(QStringLiteral("postgres"), QStringLiteral("CREATE DATABASE %1").arg(name), &output)) {
        *error = output;
        return {};
    }
    return name;
}

std::unique_ptr<PgCluster> PgCluster::makeStandby(QString* error)
{
    // The constructor draws the standby's own port. `init` is not called, as pg_basebackup wants a
    // missing or empty data folder and fills it itself.
    auto standby = std::make_unique<PgCluster>();
    standby->m_root =
        std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/orvant-pg-XXXXXX"));
    QFile::setPermissions(standby->m_root->path(),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                              QFile::ExeGroup | QFile::ExeOther | QFile::ReadGroup |
                              QFile::ReadOther);
    standby->m_data = standby->m_root->filePath(QStringLiteral("data"));
    standby->m_socket = standby->m_root->filePath(QStringLiteral("socket"));
    standby->m_log = standby->m_root->filePath(QStringLiteral("server.log"));
    QDir().mkpath(standby->m_socket);
    giveToServerUser(standby->m_root->path());
    giveToServerUser(standby->m_socket);
    QString output;
    // This cluster must be running. `-R` writes the standby signal and the connection back to this
    // socket, `-c fast` avoids waiting for a spread-out checkpoint, and `-X stream` fetches the
    // WAL written during the copy.
    if (!standby->runAsServerUser(binary(QStringLiteral("pg_basebackup")),
                                  {QStringLiteral("-h"), m_socket, QStringLiteral("-p"),
                                   QString::number(m_port), QStringLiteral("-U"),
                                   QStringLiteral("postgres"), QStringLiteral("-D"),
                                   standby->m_data, QStringLiteral("-R"),
                                   QStringLiteral("--no-sync"), QStringLiteral("-c"),
                                   QStringLiteral("fast"), QStringLiteral("-X"),
                                   QStringLiteral("stream")},
                                  &output)) {
        *error = QStringLiteral("pg_basebackup failed: %1").arg(output);
        return nullptr;
    }
    // `start` passes socket folder and port on the command line, which overrides whatever the
    // copied configuration says. On failure it has filled `*error`, and the standby's folder is
    // removed with the object.
    if (!standby->start(error))
        return nullptr;
    return standby;
}

} // namespace orvant::test
