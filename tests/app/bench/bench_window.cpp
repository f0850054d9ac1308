// The real main window, offscreen, against a server in another process on a private bus:
//   dbus-run-session -- build/bin/bench_window [--tick-seconds N] [--flood-seconds N]
//                                              [--archive-pairs N] [--limit-pairs N]
//                                              [--limits-only]
// Starts itself again as the server (--server). Figures on stdout:
//  - tick: six items changing every 100 ms, a 100 ms interval, 400 points, the window at
//    1200x800: process CPU per tick (the six changes, the tick and the repaint), beside one
//    frame of the chart alone at the window's chart size, measured as bench_chart does;
//    then, in a run of its own, which widgets painted how often per tick and where the
//    GUI thread's time went; and, for the least any client can spend on those six
//    changes here, the same ticks received by a bare QtDBus client with an empty slot.
//  - archive (--archive-pairs N, default 5): the same ticks with the window archiving into
//    a fresh SQLite file and without an archive, alternated N times (two runs of one build
//    differ by up to a fifth here); the medians of the process CPU per tick, and their ratio.
//    Before each pair, the same trend drawn by pyqtgraph (pyqtgraph_trend.py beside this
//    file, run by /usr/bin/python3; Debian's python3-pyqtgraph) as long as a run: the
//    median of its process CPU per tick beside the archived median.
//  - limits (--limit-pairs N, default 5; --limits-only skips the rest): the same ticks in
//    fresh windows without an archive, each item's scale fixed at +-40*i, alternately with
//    alarm limits on all six items (which the signals cross, so alarms start and end) and
//    without any, N pairs; the medians of
//    the process CPU per tick and their ratio. BENCH_LIMIT_AT=K puts the limits at +-K*i
//    of item i (default 20, crossed often; 38 lies inside the scale and is never crossed,
//    which measures the limits drawn without alarms).
//  - flood: 20,000 changes a second spread over the six items for N s (default 10): the
//    longest gap between two events of a 10 ms timer, CPU per 1,000 changes, resident
//    memory before and after, and whether every item's latest value and observed range
//    came through.
// A plain main rather than Google Benchmark: the figures are events timed across two
// processes over seconds, not repeated calls of one function.
#include "app/main_window.h"
#include "controls/chart/lumo_chart.h"
#include "core/message_reporter.h"
#include "core/number_helpers.h"
#include "core/settings_store.h"
#include "dde/objects/dde_server.h"
#include "dde/objects/link_hub.h"
#include "dde/transport/protocol.h"
#include "dde/widgets/linked_label.h"
#include "tests/support/bench_process.h"
#include "tools/common/stdin_lines.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QImage>
#include <QMap>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <vector>

using namespace orvant;
using bench::cpuSeconds;
using bench::residentKiB;
using bench::say;
using bench::waitForLine;

namespace {

constexpr int kItems = 6;
constexpr int kPoints = 400;
constexpr int kIntervalMs = 100;
const QString kServer = QStringLiteral("BenchWindow");
const QString kTopic = QStringLiteral("T");

QString itemName(int i)
{
    return QStringLiteral("V%1").arg(i);
}

// The GUI thread alone, without the bus thread of QtDBus.
double guiCpuSeconds()
{
    return cpuSeconds(CLOCK_THREAD_CPUTIME_ID);
}

// The smooth, noisy signals of bench_chart, one per item.
double signal(int item, long tick)
{
    const double phase = tick * (0.021 + 0.007 * item) + item;
    const double noise = std::sin(tick * 12.9898 + item * 78.233) * 0.08;
    return (item * 40.0) * (0.8 * std::sin(phase) + noise);
}

// --- server side -------------------------------------------------------------------

// During a flood every item gets one high and one low spike halfway; the client checks
// that its observed range caught both although the label may never show them.
double spikeOf(int item)
{
    return 5000.0 + item;
}

class BenchServer : public QObject
{
public:
    BenchServer()
    {
        const QString topic = m_server.addTopic(kTopic);
        for (int i = 1; i <= kItems; ++i)
            m_server.addItem(topic, itemName(i), QStringLiteral("0"));
        connect(&m_input, &tools::StdinLines::lineRead, this, &BenchServer::command);
        connect(&m_input, &tools::StdinLines::finished, qApp, &QCoreApplication::quit);
    }
    bool start() { return m_server.registerServer(kServer); }

private:
    void command(const QString& line)
    {
        const QStringList words = line.split(QLatin1Char(' '));
        if (words.value(0) == QLatin1String("ticks"))
            runTicks(words.value(1).toInt(), words.value(2).toInt());
        else if (words.value(0) == QLatin1String("flood"))
            runFlood(words.value(1).toInt(), words.value(2).toInt());
    }

