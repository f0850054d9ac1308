#pragma once

#include "app/main_window_ui.h"
#include "core/app_state.h"
#include "core/file_writing.h"
#include "core/message_reporter.h"
#include "recording/recording_model.h"

#include <QByteArray>
#include <QObject>
#include <QPixmap>
#include <QString>
#include <functional>
#include <optional>

class QAction;

namespace orvant {

class Acquisition;

namespace dde {
class LinkHub;
}

// File, Export data and File, Save picture: the ticks the chart shows, as CSV with the
// time of every tick and each value under the item it was recorded from, and as a PNG of
// the chart at its size on screen. Every file is written
// whole or not at all.
class ExportCommands : public QObject
{
    Q_OBJECT
public:
    ExportCommands(const AppState& state, MainWindowUi& ui, Acquisition& acquisition,
                   MessageReporter& reporter);

    // Puts the two commands into the File menu, above Exit. A pipe's reader is awaited
    // at most the hub's link time-out.
    void install(QWidget* window, const dde::LinkHub& hub);

    // While the chart shows a span of the past, its CSV comes from here instead.
    void setPausedSpanSource(std::function<std::optional<QByteArray>()> source)
    {
        m_pausedSpan = std::move(source);
    }

    QByteArray csvText() const;
    bool writeCsv(const QString& path, QString* error) const;
    bool writePicture(const QString& path, QString* error) const;

    // The menu commands: ask for a file, write it, report a failure.
    void exportData();
    void savePicture();
    void exportDataTo(const QString& path);
    void savePictureTo(const QString& path);

    QAction* exportAction() const { return m_exportAction; }
    QAction* pictureAction() const { return m_pictureAction; }

private:
    QString askFileName(const QString& caption, const QString& filter, const QString& suffix);
    void reportFailure(const QString& path, const QString& reason);
    int waitMs() const;

    const AppState& m_state;
    MainWindowUi& m_ui;
    MessageReporter& m_reporter;
    const recording::RecordingModel& m_model; // kept by the acquisition
    QWidget* m_window = nullptr;
    const dde::LinkHub* m_hub = nullptr;
    QAction* m_exportAction = nullptr;
    QAction* m_pictureAction = nullptr;
    std::function<std::optional<QByteArray>()> m_pausedSpan;
};

// Encoded whole before the file is touched, then written as WriteWholeFile does: a
// failure leaves an earlier file as it was, a pipe or a device is written in place.
bool WritePicture(const QPixmap& picture, const QString& path, QString* error,
                  int waitMs = kDefaultWriteWaitMs);

} // namespace orvant
