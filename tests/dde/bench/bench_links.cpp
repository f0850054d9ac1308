// Link latency and throughput between two processes on a private bus:
//   dbus-run-session -- build/bin/bench_links [--seconds N]
// Starts itself again as the server (--server). Figures on stdout:
//  - latency from a server's value change to the linked label's changed(), p50/p99,
//    beside a plain QtDBus signal between the same two processes in the same run;
//  - the change rate one linked label keeps up with for N seconds (default 10), with
//    the client's resident memory at start and end.
// A plain main rather than Google Benchmark: the figures are distributions of events
// timed across two processes, not repeated calls of one function.
#include "dde/objects/dde_server.h"
#include "dde/objects/link_hub.h"
#include "dde/widgets/linked_label.h"
#include "tests/support/bench_process.h"
#include "tools/common/stdin_lines.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

using namespace orvant;
using bench::residentKiB;
using bench::runUntil;
using bench::say;
using bench::waitForLine;

namespace {

// Both processes run this same program, so these names agree on the two sides without being passed
// along.
const QString kServer = QStringLiteral("Bench");
const QString kTopic = QStringLiteral("T");
const QString kItem = QStringLiteral("V");
const QString kRawPath = QStringLiteral("/bench");
const QString kRawInterface = QStringLiteral("org.orvant.bench");

qint64 nowNs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts); // one clock for both processes
    return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// --- server side -------------------------------------------------------------------

class BenchServer : public QObject
{
public:
    BenchServer()
    {
        // The item exists before start() registers the server, so a client that finds the server
        // also finds the item.
        m_server.addItem(kTopic, kItem, QStringLiteral("0"));
        connect(&m_input, &tools::StdinLines::lineRead, this, &BenchServer::command);
        // Ties the life of the server process to its input: once that finishes, the event loop
        // ends.
        connect(&m_input, &tools::StdinLines::finished, qApp, &QCoreApplication::quit);
    }
    bool start() { return m_server.registerServer(kServer); }

private:
    // Takes "client NAME", "latency SAMPLES" and "rate PER_SECOND SECONDS". The client line has to
    // come before a latency run, since the raw signals are addressed to that name. A missing word
    // reads as an empty string or 0.
    void command(const QString& line)
    {
        const QStringList words = line.split(QLatin1Char(' '));
        if (words.value(0) == QLatin1String("client"))
            m_client = words.value(1);
        else if (words.value(0) == QLatin1String("latency"))
            runLatency(words.value(1).toInt());
        else if (words.value(0) == QLatin1String("rate"))
            runRate(words.value(1).toInt(), words.value(2).toInt());
    }

    // Sends the stamp as text, as the link does with its values, so both paths carry the same kind
    // of payload.
    void sendRaw(qint64 stamp)
    {
        QDBusMessage signal = QDBusMessage::createTargetedSignal(m_client, kRawPath, kRawInterface,
                                                                 QStringLiteral("Raw"));
        signal << QString::number(stamp);
        QDBusConnection::sessionBus().send(signal);
    }

    // Sends one message per millisecond, by turns through the link and as a raw signal, so both
    // meet the same load on the machine. For 2000 samples that is 4000 ticks, about four seconds.
    void runLatency(int samples)
    {
        auto* timer = new QTimer(this);
        timer->setTimerType(Qt::PreciseTimer);
        // The lambda copies what it captures and cannot change the copies; the shared pointer lets
        // the count go on from tick to tick.
        auto tick = std::make_shared<int>(0);
        connect(timer, &QTimer::timeout, this, [=, this] {
            if (*tick >= 2 * samples) {
                // Deleted later because this code runs inside the timer's own signal.
                timer->deleteLater();
                say(QStringLiteral("latency done"));
                return;
            }
            if ((*tick)++ % 2 == 0)
                m_server.setValue(kTopic, kItem, QString::number(nowNs()));
            else
                sendRaw(nowNs());
        });
        timer->start(1);
    }