    void set(int item, double value)
    {
        m_server.setValue(kTopic, itemName(item), QString::number(value, 'f', 2));
    }

    void runTicks(int periodMs, int seconds)
    {
        auto* timer = new QTimer(this);
        timer->setTimerType(Qt::PreciseTimer);
        auto tick = std::make_shared<long>(0);
        const long last = long(seconds) * 1000 / periodMs;
        connect(timer, &QTimer::timeout, this, [=, this] {
            for (int i = 1; i <= kItems; ++i)
                set(i, signal(i, *tick));
            if (++*tick < last)
                return;
            timer->deleteLater();
            say(QStringLiteral("ticks done %1").arg(*tick));
        });
        timer->start(periodMs);
    }

    void runFlood(int perSecond, int seconds)
    {
        auto* timer = new QTimer(this);
        timer->setTimerType(Qt::PreciseTimer);
        auto clock = std::make_shared<QElapsedTimer>();
        clock->start();
        auto sent = std::make_shared<qint64>(0);
        const qint64 total = qint64(perSecond) * seconds;
        auto latest = std::make_shared<std::array<double, kItems + 1>>();
        connect(timer, &QTimer::timeout, this, [=, this] {
            const qint64 elapsed = std::min<qint64>(clock->elapsed(), seconds * 1000LL);
            const qint64 due = elapsed * perSecond / 1000;
            while (*sent < due) {
                const qint64 k = (*sent)++;
                const int item = int(k % kItems) + 1;
                double value = double(k % 1000);
                const qint64 half = total / 2;
                if (k >= half && k < half + kItems)
                    value = spikeOf(item);
                else if (k >= half + kItems && k < half + 2 * kItems)
                    value = -spikeOf(item);
                set(item, value);
                (*latest)[std::size_t(item)] = value;
            }
            if (elapsed < seconds * 1000LL)
                return;
            timer->deleteLater();
            QStringList last;
            for (int i = 1; i <= kItems; ++i)
                last << QString::number((*latest)[std::size_t(i)], 'f', 2);
            say(QStringLiteral("sent %1 %2").arg(*sent).arg(last.join(QLatin1Char(' '))));
        });
        timer->start(1);
    }

    dde::DdeServer m_server;
    tools::StdinLines m_input;
};

// --- client side -------------------------------------------------------------------

class SilentReporter : public MessageReporter
{
public:
    void information(const QString&, const QString& text) override { messages << text; }
    void warning(const QString&, const QString& text) override { messages << text; }
    QStringList messages;
};

// Counts paint events per widget class while switched on.
class PaintCounter : public QObject
{
public:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (counting && event->type() == QEvent::Paint) {
            QString name = QLatin1String(watched->metaObject()->className());
            if (!watched->objectName().isEmpty())
                name += QLatin1Char(':') + watched->objectName();
            ++paints[name];
        }
        return false;
    }
    bool counting = false;
    QMap<QString, long> paints;
};

// Where the GUI thread's time goes: thread CPU per event type and receiver class, counted
// at the outermost event only, so nested handling is part of the event that caused it.
class TimingApplication : public QApplication
{
public:
    using QApplication::QApplication;

    bool notify(QObject* receiver, QEvent* event) override
    {
        // Paint events are counted where they are nested too, to tell widget from widget.
        const bool paint = event->type() == QEvent::Paint;
        if (!timing || (m_depth > 0 && !paint))
            return QApplication::notify(receiver, event);
        // Taken first: the event may delete its receiver.
        const QString key =
            QStringLiteral("%1 %2")
                .arg(paint ? QStringLiteral("paint") : QString::number(int(event->type())))
                .arg(QLatin1String(receiver->metaObject()->className()));
        ++m_depth;
        const double start = cpuSeconds(CLOCK_THREAD_CPUTIME_ID);
        const bool result = QApplication::notify(receiver, event);
        const double spent = cpuSeconds(CLOCK_THREAD_CPUTIME_ID) - start;
        --m_depth;
        spentByEvent[key] += spent;
        return result;
    }

    bool timing = false;
    QMap<QString, double> spentByEvent;

private:
    int m_depth = 0;
};

