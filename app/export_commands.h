#pragma once

#include "app/history_view.h"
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
class QThread;

namespace orvant {

class Acquisition;

namespace dde {
class LinkHub;
}

// The most rows an export of a span of the past writes: a little more than a day at the
// fastest interval (864000 ticks), some 100 MB of CSV with eight items. A wider span is
// refused, so an export can neither fill the memory nor run for minutes.
inline constexpr qint64 kMaxExportRows = 1000000;

// File, Export data and File, Save picture: the ticks the chart shows, as CSV with the
// time of every tick and each value under the item it was recorded from, and as a PNG of
// the chart at its size on screen. Every file is written
// whole or not at all. A span of the past is read and built on a worker thread while the
// window goes on; the command waits (disabled) until that export is written.
class ExportCommands : public QObject
{
    Q_OBJECT
public:
    ExportCommands(const AppState& state, MainWindowUi& ui, Acquisition& acquisition,
                   MessageReporter& reporter);
    // Waits for an export still being built.
    ~ExportCommands() override;

    // Puts the two commands into the File menu, above Exit. A pipe's reader is awaited
    // at most the hub's link time-out.
    void install(QWidget* window, const dde::LinkHub& hub);

    // While the chart shows a span of the past, its CSV comes from here instead: a job of at
    // most the given rows, or none while live.
    using SpanSource = std::function<std::optional<SpanCsvJob>(qint64 maxRows)>;
    void setPausedSpanSource(SpanSource source) { m_pausedSpan = std::move(source); }
    void setMaxSpanRows(qint64 rows) { m_maxSpanRows = rows; }

    // What the chart holds (live); writeCsv() also writes a span of the past, waiting for it.
    QByteArray csvText() const;
    bool writeCsv(const QString& path, QString* error) const;
    bool writePicture(const QString& path, QString* error) const;

    // The menu commands: ask for a file, write it, report a failure.
    void exportData();
    void savePicture();
    void exportDataTo(const QString& path);
    void savePictureTo(const QString& path);
    bool isExporting() const { return m_worker != nullptr; }

    QAction* exportAction() const { return m_exportAction; }
    QAction* pictureAction() const { return m_pictureAction; }

signals:
    // An export of a span of the past has been written, or its failure reported.
    void spanExportFinished();

private:
    QString askFileName(const QString& caption, const QString& filter, const QString& suffix);
    void reportFailure(const QString& path, const QString& reason);
    // For a few seconds in the status bar: the rows written and the file's name.
    void noteExported(const QString& path, qint64 rows);
    int waitMs() const;
    void startSpanExport(const QString& path, SpanCsvJob job);
    void finishSpanExport(const QString& path, const SpanCsv& csv);
    QString refusal(const SpanCsv& csv) const;

    const AppState& m_state;
    MainWindowUi& m_ui;
    MessageReporter& m_reporter;
    const recording::RecordingModel& m_model; // kept by the acquisition
    QWidget* m_window = nullptr;
    const dde::LinkHub* m_hub = nullptr;
    QAction* m_exportAction = nullptr;
    QAction* m_pictureAction = nullptr;
    SpanSource m_pausedSpan;
    qint64 m_maxSpanRows = kMaxExportRows;
    QThread* m_worker = nullptr; // the export of a span being built, if any
};

// Encoded whole before the file is touched, then written as WriteWholeFile does: a
// failure leaves an earlier file as it was, a pipe or a device is written in place.
bool WritePicture(const QPixmap& picture, const QString& path, QString* error,
                  int waitMs = kDefaultWriteWaitMs);

} // namespace orvant