    // Works from elapsed time rather than a fixed batch per tick, so a late tick is made up for by
    // the next one.
    void runRate(int perSecond, int seconds)
    {
        auto* timer = new QTimer(this);
        timer->setTimerType(Qt::PreciseTimer);
        QElapsedTimer* clock = new QElapsedTimer;
        clock->start();
        auto sent = std::make_shared<qint64>(0);
        connect(timer, &QTimer::timeout, this, [=, this] {
            const qint64 elapsed = clock->elapsed();
            // At 20000 per second, 2 ms after the start 40 values are due; a tick delayed to 10 ms
            // brings the total due to 200. Capping the time at the run's length makes the final
            // total exact: 200000 for 10 s.
            const qint64 due = std::min<qint64>(elapsed, seconds * 1000LL) * perSecond / 1000;
            // Values count up from 1, so the last value equals the number sent. The client uses
            // this to recognise the end of a run.
            while (*sent < due)
                m_server.setValue(kTopic, kItem, QString::number(++*sent));
            // Checked after the loop, so the remaining values are handed over before the total is
            // reported.
            if (elapsed >= seconds * 1000LL) {
                timer->deleteLater();
                delete clock;
                say(QStringLiteral("sent %1").arg(*sent));
            }
        });
        timer->start(2);
    }

    dde::DdeServer m_server;
    tools::StdinLines m_input;
    QString m_client;
};

// --- client side -------------------------------------------------------------------

struct Percentiles
{
    // In microseconds, while the samples come in nanoseconds.
    double p50 = 0, p99 = 0, max = 0;
    size_t count = 0;
};

// Takes the samples by value because it sorts them. The rank is cut down to a whole index: with
// 2000 samples p99 is element 1979, from 0.99 * 1999 = 1979.01. No samples give all zeros.
Percentiles percentiles(std::vector<qint64> ns)
{
    Percentiles p;
    if (ns.empty())
        return p;
    std::sort(ns.begin(), ns.end());
    const auto at = [&](double q) { return ns[size_t(q * double(ns.size() - 1))] / 1000.0; };
    p.p50 = at(0.50);
    p.p99 = at(0.99);
    p.max = ns.back() / 1000.0;
    p.count = ns.size();
    return p;
}

// A class with a real slot, because the bus connection below names its receiver by a SLOT string.
// That needs the meta-object code included at the end of this file.
class RawReceiver : public QObject
{
    Q_OBJECT
public:
    std::vector<qint64> latencies;
public slots:
    void onRaw(const QString& stamp) { latencies.push_back(nowNs() - stamp.toLongLong()); }
};

// Collects both sets of samples in one run of the server. The label must already be linked, since
// its text is read as the time of sending.
void measureLatency(QProcess& server, dde::LinkedLabel& label, int samples)
{
    std::vector<qint64> linkNs;
    QMetaObject::Connection c = QObject::connect(&label, &dde::LinkedLabel::changed, [&] {
        linkNs.push_back(nowNs() - label.text().toLongLong());
    });
    RawReceiver raw;
    // The empty service name accepts the signal from any sender. The connection is made before the
    // command is written, so the first raw signals are not missed.
    QDBusConnection::sessionBus().connect(QString(), kRawPath, kRawInterface, QStringLiteral("Raw"),
                                          &raw, SLOT(onRaw(QString)));
    server.write(QStringLiteral("latency %1\n").arg(samples).toUtf8());
    QString line;
    waitForLine(server, QStringLiteral("latency done"), &line, 120000);
    // The "latency done" line comes through a pipe and the samples over the bus, so the line can
    // overtake the last of them. The event loop runs for another 200 ms to let those in.
    QEventLoop settle;
    QTimer::singleShot(200, &settle, &QEventLoop::quit);
    settle.exec();
    // The label outlives this function, but the lambda refers to the local vector; left connected,
    // it would write to a dead object in the rate runs.
    QObject::disconnect(c);
    const Percentiles link = percentiles(linkNs);
    const Percentiles plain = percentiles(raw.latencies);
    say(QStringLiteral("latency, value change to changed() (us): p50 %1  p99 %2  max %3  (n=%4)")
            .arg(link.p50, 0, 'f', 1)
            .arg(link.p99, 0, 'f', 1)
            .arg(link.max, 0, 'f', 1)
            .arg(link.count));
    say(QStringLiteral("latency, plain QtDBus signal (us):      p50 %1  p99 %2  max %3  (n=%4)")
            .arg(plain.p50, 0, 'f', 1)
            .arg(plain.p99, 0, 'f', 1)
            .arg(plain.max, 0, 'f', 1)
            .arg(plain.count));
    say(QStringLiteral("p99 ratio link/plain: %1 (goal <= 2)")
            .arg(link.p99 / plain.p99, 0, 'f', 2));
}