TimingApplication* timingApp()
{
    return static_cast<TimingApplication*>(qApp);
}

void runFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

template <typename Predicate> bool runUntil(Predicate done, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        runFor(5);
    }
    return true;
}

// One chart frame alone, as bench_chart's BM_ChartFrame: a new sample for every item and
// the whole chart rendered into an image.
double chartFrameCpu(QSize size)
{
    LumoChart chart;
    chart.resize(size);
    chart.setPointCount(kPoints);
    for (int i = 1; i <= kItems; ++i)
        chart.SetMinMax(i, float(-40 * i), float(40 * i));
    const auto sample = [&](long t) {
        chart.SetNewValues(Value::fromDouble(signal(1, t)), Value::fromDouble(signal(2, t)),
                           Value::fromDouble(signal(3, t)), Value::fromDouble(signal(4, t)),
                           Value::fromDouble(signal(5, t)), Value::fromDouble(signal(6, t)));
    };
    for (long t = 0; t < kPoints; ++t)
        sample(t);
    QImage frame(chart.size(), QImage::Format_RGB32);
    constexpr int kFrames = 300;
    const double start = cpuSeconds();
    for (long t = kPoints; t < kPoints + kFrames; ++t) {
        sample(t);
        chart.render(&frame);
    }
    return (cpuSeconds() - start) / kFrames;
}

class WindowBench
{
public:
    explicit WindowBench(QProcess& server) : m_server(server) {}

    // Archives into `archiveFile` when one is named, as the program does by default.
    bool open(const QString& archiveFile = QString())
    {
        const QString file = m_dir.filePath(QStringLiteral("GraphicTool.ini"));
        {
            QSettings ini(file, QSettings::IniFormat);
            ini.setValue(QStringLiteral("Graph/Interval"), QString::number(kIntervalMs));
            ini.setValue(QStringLiteral("Graph/Points"), QString::number(kPoints));
        }
        m_settings = std::make_unique<SettingsStore>(file);
        m_window = std::make_unique<MainWindow>(m_hub, *m_settings, m_reporter);
        m_window->resize(1200, 800);
        m_window->show();
        QStringList line{kServer, kTopic};
        for (int i = 1; i <= kItems; ++i)
            line << itemName(i);
        m_window->start(line.join(QLatin1Char(' ')));
        if (!archiveFile.isEmpty()) {
            m_window->archiveTo(archiveFile);
            if (m_window->archiveRecorder() == nullptr)
                return false;
        }
        QObject::connect(&m_window->timer(), &AcquisitionTimer::tick, [this] { ++m_ticks; });
        // Past the warm-up, which resets the observed ranges.
        return runUntil([this] { return m_window->state().warmUpTicks > 4; }, 10000) &&
               m_window->state().run.recording();
    }

    // Every item's scale wide enough for its whole swing, the same in every window: the
    // warm-up sets it from the few values it sees, which depend on when the window opened,
    // and a narrower scale draws taller curves that cost more to paint than the limits do.
    void fixScales()
    {
        for (int i = 1; i <= kItems; ++i) {
            m_window->state().slot(i).scaleMin = float(-40.0 * i);
            m_window->state().slot(i).scaleMax = float(40.0 * i);
        }
        m_window->acquisition().applyScales();
    }

    // Alarm limits on every item, inside the signal's swing: alarms start and end.
    void setAlarmLimitsOnAll()
    {
        const double at = qEnvironmentVariableIsSet("BENCH_LIMIT_AT")
                              ? qEnvironmentVariable("BENCH_LIMIT_AT").toDouble()
                              : 20.0;
        for (int i = 1; i <= kItems; ++i)
            m_window->state().slot(i).alarmLimits = {-at * i, at * i, 2.0 * i, 0.5};
        m_window->alarms().applyLimits();
    }
    long alarmsRaised() const { return long(m_window->alarms().book().entries().size()); }

    struct TickRun
    {
        long ticks = 0;
        double cpu = 0; // seconds, the whole process
        double gui = 0; // seconds, the GUI thread
    };

