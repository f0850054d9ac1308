/*
 * Stands between the recording side and the writer that owns the database connection. open()
 * settles which file is used and in what state, then hands the connection to an ArchiveWriter;
 * ticks, item notes and alarm events reach it as queue entries. Item notes wait here until the
 * next tick takes them along. An existing writer is the only sign of being open, so calls that
 * write do nothing without one. The writer's faults and notes come back as queued signals.
 */
#include "recording/archive.h"

#include "core/string_ids.h"
#include "core/string_table.h"
#include "recording/archive_opening.h"
#include "recording/archive_writer.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace orvant::recording {

using namespace opening;

Archive::Archive(QObject* parent) : QObject(parent) {}

Archive::~Archive() = default;

QString Archive::defaultPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/Orvant/recordings.sqlite");
}

bool Archive::fail(const QString& message)
{
    m_errorText = message;
    return false;
}

bool Archive::open(const QString& path, const ArchiveLimits& limits)
{
    // An earlier writer goes before the path changes, so an open() that fails leaves the archive
    // closed.
    m_writer.reset();
    m_errorText.clear();
    m_path = QFileInfo(path.isEmpty() ? defaultPath() : path).absoluteFilePath();
    const QString folder = QFileInfo(m_path).absolutePath();
    if (!QDir().mkpath(folder))
        return fail(ResText(text::kArchiveFolderMissing).arg(folder));
    // Short: the window waits for this; the writer thread waits longer later.
    Opened opened = OpenArchiveFile(m_path, 2000);
    if (opened.status == OpenStatus::Corrupt) {
        const QString aside = MoveArchiveAside(m_path);
        if (aside.isEmpty())
            return fail(ResText(text::kArchiveNotOpened)
                            .arg(m_path + QStringLiteral(": ") + opened.detail));
        // Tried once more only: if the file is Corrupt again, the status check below turns it into
        // a failure.
        opened = OpenArchiveFile(m_path, 2000);
        if (opened.status == OpenStatus::Ready)
            m_errorText = ResText(text::kArchiveRenamedAside).arg(aside);
    }
    // A locked file still gets a writer, but with a null connection, since OpenArchiveFile() hands
    // one over only when Ready.
    if (opened.status == OpenStatus::Locked)
        m_errorText = ResText(text::kArchiveLockedAtStart).arg(m_path);
    else if (opened.status != OpenStatus::Ready)
        return fail(OpenProblemText(opened, m_path));
    // The writer thread ends before this object goes, and a queued call whose context
    // object is gone is dropped.
    auto onFault = [this](ArchiveFault fault, const QString& message) {
        QMetaObject::invokeMethod(
            this, [this, fault, message] { Q_EMIT faultRaised(fault, message); },
            Qt::QueuedConnection);
    };
    auto onNote = [this](const QString& message) {
        QMetaObject::invokeMethod(
            this, [this, message] { Q_EMIT noteRaised(message); }, Qt::QueuedConnection);
    };
    m_writer = std::make_unique<ArchiveWriter>(std::move(opened.connection), m_path, limits,
                                               std::move(onFault), std::move(onNote));
    return true;
}

QString Archive::close()
{
    if (!m_writer)
        return {};
    const ArchiveWriter::Unwritten lost = m_writer->finish();
    m_writer.reset();
    if (lost.ticks == 0)
        return {};
    // Measured from the first lost tick to the last: 1500 ms between them shows as 1.5, a single
    // tick as 0.0.
    const double seconds = double(lost.lastMs - lost.firstMs) / 1000.0;
    return ResText(text::kArchiveTicksLost).arg(lost.ticks).arg(seconds, 0, 'f', 1).arg(m_path);
}

bool Archive::isOpen() const
{
    return m_writer != nullptr;
}

QString Archive::errorText() const
{
    return m_errorText;
}

QString Archive::path() const
{
    return m_path;
}

qint64 Archive::sizeBytes() const
{
    // QFileInfo gives 0 for a missing file, so no log, or no archive yet, needs no case of its
    // own.
    return QFileInfo(m_path).size() + QFileInfo(m_path + QStringLiteral("-wal")).size();
}

void Archive::append(qint64 tickTimeMs, const std::vector<std::pair<SeriesKey, Sample>>& samples)
{
    if (!m_writer)
        return;
    // The exchange leaves m_pendingInfos empty, so a note goes out with one tick and is not sent
    // again with the next.
    m_writer->enqueue({tickTimeMs, samples, std::exchange(m_pendingInfos, {}), {}});
}

void Archive::noteItemInfo(qint64 timeMs, const SeriesKey& key, const ItemInfo& info)
{
    if (m_writer && !key.isEmpty())
        m_pendingInfos.push_back({timeMs, key, info});
}

void Archive::appendEvents(std::vector<ArchivedEvent> events)
{
    if (!m_writer || events.empty())
        return;
    // The entry is dated by the last event of the batch. Pending item notes are not taken along
    // here; they wait for a tick.
    const qint64 timeMs = events.back().event.timeMs;
    m_writer->enqueue({timeMs, {}, {}, std::move(events)});
}

void Archive::flush()
{
    if (m_writer)
        m_writer->flush();
}

} // namespace orvant::recording