// True when the label kept up: every value arrived and the last one within a second.
bool measureRate(QProcess& server, dde::LinkedLabel& label, int perSecond, int seconds)
{
    qint64 received = 0;
    QMetaObject::Connection c =
        QObject::connect(&label, &dde::LinkedLabel::changed, [&] { ++received; });
    const long rssStart = residentKiB();
    QElapsedTimer clock;
    clock.start();
    server.write(QStringLiteral("rate %1 %2\n").arg(perSecond).arg(seconds).toUtf8());
    QString line;
    // Allows the sending time plus a minute, so a server that falls behind can still report its
    // total.
    waitForLine(server, QStringLiteral("sent "), &line, seconds * 1000 + 60000);
    // The number after the first blank, for example 200000 from "sent 200000".
    const qint64 sent = line.section(QLatin1Char(' '), 1).toLongLong();
    const qint64 sendEnd = clock.elapsed();
    // Waits up to 10 s for the label to show the final value, which equals the total sent.
    const bool drained = runUntil(
        &label, &dde::LinkedLabel::changed, [&] { return label.text().toLongLong() == sent; },
        10000);
    // Counted from the moment the client has read the total, not from the send itself.
    const qint64 lagMs = clock.elapsed() - sendEnd;
    const long rssEnd = residentKiB();
    QObject::disconnect(c);
    say(QStringLiteral("rate %1/s for %2 s: sent %3, received %4, last value %5 ms after the "
                       "last send; client RSS %6 KiB -> %7 KiB")
            .arg(perSecond)
            .arg(seconds)
            .arg(sent)
            .arg(received)
            .arg(drained ? QString::number(lagMs) : QStringLiteral("never"))
            .arg(rssStart)
            .arg(rssEnd));
    // Comparing the counts catches values skipped on the way, which the final text alone would not
    // show.
    return drained && received == sent && lagMs < 1000;
}

int runClient(const QString& self, int seconds)
{
    QProcess server;
    if (!bench::startServer(server, self))
        return 1;
    // The unique bus name of this connection, which the server needs as the destination of its raw
    // signals.
    server.write(("client " + QDBusConnection::sessionBus().baseService() + "\n").toUtf8());
    dde::LinkHub hub;
    dde::LinkedLabel label(hub);
    label.setLinkTopic(kServer + QLatin1Char('|') + kTopic);
    label.setLinkItem(kItem);
    // Linked before anything is measured, so setting up the link is not part of the figures.
    if (!label.setLinkMode(dde::LinkAutomatic).ok()) {
        say(QStringLiteral("link failed"));
        return 1;
    }
    measureLatency(server, label, 2000);
    int best = 0;
    // Rising rates on the same label, stopping at the first one it cannot follow. If 40000 passes
    // and 80000 fails, 40000 is reported; if the first fails, 0.
    for (const int rate : {20000, 40000, 80000}) {
        if (!measureRate(server, label, rate, seconds))
            break;
        best = rate;
    }
    say(QStringLiteral("highest rate kept up with: %1/s (goal >= 20000)").arg(best));
    bench::stopServer(server);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    // Set before QApplication is constructed, which is when the platform plugin is chosen.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    // In the server process this runs the server and ends with its status; otherwise there is no
    // status and the client part follows.
    if (const auto status = bench::serveWhenAsked<BenchServer>(args))
        return *status;
    const qsizetype at = args.indexOf(QStringLiteral("--seconds"));
    // Without the option a run lasts 10 s. A missing or unreadable number converts to 0 and is
    // raised to 1.
    const int seconds = at > 0 ? std::max(1, args.value(at + 1).toInt()) : 10;
    return runClient(app.applicationFilePath(), seconds);
}

#include "bench_links.moc"