    TickRun runTicks(int seconds)
    {
        runFor(500);
        TickRun run;
        const long ticksBefore = m_ticks;
        const double cpuBefore = cpuSeconds();
        const double guiBefore = guiCpuSeconds();
        m_server.write(QStringLiteral("ticks %1 %2\n").arg(kIntervalMs).arg(seconds).toUtf8());
        QString line;
        waitForLine(m_server, QStringLiteral("ticks done"), &line, seconds * 1000 + 30000);
        run.cpu = cpuSeconds() - cpuBefore;
        run.gui = guiCpuSeconds() - guiBefore;
        run.ticks = std::max(1L, m_ticks - ticksBefore);
        return run;
    }

    struct TickFigures
    {
        double perTick = 0; // CPU seconds, the whole process
        double frame = 0;   // CPU seconds, one chart frame alone
    };

    // A plain run for the figure, then a shorter one with paints counted and events timed,
    // whose own cost would otherwise weigh on the figure.
    TickFigures measureTicks(int seconds)
    {
        const long inPlaceBefore = m_window->ui().chart->inPlacePaints();
        const TickRun plain = runTicks(seconds);
        const long inPlace = m_window->ui().chart->inPlacePaints() - inPlaceBefore;
        const QSize chartSize = m_window->ui().chart->size();
        const double frame = chartFrameCpu(chartSize);
        const double perTick = plain.cpu / double(plain.ticks);
        say(QStringLiteral("tick: window 1200x800, chart %1x%2, %3 ticks in %4 s: CPU %5 ms "
                           "per tick (GUI thread %8 ms); chart frame alone %6 ms; ratio %7 "
                           "(goal <= 1.5)")
                .arg(chartSize.width())
                .arg(chartSize.height())
                .arg(plain.ticks)
                .arg(seconds)
                .arg(perTick * 1000, 0, 'f', 3)
                .arg(frame * 1000, 0, 'f', 3)
                .arg(perTick / frame, 0, 'f', 2)
                .arg(plain.gui * 1000 / double(plain.ticks), 0, 'f', 3));

        say(QStringLiteral("tick: the chart painted %1 of %2 ticks in place, by changing only the "
                           "pixels of its curves")
                .arg(inPlace)
                .arg(plain.ticks));

        PaintCounter painted;
        qApp->installEventFilter(&painted);
        painted.counting = true;
        timingApp()->timing = true;
        timingApp()->spentByEvent.clear();
        const TickRun traced = runTicks(std::min(seconds, 10));
        painted.counting = false;
        timingApp()->timing = false;
        qApp->removeEventFilter(&painted);
        QStringList perWidget;
        for (auto it = painted.paints.cbegin(); it != painted.paints.cend(); ++it)
            perWidget << QStringLiteral("%1 %2").arg(it.key()).arg(
                double(it.value()) / double(traced.ticks), 0, 'f', 2);
        say(QStringLiteral("tick: paint events per tick: ") + perWidget.join(QStringLiteral(", ")));
        QStringList spent;
        const auto& byEvent = timingApp()->spentByEvent;
        for (auto it = byEvent.cbegin(); it != byEvent.cend(); ++it)
            if (it.value() / double(traced.ticks) > 20e-6)
                spent << QStringLiteral("%1: %2").arg(it.key()).arg(
                    it.value() * 1e6 / double(traced.ticks), 0, 'f', 0);
        say(QStringLiteral("tick: GUI thread us per tick by event type and receiver (over 20, "
                           "timed run): ") +
            spent.join(QStringLiteral(", ")));
        return {perTick, frame};
    }

    // The longest gap of a 10 ms timer with no values arriving: what the machine's load
    // alone costs, to read the flood's figure against.
    static qint64 idleGap(int ms)
    {
        QElapsedTimer clock;
        clock.start();
        qint64 last = 0;
        qint64 longest = 0;
        QTimer probe;
        probe.setTimerType(Qt::PreciseTimer);
        QObject::connect(&probe, &QTimer::timeout, [&] {
            longest = std::max(longest, clock.elapsed() - last);
            last = clock.elapsed();
        });
        probe.start(10);
        runFor(ms);
        return longest;
    }

