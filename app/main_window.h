#pragma once

#include "app/acquisition.h"
#include "app/alarm_indicators.h"
#include "app/alarm_log_window.h"
#include "app/alarm_monitor.h"
#include "app/alarm_notifier.h"
#include "app/archive_recorder.h"
#include "app/cursor_readout.h"
#include "app/display_commands.h"
#include "app/export_commands.h"
#include "app/historian_link.h"
#include "app/history_view.h"
#include "app/info_panel.h"
#include "app/link_dialog_commands.h"
#include "app/main_window_ui.h"
#include "app/variable_links.h"
#include "core/acquisition_timer.h"
#include "core/app_state.h"
#include "core/main_layout.h"
#include "core/notification_reporter.h"
#include "core/settings_store.h"
#include "recording/recording_model.h"

#include <QMainWindow>
#include <memory>

namespace orvant {

// What changed the value links before the window's re-link sequence runs.
enum class Relink
{
    StartUp,
    NewConnection,
    ServerReturned
};

// mainWindow: owns the application state and the controls, and composes the collaborators
// that each handle one concern.
class MainWindow : public QMainWindow
{
    Q_OBJECT
public:
    MainWindow(dde::LinkHub& hub, SettingsStore& settings, MessageReporter& reporter,
               QWidget* parent = nullptr);
    ~MainWindow() override;

    // Start-up from the DDE command line ("server topic item1 ... item6"); shows the
    // window once it is ready.
    void start(const QString& commandLine);

    // Archives every tick that feeds the chart from now on: to `file`, else to the
    // [Archive] File of the settings, else to the default path. A file that cannot be
    // used is reported once and the window goes on without archiving.
    void archiveTo(const QString& file);
    // Forwards the archive to the historian of the settings (`server` overrides it) and
    // reads the past from it; nothing when none is named or there is no archive.
    void historianTo(const QString& server);
    // Null until archiveTo().
    ArchiveRecorder* archiveRecorder() { return m_archive.get(); }

    void saveSettings();
    void applyColors();
    // What follows every re-link of the value links (start-up, the connection dialog's OK,
    // a server's return): the active list, the chart's items, colours and scales, the run
    // state, the info panel, the handshake, the caption and the recorded series.
    void relinkWindow(Relink cause);

    AppState& state() { return m_state; }
    const recording::RecordingModel& recording() const { return m_model; }
    MainWindowUi& ui() { return m_ui; }
    Acquisition& acquisition() { return m_acquisition; }
    DisplayOptions& displayOptions() { return m_displayOptions; }
    InfoPanel& info() { return m_info; }
    ExportCommands& exports() { return m_export; }
    HistoryView& history() { return *m_history; }
    AlarmMonitor& alarms() { return m_alarms; }
    AlarmIndicators& alarmIndicators() { return m_alarmIndicators; }
    AlarmNotifier& alarmNotifier() { return *m_alarmNotifier; }
    // Opens (or raises) the alarm log window.
    AlarmLogWindow& showAlarmLog();
    AcquisitionTimer& timer() { return m_timer; }
    const MainLayout& layoutTwips() const { return m_layout; }
    bool unloaded() const { return m_unloaded; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void localizeCaptions();
    void centreOnScreen();
    void applyLayout();
    void shutDown();
    void connectMenus();
    void connectControls();
    void showItemInfo(int slot);
    void connectLinks(dde::LinkHub& hub);
    void connectAlarms();

    AppState m_state;
    MainWindowUi m_ui;
    SettingsStore& m_settings;
    MessageReporter& m_reporter;
    NotificationReporter m_notifications; // for what link notifications raise
    AcquisitionTimer m_timer;
    DisplayOptions m_displayOptions;
    InfoPanel m_info;
    recording::RecordingModel m_model;
    AlarmMonitor m_alarms{m_state, m_model};
    Acquisition m_acquisition;
    VariableLinks m_links;
    DisplayCommands m_display;
    LinkDialogCommands m_linkDialogs;
    ExportCommands m_export;
    std::unique_ptr<ArchiveRecorder> m_archive;
    std::unique_ptr<HistorianLink> m_historian;
    std::unique_ptr<HistoryView> m_history;
    std::unique_ptr<CursorReadout> m_cursorReadout;
    AlarmIndicators m_alarmIndicators{m_state, m_ui, m_alarms, m_displayOptions};
    std::unique_ptr<AlarmNotifier> m_alarmNotifier;
    std::unique_ptr<AlarmLogWindow> m_alarmLog;
    MainLayout m_layout;
    QSize m_refusedSize;    // a size below the minimum that we answered by springing back
    QSize m_springBackSize; // the size we then asked for
    bool m_unloaded = false;
};

} // namespace orvant
