/*
 * Records the latest values of linked items into a local archive at a fixed interval until the
 * process is asked to end. Texts arriving on the links only replace a held value; the tick timer
 * turns the held values into samples, archives them and then runs the same samples past the alarm
 * limits. Limits given by the user and by the source are joined on their own path, whose events
 * reach the same archive. The archive must be open before the forwarder is made, which needs its
 * path, and the forwarder goes before the archive is closed.
 */
#include "tools/archive/record_command.h"

#include "core/alarm_book.h"
#include "core/number_helpers.h"
#include "core/settings_store.h"
#include "core/termination_signals.h"
#include "dde/objects/dde_link.h"
#include "dde/objects/link_hub.h"
#include "dde/transport/protocol.h"
#include "historian/forwarder.h"
#include "recording/archive.h"
#include "recording/recording_model.h"
#include "tools/common/option_words.h"
#include "tools/common/text_out.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDateTime>
#include <QTimer>
#include <algorithm>
#include <array>
#include <cstdio>
#include <memory>
#include <vector>

namespace orvant::tools {

namespace {

using recording::Archive;
using recording::Sample;
using recording::SampleKind;
using recording::SeriesKey;

// Links that failed are tried again this often while their server is on the bus.
constexpr int kRelinkMs = 10000;

// A linked item as the window keeps its variable: a text that cannot be read keeps the
// last value.
struct ItemValue
{
    Value held;

    void receive(const QString& text)
    {
        if (const std::optional<Value> value = ReceivedValue(text))
            held = *value;
    }

    // The time is the tick's, not that of the text's arrival, so an item that sends nothing new is
    // recorded again with its held value at the next tick. A marker becomes NoValue, where the 0.0
    // is only a filler.
    Sample sample(qint64 timeMs) const
    {
        if (held.isMarker())
            return {timeMs, SampleKind::NoValue, 0.0};
        return {timeMs, SampleKind::Value, held.toDouble()};
    }
};

// The [Archive] keys read as the window reads them, with the same one message for keys
// that could not be read or lie outside their range.
ArchiveSettings archiveSettings(const SettingsStore& settings)
{
    // The load fills a whole AppState and GraphMarks; both are scratch objects here, and only the
    // archive part leaves the function.
    AppState state;
    GraphMarks marks;
    const SettingsStore::LoadResult loaded = settings.load(state, marks, QStringLiteral("Archive"));
    const QString problems = settings.loadProblemText(loaded, false);
    for (const QString& line : problems.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts))
        sayError(line);
    return state.archive;
}

// The [Historian] keys, with the same one message for keys that could not be read.
HistorianSettings historianSettings(const SettingsStore& settings)
{
    AppState state;
    GraphMarks marks;
    const SettingsStore::LoadResult loaded =
        settings.load(state, marks, QStringLiteral("Historian"));
    const QString problems = settings.loadProblemText(loaded, false);
    for (const QString& line : problems.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts))
        sayError(line);
    return state.historian;
}

// The archive the settings name, with their limits; the command line's file first.
bool openArchive(Archive& archive, const QString& commandLineFile, int* days)
{
    // The command line replaces the file alone: the day and size limits still come from the
    // settings. The days are also handed back, because the forwarder has to be told the same
    // number the archive was opened with.
    const SettingsStore settings;
    const ArchiveSettings stored = archiveSettings(settings);
    *days = stored.days;
    const recording::ArchiveLimits limits{stored.days, stored.maxMB};
    const QString file = commandLineFile.isEmpty() ? stored.file : commandLineFile;
    if (!archive.open(file, limits)) {
        sayError(archive.errorText());
        return false;
    }
    // An archive that opened can still have something to report; it is said and recording goes on.
    if (!archive.errorText().isEmpty())
        sayError(archive.errorText());
    return true;
}