    void measureFlood(int perSecond, int seconds)
    {
        const qint64 idle = idleGap(3000);
        QElapsedTimer probeClock;
        qint64 lastProbe = -1;
        qint64 longestGap = 0;
        QTimer probe;
        probe.setTimerType(Qt::PreciseTimer);
        QObject::connect(&probe, &QTimer::timeout, [&] {
            const qint64 now = probeClock.elapsed();
            if (lastProbe >= 0)
                longestGap = std::max(longestGap, now - lastProbe);
            lastProbe = now;
        });
        qint64 lastTick = -1;
        qint64 longestTickGap = 0;
        QMetaObject::Connection tickWatch =
            QObject::connect(&m_window->timer(), &AcquisitionTimer::tick, [&] {
                const qint64 now = probeClock.elapsed();
                if (lastTick >= 0)
                    longestTickGap = std::max(longestTickGap, now - lastTick);
                lastTick = now;
            });
        const long rssBefore = residentKiB();
        const double cpuBefore = cpuSeconds();
        const double guiBefore = guiCpuSeconds();
        probeClock.start();
        probe.start(10);
        m_server.write(QStringLiteral("flood %1 %2\n").arg(perSecond).arg(seconds).toUtf8());
        QString line;
        waitForLine(m_server, QStringLiteral("sent "), &line, seconds * 1000 + 60000);
        const QStringList words = line.split(QLatin1Char(' '));
        const qint64 sent = words.value(1).toLongLong();
        const qint64 sendEnd = probeClock.elapsed();
        const bool drained = runUntil([&] { return latestShown(words.mid(2)); }, 30000);
        const qint64 lagMs = probeClock.elapsed() - sendEnd;
        probe.stop();
        QObject::disconnect(tickWatch);
        const double cpu = cpuSeconds() - cpuBefore;
        const double gui = guiCpuSeconds() - guiBefore;
        runFor(500);
        const long rssAfter = residentKiB();
        QFile load(QStringLiteral("/proc/loadavg"));
        if (load.open(QIODevice::ReadOnly))
            say(QStringLiteral("flood: machine load average ") +
                QString::fromLatin1(load.readAll()).section(QLatin1Char(' '), 0, 2));
        say(QStringLiteral("flood: %1 changes/s over %2 items for %3 s: sent %4; latest values "
                           "%5 (%6 ms after the last send); observed ranges %7")
                .arg(perSecond)
                .arg(kItems)
                .arg(seconds)
                .arg(sent)
                .arg(drained ? QStringLiteral("kept") : QStringLiteral("NOT kept"))
                .arg(lagMs)
                .arg(rangesKept() ? QStringLiteral("kept") : QStringLiteral("NOT kept")));
        say(QStringLiteral("flood: longest gap between 10 ms timer events %1 ms (goal <= 100; "
                           "%4 ms in 3 s without values); between window ticks %2 ms "
                           "(interval %3)")
                .arg(longestGap)
                .arg(longestTickGap)
                .arg(kIntervalMs)
                .arg(idle));
        const double thousands = double(std::max<qint64>(1, sent)) / 1000.0;
        say(QStringLiteral("flood: CPU %1 ms per 1,000 changes (GUI thread %5 ms); resident "
                           "memory %2 KiB before, %3 KiB after; %4 messages raised")
                .arg(cpu * 1000.0 / thousands, 0, 'f', 1)
                .arg(rssBefore)
                .arg(rssAfter)
                .arg(m_reporter.messages.size())
                .arg(gui * 1000.0 / thousands, 0, 'f', 1));
    }

private:
    bool latestShown(const QStringList& latest) const
    {
        for (int i = 1; i <= kItems; ++i) {
            if (m_window->ui().valueLabels.at(i)->text() != latest.value(i - 1))
                return false;
        }
        return true;
    }

    bool rangesKept() const
    {
        for (int i = 1; i <= kItems; ++i) {
            const VariableSlot& s = m_window->state().slot(i);
            if (s.observedMax.toDouble() != spikeOf(i) || s.observedMin.toDouble() != -spikeOf(i))
                return false;
        }
        return true;
    }

    QProcess& m_server;
    QTemporaryDir m_dir;
    dde::LinkHub m_hub;
    SilentReporter m_reporter;
    std::unique_ptr<SettingsStore> m_settings;
    std::unique_ptr<MainWindow> m_window;
    long m_ticks = 0;
};

// Counts the Changed signals of the bench server and does nothing else with them.
class BareReceiver : public QObject
{
    Q_OBJECT
public:
    long received = 0;

public slots:
    void changed(const QString&, const QString&, const QString&) { ++received; }
};

