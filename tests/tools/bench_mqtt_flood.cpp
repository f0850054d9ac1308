// The MQTT bridge under a flood, against a real mosquitto: publishes RATE messages a second
// over TOPICS topics for SECONDS, and reports whether the bridge kept its bus name, whether
// the last value of every topic was served at the end, the bridge's memory over the run,
// and how many of the messages a plain `mosquitto_sub -t PREFIX/#` got beside it.
//
//   dbus-run-session -- build/bin/bench_mqtt_flood [RATE [SECONDS [TOPICS]]]
//
// Defaults 20000 messages/s, 30 s, 100 topics.
#include "dde/objects/link_hub.h"
#include "tests/dde/server_process.h"
#include "tests/tools/mqtt_broker.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTest>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <mosquitto.h>
#include <thread>

using orvant::test::ChildProcess;

namespace {

void say(const QString& line)
{
    std::fputs((line + QLatin1Char('\n')).toUtf8().constData(), stdout);
    std::fflush(stdout);
}

long residentKiB(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    }
    return 0;
}

// Publishes from a thread of its own, paced in 10 ms steps, so the Qt loop of this process
// stays free to watch the bridge.
void publishFlood(int port, const QByteArray& prefix, int rate, int seconds, int topics,
                  std::atomic<long>* published, std::atomic<long>* sentMs)
{
    mosquitto* client = mosquitto_new(nullptr, true, nullptr);
    if (!client || mosquitto_connect(client, "127.0.0.1", port, 60) != MOSQ_ERR_SUCCESS ||
        mosquitto_loop_start(client) != MOSQ_ERR_SUCCESS) {
        say(QStringLiteral("publisher: cannot connect"));
        return;
    }
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    const long total = long(rate) * seconds;
    long sent = 0;
    for (int step = 1; sent < total; ++step) {
        const long due = std::min(total, long(rate) * step / 100);
        for (; sent < due; ++sent) {
            const QByteArray topic = prefix + "/T" + QByteArray::number(sent % topics);
            const QByteArray value = QByteArray::number(sent);
            mosquitto_publish(client, nullptr, topic.constData(), int(value.size()),
                              value.constData(), 0, false);
        }
        published->store(sent);
        std::this_thread::sleep_until(start + std::chrono::milliseconds(10 * step));
    }
    // publish() only queues: the flood has been sent when the queue is empty. On a loaded
    // machine that is later than planned, and the rate held is what the figures show.
    const auto deadline = Clock::now() + std::chrono::seconds(120);
    while (mosquitto_want_write(client) && Clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    sentMs->store(long(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start)
                           .count()));
    std::this_thread::sleep_for(std::chrono::seconds(1));
    mosquitto_disconnect(client);
    mosquitto_loop_stop(client, false);
    mosquitto_destroy(client);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int rate = args.value(1, QStringLiteral("20000")).toInt();
    const int seconds = args.value(2, QStringLiteral("30")).toInt();
    const int topics = args.value(3, QStringLiteral("100")).toInt();
    if (rate <= 0 || seconds <= 0 || topics <= 0) {
        say(QStringLiteral("usage: bench_mqtt_flood [RATE [SECONDS [TOPICS]]]"));
        return 2;
    }
    mosquitto_lib_init();
    orvant::test::MqttBroker broker;
    if (!broker.start()) {
        say(QStringLiteral("mosquitto did not start"));
        return 1;
    }
    const QString server = QStringLiteral("Flood %1").arg(app.applicationPid());
    const QString prefix = QStringLiteral("flood");
    ChildProcess bridge;
    bridge.start(QStringLiteral("orvant-dde"),
                 {QStringLiteral("mqtt"), QStringLiteral("--broker"), broker.address(), server,
                  QStringLiteral("LINE1"), prefix});
    orvant::dde::LinkHub hub;
    if (!QTest::qWaitFor([&] { return hub.isServerRunning(server); }, orvant::test::kWaitMs)) {
        say(QStringLiteral("the bridge did not start: ") + QString::fromUtf8(bridge.readStderr()));
        return 1;
    }
    QProcess subscriber;
    long subscriberLines = 0;
    QObject::connect(&subscriber, &QProcess::readyReadStandardOutput,
                     [&] { subscriberLines += subscriber.readAllStandardOutput().count('\n'); });
    subscriber.start(orvant::test::systemProgram(QStringLiteral("mosquitto_sub")),
                     {QStringLiteral("-h"), QStringLiteral("127.0.0.1"), QStringLiteral("-p"),
                      QString::number(broker.port()), QStringLiteral("-t"),
                      prefix + QStringLiteral("/#")});
    subscriber.waitForStarted();
    QTest::qWait(500);

    std::atomic<long> published{0};
    std::atomic<long> sentMs{0};
    std::thread publisher(publishFlood, broker.port(), prefix.toUtf8(), rate, seconds, topics,
                          &published, &sentMs);
    const long startKiB = residentKiB(bridge.pid());
    long highestKiB = startKiB;
    int nameLost = 0;
    QElapsedTimer clock;
    clock.start();
    while (sentMs.load() == 0) {
        QTest::qWait(1000);
        highestKiB = std::max(highestKiB, residentKiB(bridge.pid()));
        if (!hub.isServerRunning(server))
            ++nameLost;
    }
    publisher.join();
    const long total = published.load();

    // The last message of topic t carries the highest number n with n % topics == t.
    QElapsedTimer settle;
    settle.start();
    int served = 0;
    while (settle.elapsed() < 20000) {
        served = 0;
        for (int t = 0; t < topics; ++t) {
            const long last = total - 1 - ((total - 1 - t) % topics);
            QString value;
            if (hub.request(server + QStringLiteral("|LINE1"), QStringLiteral("T%1").arg(t), &value)
                    .ok() &&
                value == QString::number(last))
                ++served;
        }
        if (served == topics)
            break;
        QTest::qWait(200);
    }
    QTest::qWait(1000);
    const QStringList losses = bridge.allLines().filter(QStringLiteral("# lost"));
    say(QStringLiteral("published %1 messages at %2/s planned for %3 s over %4 topics; sent in "
                       "%5 s, %6 messages/s held")
            .arg(total)
            .arg(rate)
            .arg(seconds)
            .arg(topics)
            .arg(double(sentMs.load()) / 1000, 0, 'f', 1)
            .arg(qRound64(double(total) * 1000 / double(std::max(1L, sentMs.load())))));
    say(QStringLiteral("bridge: name %1; last value of %2 of %3 topics served, %4 ms after the "
                       "end; memory %5 KiB at start, %6 KiB highest, %7 KiB at the end")
            .arg(nameLost == 0 && losses.isEmpty()
                     ? QStringLiteral("kept throughout")
                     : QStringLiteral("LOST (%1)").arg(losses.join(' ')))
            .arg(served)
            .arg(topics)
            .arg(settle.elapsed())
            .arg(startKiB)
            .arg(highestKiB)
            .arg(residentKiB(bridge.pid())));
    say(QStringLiteral("mosquitto_sub beside it: %1 of %2 messages (%3)")
            .arg(subscriberLines)
            .arg(total)
            .arg(subscriber.state() == QProcess::Running ? QStringLiteral("still connected")
                                                         : QStringLiteral("ended")));
    subscriber.kill();
    subscriber.waitForFinished();
    mosquitto_lib_cleanup();
    return served == topics && nameLost == 0 && losses.isEmpty() ? 0 : 1;
}
