/*
 * Feeds recorded ticks and item information into an archive file and reports on that file. open()
 * starts the archive and a repeating timer for the status text, and follow() connects a model
 * whose signals then drive the writing. Faults and notes raised by the archive come back as
 * signals, faults to the notification reporter and notes to the status bar. The two setup steps
 * may come in either order, since the writing handlers check that the archive is open.
 */
#include "app/archive_recorder.h"

#include "app/widgets/status_panels.h"
#include "core/string_ids.h"
#include "core/string_table.h"

#include <QDateTime>
#include <QDir>

namespace orvant {

namespace {

constexpr int kSizeRefreshMs = 5000;
constexpr int kNoteMs = 10000;

} // namespace

ArchiveRecorder::ArchiveRecorder(StatusPanels& status, MessageReporter& notifications,
                                 QObject* parent)
    : QObject(parent), m_status(status), m_notifications(notifications)
{
    // Raised on the archive's writer thread: queued, so the message opens on the window's.
    connect(
        &m_archive, &recording::Archive::faultRaised, this,
        [this](recording::ArchiveFault, const QString& message) {
            m_notifications.warning(ResText(text::kErrorTitle), message);
        },
        Qt::QueuedConnection);
    connect(&m_archive, &recording::Archive::noteRaised, this, [this](const QString& message) {
        m_status.showNote(message, kNoteMs);
        // Without this the size shown could lag by up to kSizeRefreshMs.
        showSize();
    });
    connect(&m_sizeTimer, &QTimer::timeout, this, &ArchiveRecorder::showSize);
}

bool ArchiveRecorder::open(const QString& path, const recording::ArchiveLimits& limits,
                           MessageReporter& reporter)
{
    const bool opened = m_archive.open(path, limits);
    // A text can be present even when opening succeeded, so it is tested apart from the result:
    // information if the archive is usable, a warning if not.
    if (const QString problem = m_archive.errorText(); !problem.isEmpty()) {
        if (opened)
            reporter.information(ResText(text::kErrorTitle), problem);
        else
            reporter.warning(ResText(text::kErrorTitle), problem);
    }
    if (opened) {
        // Shown at once, because the timer first fires after a full interval.
        showSize();
        m_sizeTimer.start(kSizeRefreshMs);
    }
    return opened;
}

void ArchiveRecorder::follow(const recording::RecordingModel& model)
{
    // A second call with the same model would connect again and append each tick twice.
    connect(&model, &recording::RecordingModel::tickRecorded, this, &ArchiveRecorder::append);
    // What a server says about a series goes in with the time it was said.
    connect(&model, &recording::RecordingModel::itemInfoChanged, this, [this, &model](int slot) {
        if (m_archive.isOpen())
            m_archive.noteItemInfo(QDateTime::currentMSecsSinceEpoch(), model.seriesKey(slot),
                                   model.itemInfo(slot));
    });
}

void ArchiveRecorder::append(qint64 tickTimeMs, const recording::TickSamples& samples)
{
    if (m_archive.isOpen())
        m_archive.append(tickTimeMs, samples);
}

void ArchiveRecorder::showSize()
{
    // Bytes to binary megabytes with one decimal: 1572864 bytes show as 1.5.
    const double mb = static_cast<double>(m_archive.sizeBytes()) / (1024.0 * 1024.0);
    const QString path = QDir::toNativeSeparators(m_archive.path());
    m_status.setArchiveText(ResText(text::kArchiveStatus).arg(path).arg(mb, 0, 'f', 1), path);
}

} // namespace orvant