// The same ticks received by a bare client: QtDBus and an empty slot, no window. What
// that costs here is spent by any client of the protocol before it shows anything.
double measureBusFloor(QProcess& server, int seconds, double frame)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    BareReceiver receiver;
    const QString path = QLatin1String(dde::kObjectPath);
    const QString interface = QLatin1String(dde::kInterface);
    bus.connect(QString(), path, interface, QLatin1String(dde::kChangedSignal), &receiver,
                SLOT(changed(QString, QString, QString)));
    const QString busName = dde::busNameForServer(kServer);
    const auto adviseAll = [&](const char* method) {
        for (int i = 1; i <= kItems; ++i) {
            QDBusMessage call =
                QDBusMessage::createMethodCall(busName, path, interface, QLatin1String(method));
            call << kTopic << itemName(i);
            bus.call(call);
        }
    };
    adviseAll("Advise");
    runFor(500);
    const long before = receiver.received;
    const double cpuBefore = cpuSeconds();
    const double guiBefore = guiCpuSeconds();
    server.write(QStringLiteral("ticks %1 %2\n").arg(kIntervalMs).arg(seconds).toUtf8());
    QString line;
    waitForLine(server, QStringLiteral("ticks done"), &line, seconds * 1000 + 30000);
    const double cpu = cpuSeconds() - cpuBefore;
    const double gui = guiCpuSeconds() - guiBefore;
    adviseAll("Unadvise");
    const double ticks = std::max(1.0, double(receiver.received - before) / kItems);
    say(QStringLiteral("tick: the same six changes to an empty slot of a bare QtDBus client: "
                       "CPU %1 ms per tick (GUI thread %2 ms), %3 times the chart frame alone")
            .arg(cpu * 1000 / ticks, 0, 'f', 3)
            .arg(gui * 1000 / ticks, 0, 'f', 3)
            .arg(cpu / ticks / frame, 0, 'f', 2));
    return cpu / ticks;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The pyqtgraph trend's process CPU per tick over `seconds`; 0 when it did not run.
double pyqtgraphTrendCpu(QSize size, int seconds)
{
    QProcess python;
    python.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    python.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral(ORVANT_BENCH_DIR "/pyqtgraph_trend.py"), QString::number(kItems),
                  QString::number(kPoints), QString::number(kIntervalMs),
                  QString::number(size.width()), QString::number(size.height()),
                  QString::number(seconds)});
    if (!python.waitForFinished((seconds + 60) * 1000) || python.exitCode() != 0)
        return 0;
    const QList<QByteArray> parts = python.readAllStandardOutput().trimmed().split(' ');
    return parts.size() == 3 && parts[0] == "trend" ? parts[1].toDouble() : 0;
}

// Each run in a window of its own, so that neither inherits the other's chart or archive;
// before each pair the pyqtgraph trend, so that all three see the same load of the machine.
void measureArchiveCost(QProcess& server, int seconds, int pairs)
{
    QTemporaryDir dir;
    std::vector<double> archived;
    std::vector<double> plain;
    std::vector<double> pyqtgraph;
    for (int pair = 0; pair < pairs; ++pair) {
        if (const double trend = pyqtgraphTrendCpu(QSize(1200, 800), seconds); trend > 0) {
            pyqtgraph.push_back(trend);
            say(QStringLiteral("pyqtgraph: run %1: %2 ms CPU per tick")
                    .arg(pair + 1)
                    .arg(trend * 1000, 0, 'f', 3));
        }
        for (const bool withArchive : {true, false}) {
            WindowBench bench(server);
            const QString file =
                withArchive ? dir.filePath(QStringLiteral("run%1.sqlite").arg(pair)) : QString();
            if (!bench.open(file)) {
                say(QStringLiteral("archive: the window did not link or archive"));
                return;
            }
            const WindowBench::TickRun run = bench.runTicks(seconds);
            const double perTick = run.cpu / double(run.ticks);
            (withArchive ? archived : plain).push_back(perTick);
            say(QStringLiteral("archive: run %1 %2: %3 ms CPU per tick over %4 ticks")
                    .arg(pair + 1)
                    .arg(withArchive ? QStringLiteral("archived") : QStringLiteral("--no-archive"))
                    .arg(perTick * 1000, 0, 'f', 3)
                    .arg(run.ticks));
        }
    }
    const double withMedian = median(archived);
    const double withoutMedian = median(plain);
    say(QStringLiteral("archive: median CPU per tick %1 ms archived, %2 ms without; ratio %3 "
                       "(goal <= 1.10)")
            .arg(withMedian * 1000, 0, 'f', 3)
            .arg(withoutMedian * 1000, 0, 'f', 3)
            .arg(withMedian / withoutMedian, 0, 'f', 3));
    if (pyqtgraph.empty()) {
        say(QStringLiteral("pyqtgraph: the trend did not run (is python3-pyqtgraph installed?)"));
        return;
    }
    const double trend = median(pyqtgraph);
    say(QStringLiteral("pyqtgraph: the same trend (%1 items, %2 points, %3 ms, 1200x800): median "
                       "%4 ms CPU per tick; the window archiving %5 ms, ratio %6 (goal <= 0.20)")
            .arg(kItems)
            .arg(kPoints)
            .arg(kIntervalMs)
            .arg(trend * 1000, 0, 'f', 3)
            .arg(withMedian * 1000, 0, 'f', 3)
            .arg(withMedian / trend, 0, 'f', 3));
}