// Samples every item once per interval: the last value text received, or an outage while
// the item has no open link.
class Recorder : public QObject
{
public:
    // Prepares the links without opening them; start() does that. The position of an item in
    // options.items is its index everywhere: in the links, keys, values, user limits and the alarm
    // book. These must stay the same length and order.
    Recorder(dde::LinkHub& hub, Archive& archive, const RecordOptions& options)
        : m_hub(hub), m_archive(archive), m_options(options),
          m_userLimits(std::size_t(options.items.size())), m_alarms(int(options.items.size()))
    {
        // When an item was given several limits, the later entry overwrites the earlier one.
        for (const auto& [index, limits] : m_options.limits)
            m_userLimits.at(std::size_t(index)) = limits;
        const QString topic = m_options.server + u'|' + m_options.topic;
        for (const QString& item : m_options.items) {
            auto link = std::make_unique<dde::DdeLink>(m_hub, this);
            link->setLinkTopic(topic);
            link->setLinkItem(item);
            const std::size_t index = m_links.size();
            // The handler keeps the index rather than a reference to the element, because m_values
            // gets its size only after this loop. No text may be delivered before that.
            connect(link.get(), &dde::DdeLink::valueArrived, this,
                    [this, index](const QString& text) { m_values[index].receive(text); });
            link->setAsksItemInfo(true);
            connect(link.get(), &dde::DdeLink::itemInfoArrived, this,
                    [this, index](const ItemInfo& info) { learnItemInfo(index, info); });
            m_links.push_back(std::move(link));
            m_keys.push_back({m_options.server, m_options.topic, item});
        }
        m_values.resize(m_links.size());
        // Links again at once when the server returns, instead of waiting up to 10 seconds for the
        // relink timer.
        connect(&m_hub, &dde::LinkHub::serverAppeared, this, [this](const QString& server) {
            if (dde::sameName(server, m_options.server))
                linkAll();
        });
        connect(&m_hub, &dde::LinkHub::linksClosed, this, [this] {
            sayError(QStringLiteral("the server \"%1\" left the bus; recording outages")
                         .arg(m_options.server));
        });
        // Qt's default coarse timer may be off by 5 percent, which is 50 ms at an interval of 1000
        // ms.
        m_tickTimer.setTimerType(Qt::PreciseTimer);
        m_tickTimer.callOnTimeout(this, &Recorder::onSampleTick);
        m_relinkTimer.callOnTimeout(this, [this] {
            if (m_hub.isServerRunning(m_options.server))
                linkAll();
        });
    }

    // The limits come first so that item information arriving during linking is applied on top of
    // them, and the timers come last.
    void start()
    {
        // Until a source says what it knows of its items, the user's limits alone.
        for (std::size_t i = 0; i < m_keys.size(); ++i)
            applySourceInfo(i, ItemInfo{});
        linkAll();
        // setLinkMode's result is dropped in linkAll, so success is read back from the mode. One
        // linked item is enough to keep this message away.
        if (std::none_of(m_links.begin(), m_links.end(),
                         [](const auto& link) { return link->linkMode() == dde::LinkAutomatic; }))
            sayError(QStringLiteral("no item of %1|%2 could be linked; recording outages "
                                    "until the server answers")
                         .arg(m_options.server, m_options.topic));
        // The first sample is taken one full interval after the start, not immediately.
        m_tickTimer.start(m_options.intervalMs);
        m_relinkTimer.start(kRelinkMs);
    }

    const LearnedItemInfo& learned() const { return m_learned; }

    // Ticks end before the links are closed, since a tick that found a closed link would archive
    // an outage.
    void stop()
    {
        m_tickTimer.stop();
        for (auto& link : m_links)
            (void)link->setLinkMode(dde::LinkNone);
    }

    // What a source says about an item joins the user's limits here: a side the user gave
    // wins. A change of the limits in force is archived with its time.
    void applySourceInfo(std::size_t index, const ItemInfo& info)
    {
        // For example, a user high of 80 without a low, joined with a source's 10 and 90, gives 10
        // and 80.
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        archiveEvents(m_alarms.setLimits(int(index),
                                         EffectiveAlarmLimits(m_userLimits.at(index), info), now));
    }

private:
    void learnItemInfo(std::size_t index, const ItemInfo& info)
    {
        // A source may repeat the same information, for instance after a relink. Stopping here
        // keeps such repeats from adding notes to the archive or setting the limits again.
        if (!m_learned.learn(m_keys[index], info))
            return;
        m_archive.noteItemInfo(QDateTime::currentMSecsSinceEpoch(), m_keys[index], info);
        // The server's alarm limits count on each side the user left without one.
        applySourceInfo(index, info);
    }

