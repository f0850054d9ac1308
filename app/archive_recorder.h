#pragma once

#include "core/message_reporter.h"
#include "recording/archive.h"
#include "recording/recording_model.h"
#include "recording/series.h"

#include <QObject>
#include <QTimer>
#include <utility>
#include <vector>

namespace orvant {

class StatusPanels;

// Appends the ticks that feed the chart to the archive and shows in the status bar where
// it is and how large. Faults of the running archive go through the notification reporter,
// so that they never stack.
class ArchiveRecorder : public QObject
{
    Q_OBJECT
public:
    ArchiveRecorder(StatusPanels& status, MessageReporter& notifications,
                    QObject* parent = nullptr);

    // False when the file cannot be used; the reason, and the note left when a damaged
    // archive was renamed aside, go once to `reporter`.
    bool open(const QString& path, const recording::ArchiveLimits& limits,
              MessageReporter& reporter);
    bool isOpen() const { return m_archive.isOpen(); }

    // Appends every tick `model` records from now on.
    void follow(const recording::RecordingModel& model);
    void flush() { m_archive.flush(); }
    void appendEvents(const std::vector<recording::ArchivedEvent>& events)
    {
        m_archive.appendEvents(events);
    }
    // Writes what is queued and ends the archive; the user's text when ticks were lost.
    QString close() { return m_archive.close(); }
    const recording::Archive& archive() const { return m_archive; }

private:
    void append(qint64 tickTimeMs, const recording::TickSamples& samples);
    void showSize();

    StatusPanels& m_status;
    MessageReporter& m_notifications;
    recording::Archive m_archive;
    QTimer m_sizeTimer;
};

} // namespace orvant
