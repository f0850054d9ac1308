#include "tools/archive/record_command.h"

#include "core/number_helpers.h"
#include "core/settings_store.h"
#include "core/termination_signals.h"
#include "dde/objects/dde_link.h"
#include "dde/objects/link_hub.h"
#include "recording/archive.h"
#include "tools/common/option_words.h"
#include "tools/common/text_out.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDateTime>
#include <QTimer>
#include <algorithm>
#include <cmath>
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

// A text without any digit ("", "N/A", a JSON word) holds no number: a gap, not a zero.
Sample sampleOfText(qint64 timeMs, const QString& text)
{
    const bool hasDigit =
        std::any_of(text.begin(), text.end(), [](QChar c) { return c.isDigit(); });
    const std::optional<double> number = hasDigit ? TryDecimalReading(text) : std::nullopt;
    if (!number)
        return {timeMs, SampleKind::NoValue, 0.0};
    return {timeMs, SampleKind::Value, *number};
}

// A limit of the [Archive] settings; below one reads as one, as the window reads it.
int archiveLimit(const SettingsStore& settings, const QString& key, int fallback)
{
    const QString text =
        settings.readText(QStringLiteral("Archive"), key, QString::number(fallback));
    const std::optional<double> number = ReadWholeNumber(text);
    return number ? int(std::clamp(std::round(*number), 1.0, 1.0e9)) : fallback;
}

// The archive the settings name, with their limits; the command line's file first.
bool openArchive(Archive& archive, const QString& commandLineFile)
{
    const SettingsStore settings;
    recording::ArchiveLimits limits;
    limits.days = archiveLimit(settings, QStringLiteral("Days"), limits.days);
    limits.maxMB = archiveLimit(settings, QStringLiteral("MaxMB"), int(limits.maxMB));
    const QString file =
        commandLineFile.isEmpty()
            ? settings.readText(QStringLiteral("Archive"), QStringLiteral("File"), QString())
            : commandLineFile;
    if (!archive.open(file, limits)) {
        sayError(archive.errorText());
        return false;
    }
    if (!archive.errorText().isEmpty())
        sayError(archive.errorText());
    return true;
}

// Samples every item once per interval: the last value text received, or an outage while
// the item has no open link.
class Recorder : public QObject
{
public:
    Recorder(dde::LinkHub& hub, Archive& archive, const RecordOptions& options)
        : m_hub(hub), m_archive(archive), m_options(options)
    {
        const QString topic = m_options.server + u'|' + m_options.topic;
        for (const QString& item : m_options.items) {
            auto link = std::make_unique<dde::DdeLink>(m_hub, this);
            link->setLinkTopic(topic);
            link->setLinkItem(item);
            const std::size_t index = m_links.size();
            connect(link.get(), &dde::DdeLink::valueArrived, this,
                    [this, index](const QString& value) { m_texts[index] = value; });
            m_links.push_back(std::move(link));
            m_keys.push_back({m_options.server, m_options.topic, item});
        }
        m_texts.resize(m_links.size());
        connect(&m_hub, &dde::LinkHub::serverAppeared, this, [this](const QString& server) {
            if (server == m_options.server)
                linkAll();
        });
        connect(&m_hub, &dde::LinkHub::linksClosed, this, [this] {
            sayError(QStringLiteral("the server \"%1\" left the bus; recording outages")
                           .arg(m_options.server));
        });
        m_tickTimer.setTimerType(Qt::PreciseTimer);
        m_tickTimer.callOnTimeout(this, &Recorder::onSampleTick);
        m_relinkTimer.callOnTimeout(this, [this] {
            if (m_hub.isServerRunning(m_options.server))
                linkAll();
        });
    }

    void start()
    {
        linkAll();
        if (std::none_of(m_links.begin(), m_links.end(),
                         [](const auto& link) { return link->linkMode() == dde::LinkAutomatic; }))
            sayError(QStringLiteral("no item of %1|%2 could be linked; recording outages "
                                      "until the server answers")
                           .arg(m_options.server, m_options.topic));
        m_tickTimer.start(m_options.intervalMs);
        m_relinkTimer.start(kRelinkMs);
    }

    void stop()
    {
        m_tickTimer.stop();
        for (auto& link : m_links)
            (void)link->setLinkMode(dde::LinkNone);
    }

private:
    void linkAll()
    {
        for (auto& link : m_links) {
            if (link->linkMode() != dde::LinkAutomatic)
                (void)link->setLinkMode(dde::LinkAutomatic);
        }
    }

    void onSampleTick()
    {
        if (!QDBusConnection::sessionBus().isConnected()) {
            sayError(QStringLiteral("lost the connection to the D-Bus session bus"));
            QCoreApplication::exit(1);
            return;
        }
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        std::vector<std::pair<SeriesKey, Sample>> samples;
        samples.reserve(m_links.size());
        for (std::size_t i = 0; i < m_links.size(); ++i) {
            const bool linked = m_links[i]->linkMode() == dde::LinkAutomatic;
            samples.emplace_back(m_keys[i], linked ? sampleOfText(now, m_texts[i])
                                                   : Sample{now, SampleKind::Outage, 0.0});
        }
        m_archive.append(now, samples);
    }

    dde::LinkHub& m_hub;
    Archive& m_archive;
    RecordOptions m_options;
    std::vector<std::unique_ptr<dde::DdeLink>> m_links;
    std::vector<SeriesKey> m_keys;
    std::vector<QString> m_texts;
    QTimer m_tickTimer;
    QTimer m_relinkTimer;
};

} // namespace

std::optional<QString> ParseRecordOptions(const QStringList& args, RecordOptions* options)
{
    qsizetype i = 0;
    for (; i < args.size() && args.at(i).startsWith(QLatin1String("--")); ++i) {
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
    return std::nullopt;
}

int recordCommand(const QStringList& args)
{
    RecordOptions options;
    if (const auto error = ParseRecordOptions(args, &options)) {
        sayError(*error);
        return -1;
    }
    Archive archive;
    if (!openArchive(archive, options.archiveFile))
        return 1;
    QObject::connect(&archive, &Archive::faultRaised,
                     [](recording::ArchiveFault, const QString& message) { sayError(message); });
    dde::LinkHub hub;
    TerminationSignals termination;
    Recorder recorder(hub, archive, options);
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
    archive.flush();
    return status;
}

} // namespace orvant::tools