    void archiveEvents(const std::vector<AlarmEvent>& events)
    {
        // Most callers arrive with nothing to report, so the archive is touched only when there is
        // an event.
        if (events.empty())
            return;
        std::vector<recording::ArchivedEvent> archived;
        for (const AlarmEvent& e : events) {
            archived.push_back({m_keys.at(std::size_t(e.index)), e});
            // Only the start and end of an alarm are also said aloud; other kinds, such as a
            // change of limits, are just archived.
            if (e.kind == AlarmEventKind::High || e.kind == AlarmEventKind::Low ||
                e.kind == AlarmEventKind::End)
                sayError(QStringLiteral("alarm %1: %2 %3 (alarm limit %4)")
                             .arg(QLatin1String(AlarmEventWord(e.kind)),
                                  m_keys.at(std::size_t(e.index)).item,
                                  CommaToPoint(e.value.value_or(0.0)),
                                  CommaToPoint(e.limit.value_or(0.0))));
        }
        m_archive.appendEvents(std::move(archived));
    }

    // Opens the links that are not open and leaves working ones alone, so it can be called at any
    // time: from start(), when the server appears and from the relink timer. A failure is ignored
    // here because the timer tries again.
    void linkAll()
    {
        for (auto& link : m_links) {
            if (link->linkMode() != dde::LinkAutomatic)
                (void)link->setLinkMode(dde::LinkAutomatic);
        }
    }

    void onSampleTick()
    {
        // Without the bus no link can come back through this connection, so the command ends with
        // status 1 rather than filling the archive with outages. exit() only ends the event loop;
        // recordCommand still closes the archive.
        if (!QDBusConnection::sessionBus().isConnected()) {
            sayError(QStringLiteral("lost the connection to the D-Bus session bus"));
            QCoreApplication::exit(1);
            return;
        }
        // The clock is read once, so the samples of a tick share one time and an alarm event bears
        // the time of the sample that caused it.
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        std::vector<std::pair<SeriesKey, Sample>> samples;
        samples.reserve(m_links.size());
        for (std::size_t i = 0; i < m_links.size(); ++i) {
            // The held value survives a lost link, so the link has to be asked here; otherwise the
            // old value would be recorded as if it were current.
            const bool linked = m_links[i]->linkMode() == dde::LinkAutomatic;
            samples.emplace_back(m_keys[i], linked ? m_values[i].sample(now)
                                                   : Sample{now, SampleKind::Outage, 0.0});
        }
        m_archive.append(now, samples);
        std::vector<AlarmEvent> events;
        for (std::size_t i = 0; i < samples.size(); ++i) {
            const Sample& sample = samples[i].second;
            // A sample without a value goes to the alarm book as none. Passing its filler 0.0
            // would start a false alarm on an item whose low limit is 5.
            const std::optional<double> value =
                sample.hasValue() ? std::optional(sample.value) : std::nullopt;
            for (const AlarmEvent& e : m_alarms.step(int(i), now, value))
                events.push_back(e);
        }
        archiveEvents(events);
    }

    // The hub and the archive belong to recordCommand, which declares them before the recorder so
    // that they outlive it.
    dde::LinkHub& m_hub;
    Archive& m_archive;
    RecordOptions m_options;
    std::vector<std::unique_ptr<dde::DdeLink>> m_links;
    std::vector<SeriesKey> m_keys;
    std::vector<ItemValue> m_values;
    LearnedItemInfo m_learned;
    // Kept apart from the limits in force: were the source's limits merged in here, they would
    // later count as the user's and block the source's next change.
    std::vector<AlarmLimits> m_userLimits;
    AlarmBook m_alarms;
    QTimer m_tickTimer;
    QTimer m_relinkTimer;
};

} // namespace