// Each run in a window of its own, with and without limits alternately, none archiving.
void measureLimitsCost(QProcess& server, int seconds, int pairs)
{
    std::vector<double> limited;
    std::vector<double> plain;
    for (int pair = 0; pair < pairs; ++pair) {
        for (const bool withLimits : {pair % 2 == 0, pair % 2 != 0}) {
            WindowBench bench(server);
            if (!bench.open()) {
                say(QStringLiteral("limits: the window did not link"));
                return;
            }
            bench.fixScales();
            if (withLimits)
                bench.setAlarmLimitsOnAll();
            const WindowBench::TickRun run = bench.runTicks(seconds);
            const double perTick = run.cpu / double(run.ticks);
            (withLimits ? limited : plain).push_back(perTick);
            say(QStringLiteral("limits: run %1 %2: %3 ms CPU per tick over %4 ticks, %5 alarms")
                    .arg(pair + 1)
                    .arg(withLimits ? QStringLiteral("six items with limits")
                                    : QStringLiteral("no limits"))
                    .arg(perTick * 1000, 0, 'f', 3)
                    .arg(run.ticks)
                    .arg(bench.alarmsRaised()));
        }
    }
    const double withMedian = median(limited);
    const double withoutMedian = median(plain);
    say(QStringLiteral("limits: median CPU per tick %1 ms with limits on all six, %2 ms without; "
                       "ratio %3 (goal <= 1.05)")
            .arg(withMedian * 1000, 0, 'f', 3)
            .arg(withoutMedian * 1000, 0, 'f', 3)
            .arg(withMedian / withoutMedian, 0, 'f', 3));
}

int argumentValue(const QStringList& args, const QString& name, int fallback)
{
    const qsizetype at = args.indexOf(name);
    return at > 0 ? std::max(1, args.value(at + 1).toInt()) : fallback;
}

int runClient(const QString& self, int tickSeconds, int floodSeconds, int archivePairs,
              int limitPairs, bool limitsOnly)
{
    QProcess server;
    if (!bench::startServer(server, self))
        return 1;
    measureLimitsCost(server, tickSeconds, limitPairs);
    if (limitsOnly) {
        bench::stopServer(server);
        return 0;
    }
    measureArchiveCost(server, tickSeconds, archivePairs);
    WindowBench::TickFigures window;
    {
        WindowBench bench(server);
        if (!bench.open()) {
            say(QStringLiteral("the window did not link"));
            return 1;
        }
        window = bench.measureTicks(tickSeconds);
    }
    const double floor = measureBusFloor(server, tickSeconds, window.frame);
    say(QStringLiteral("tick: the window beyond the bare client: %1 ms per tick, %2 times the "
                       "chart frame alone")
            .arg((window.perTick - floor) * 1000, 0, 'f', 3)
            .arg((window.perTick - floor) / window.frame, 0, 'f', 2));
    {
        WindowBench bench(server);
        if (!bench.open()) {
            say(QStringLiteral("the window did not link"));
            return 1;
        }
        bench.measureFlood(20000, floodSeconds);
    }
    bench::stopServer(server);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_FONT_DPI", "96");
    TimingApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (const auto status = bench::serveWhenAsked<BenchServer>(args))
        return *status;
    return runClient(app.applicationFilePath(),
                     argumentValue(args, QStringLiteral("--tick-seconds"), 30),
                     argumentValue(args, QStringLiteral("--flood-seconds"), 10),
                     argumentValue(args, QStringLiteral("--archive-pairs"), 5),
                     argumentValue(args, QStringLiteral("--limit-pairs"), 5),
                     args.contains(QStringLiteral("--limits-only")));
}

#include "bench_window.moc"