// Returns true for the first information on an item and for one that differs from the last, which
// it then replaces. The blank information start() applies does not pass through here, so a
// source's first report counts as new even if it is blank.
bool LearnedItemInfo::learn(const SeriesKey& key, const ItemInfo& info)
{
    auto it = m_infos.find(key);
    if (it != m_infos.end() && *it == info)
        return false;
    m_infos.insert(key, info);
    return true;
}

// Reads "10:80" as low 10 and high 80 with deadband and delay 0, and "10:80:2:5" with deadband 2
// and delay 5; "10" has one part and is refused. On failure the reason is written to *error, which
// must not be null.
std::optional<AlarmLimits> ParseAlarmLimits(const QString& limitsText, QString* error)
{
    const QStringList parts = limitsText.split(u':');
    if (parts.size() < 2 || parts.size() > 4) {
        *error = QStringLiteral("\"%1\" is not LOW:HIGH[:DEADBAND[:DELAY]]").arg(limitsText);
        return std::nullopt;
    }
    // Parts not given keep their empty entry. For the deadband and delay that becomes 0.0 below,
    // while a low or high without a number stays unset.
    std::array<AlarmNumber, 4> numbers{};
    for (qsizetype k = 0; k < parts.size(); ++k) {
        numbers.at(std::size_t(k)) = ReadAlarmNumber(parts.at(k));
        if (!numbers.at(std::size_t(k)).readable) {
            *error =
                QStringLiteral("\"%1\" in \"%2\" is not a number").arg(parts.at(k), limitsText);
            return std::nullopt;
        }
    }
    const AlarmLimits limits{numbers[0].number, numbers[1].number, numbers[2].number.value_or(0.0),
                             numbers[3].number.value_or(0.0)};
    // Catches what reads well as numbers but makes no sense together, such as "80:10".
    if (!AlarmLimitsValid(limits)) {
        *error = QStringLiteral("\"%1\": the low limit must lie below the high one, the "
                                "deadband and the delay must not be negative")
                     .arg(limitsText);
        return std::nullopt;
    }
    return limits;
}

// Returns the error text, so none means success, the reverse of ParseAlarmLimits. After an error
// *options may be partly filled and must not be used. Options stand before SERVER: the first word
// without "--" ends them, and whatever follows is taken as a name.
std::optional<QString> ParseRecordOptions(const QStringList& args, RecordOptions* options)
{
    std::vector<std::pair<QString, AlarmLimits>> limits;
    qsizetype i = 0;
    for (; i < args.size() && args.at(i).startsWith(QLatin1String("--")); ++i) {
        // Handled before takeOption because it has no value, which the check below demands of the
        // other options.
        if (args.at(i) == QLatin1String("--no-historian")) {
            options->noHistorian = true;
            continue;
        }
        const OptionWord option = takeOption(args, &i);
        if (!option.hasValue || option.value.isEmpty())
            return QStringLiteral("%1 needs a value").arg(option.name);
        if (option.name == QLatin1String("--interval")) {
            bool ok = false;
            options->intervalMs = option.value.toInt(&ok);
            if (!ok || options->intervalMs < kMinRecordIntervalMs ||
                options->intervalMs > kMaxRecordIntervalMs)
                return QStringLiteral("--interval takes %1 to %2 ms")
                    .arg(kMinRecordIntervalMs)
                    .arg(kMaxRecordIntervalMs);
        } else if (option.name == QLatin1String("--archive")) {
            options->archiveFile = option.value;
        } else if (option.name == QLatin1String("--historian")) {
            options->historian = option.value;
        } else if (option.name == QLatin1String("--limit")) {
            // The last "=" separates, so an item name may contain one: "A=B=1:9" gives item "A=B"
            // and limits "1:9". The check refuses both a missing "=" (-1) and an empty item name
            // (0).
            const qsizetype eq = option.value.lastIndexOf(u'=');
            if (eq <= 0)
                return QStringLiteral("--limit takes ITEM=LOW:HIGH[:DEADBAND[:DELAY]]");
            QString error;
            const std::optional<AlarmLimits> read =
                ParseAlarmLimits(option.value.mid(eq + 1), &error);
            if (!read)
                return QStringLiteral("--limit %1").arg(error);
            // The items are not known yet, as they follow the options, so the names are matched to
            // them after the loop.
            limits.emplace_back(option.value.left(eq), *read);
        } else {
            return QStringLiteral("unknown option %1").arg(option.name);
        }
    }
    const QStringList words = args.mid(i);
    if (words.size() < 3)
        return QStringLiteral("record needs SERVER TOPIC and at least one ITEM");
    if (words.size() - 2 > kMaxRecordItems)
        return QStringLiteral("record takes at most %1 items").arg(kMaxRecordItems);
    options->server = words.at(0);
    options->topic = words.at(1);
    options->items = words.mid(2);
    for (const auto& [item, itemLimits] : limits) {
        // The stored index is the position among the items: with items A B C, a limit for C gets
        // index 2. The first matching name is taken.
        const auto found =
            std::find_if(options->items.begin(), options->items.end(),
                         [&item](const QString& name) { return dde::sameName(name, item); });
        if (found == options->items.end())
            return QStringLiteral("--limit names %1, which is not recorded").arg(item);
        options->limits.emplace_back(found - options->items.begin(), itemLimits);
    }
    return std::nullopt;
}

// Returns -1 for wrong usage and 1 when the archive cannot be opened or closed without loss;
// otherwise the event loop's status, 0 after a termination request and 1 after the bus was lost.
int recordCommand(const QStringList& args)
{
    RecordOptions options;
    if (const auto error = ParseRecordOptions(args, &options)) {
        sayError(*error);
        return -1;
    }
    Archive archive;
    int archiveDays = 0;
    if (!openArchive(archive, options.archiveFile, &archiveDays))
        return 1;
    // The historian gets what the archive holds, on the forwarder's own thread; the
    // recording never waits for it.
    std::unique_ptr<historian::Forwarder> forwarder;
    if (!options.noHistorian) {
        HistorianSettings stored = historianSettings(SettingsStore());
        // Only the server is replaced; station and days still come from the settings. If neither
        // place names a server, no forwarder is made and the recording stays local.
        if (!options.historian.isEmpty())
            stored.server = options.historian;
        if (!stored.server.isEmpty()) {
            historian::ForwarderOptions forwarding;
            forwarding.conninfo = stored.server;
            forwarding.station = stored.station;
            forwarding.keepDays = stored.days;
            forwarding.archivePath = archive.path();
            forwarding.archiveDays = archiveDays;
            forwarder = std::make_unique<historian::Forwarder>(
                forwarding, [](const QString& message) { sayError(message); }, nullptr);
            forwarder->start();
        }
    }
    // Connected only now because openArchive has already said what came up while opening.
    QObject::connect(&archive, &Archive::faultRaised,
                     [](recording::ArchiveFault, const QString& message) { sayError(message); });
    QObject::connect(&archive, &Archive::noteRaised,
                     [](const QString& message) { sayError(message); });
    dde::LinkHub hub;
    TerminationSignals termination;
    Recorder recorder(hub, archive, options);
    // The links are closed while the event loop still runs; leaving it then lets the code after
    // exec() finish the archive.
    QObject::connect(&termination, &TerminationSignals::terminationRequested, [&recorder] {
        recorder.stop();
        QCoreApplication::exit(0);
    });
    // A service's journal shows what this one records, how often and where; said once it
    // can also be ended cleanly.
    sayError(QStringLiteral("recording %1|%2 %3 every %4 ms into %5")
                 .arg(options.server, options.topic, options.items.join(u' '))
                 .arg(options.intervalMs)
                 .arg(archive.path()));
    recorder.start();
    const int status = QCoreApplication::exec();
    forwarder.reset(); // what is not sent yet goes next time, from the archive
    // Text from close() tells of something lost, and it turns even a requested end into status 1.
    if (const QString lost = archive.close(); !lost.isEmpty()) {
        sayError(lost);
        return 1;
    }
    return status;
}

} // namespace orvant::tools
