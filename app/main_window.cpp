/*
 * Joins the application's parts into one window: the constructor builds the controls, gives the
 * collaborators the state and controls they share, and connects every signal. start() then loads
 * the settings, applies the command line, opens the links and shows the window. archiveTo() comes
 * before historianTo(), which needs an open archive. Values travel from the labels' links into
 * m_acquisition, and the model's signals bring item details back to the labels. Each re-link ends
 * in relinkWindow(), size changes end in applyLayout(), and closing runs shutDown() once.
 */
#include "app/main_window.h"

#include "app/config_commands.h"
#include "app/dialogs/about_dialog.h"
#include "app/help/context_help.h"
#include "app/main_window_ui_builder.h"
#include "app/run_state_view.h"
#include "app/widgets/color_sample.h"
#include "app/widgets/status_panels.h"
#include "app/widgets/twips_geometry.h"
#include "controls/bargraph/bar_graph.h"
#include "controls/chart/lumo_chart.h"
#include "controls/common/ole_color.h"
#include "core/acquisition_logic.h"
#include "core/command_line.h"
#include "core/held_messages.h"
#include "core/string_ids.h"
#include "core/string_table.h"
#include "dde/objects/link_hub.h"
#include "dde/transport/protocol.h"
#include "dde/widgets/linked_label.h"

#include "core/number_helpers.h"

#include <QApplication>
#include <QDBusConnection>
#include <QPushButton>
#include <QCloseEvent>
#include <QMenuBar>
#include <QScreen>

namespace orvant {

namespace {

// How long the status bar says that the settings were saved.
constexpr int kSavedNoteMs = 4000;

// Runs a menu command with the check mark as it was before the click: a checkable
// QAction flips itself before `triggered`, the handlers decide the mark themselves.
template <typename F> void onCommand(QAction* action, F handler)
{
    // The action is sender and context object at once, so the connection and the captured pointer
    // last no longer than the action itself. setChecked() emits toggled but not triggered, so
    // putting the mark back does not run the command again.
    QObject::connect(action, &QAction::triggered, action, [action, handler](bool checked) {
        // With the grid on, a click first turns the mark off and delivers false; setting it to
        // !false turns it on again, and the handler starts from the state the user saw.
        if (action->isCheckable())
            action->setChecked(!checked);
        handler();
    });
}

} // namespace

// Members are constructed in the order the header declares them, not in the order of this list.
// m_info therefore receives m_model before that object is constructed, and its constructor can do
// no more than keep the reference.
MainWindow::MainWindow(dde::LinkHub& hub, SettingsStore& settings, MessageReporter& reporter,
                       QWidget* parent)
    : QMainWindow(parent), m_settings(settings), m_reporter(reporter), m_notifications(reporter),
      m_info(m_state, m_ui, m_displayOptions, m_model),
      m_acquisition(m_state, m_ui, m_displayOptions, m_timer, m_info, m_model, m_notifications),
      m_links(m_state, m_ui, *this, m_notifications),
      m_display(m_displayOptions, m_ui, m_info, m_state.selectedVariable),
      m_linkDialogs(*this, m_links, hub, reporter), m_export(m_state, m_ui, m_acquisition, reporter)
{
    setObjectName(QStringLiteral("mainWindow"));
    // Fills the m_ui that the collaborators were already given. Everything below reaches through
    // its pointers, so no connection can be made before this call.
    buildMainWindowUi(*this, hub, m_ui);
    const double dpi = logicalDpiX();
    setMinimumSize(twipsToPixels(design::kMinOuterWidth, dpi),
                   twipsToPixels(design::kMinOuterHeight, dpi));
    // The design height leaves out the menu bar, so its height is added. The menus exist by now,
    // which lets the hint count them.
    resize(twipsToPixels(design::kClientWidth, dpi),
           twipsToPixels(design::kClientHeight, dpi) + menuBar()->sizeHint().height());
    // The listener brings later changes of the run state to the controls; the direct call after it
    // puts the initial state there.
    m_state.run.setListener([this] { ShowRunState(m_state.run, m_ui); });
    ShowRunState(m_state.run, m_ui);
    connectMenus();
    connectControls();
    connectLinks(hub);
    new help::ContextHelp(this);
    m_export.install(this, hub);
    // Built with the chart it steers.
    m_history = std::make_unique<HistoryView>(*m_ui.chart, m_model, m_state);
    // The steps from here on use m_history: the display commands take its clock time action, the
    // cursor readout takes a reference, and connectAlarms() gives it the alarm source. None of
    // them can move above its creation.
    m_history->install(m_ui.menus.graphicMenu);
    m_display.connectViews(this, m_history->clockTimeAction());
    m_export.setPausedSpanSource(
        [this](qint64 maxRows) { return m_history->spanCsvJob(maxRows); });
    m_cursorReadout =
        std::make_unique<CursorReadout>(*m_ui.chart, *m_history, m_model, m_info, m_ui);
    connect(m_history.get(), &HistoryView::statusChanged, m_ui.statusBar,
            &StatusPanels::setViewText);
    connectAlarms();
}

// Spreads what the alarm monitor reports: changes repaint the indicators, raised events go to the
// archive, and a started alarm goes to the notifier. Needs m_history, so the constructor calls it
// last.
void MainWindow::connectAlarms()
{
    m_history->setAlarmSource(&m_alarms);
    connect(&m_alarms, &AlarmMonitor::changed, this, [this] { m_alarmIndicators.refresh(); });
    connect(&m_alarms, &AlarmMonitor::eventsRaised, this,
            [this](const std::vector<recording::ArchivedEvent>& events) {
                // Tested at every event, because archiveTo() can set, replace or clear the archive
                // while the window runs. Events raised without an archive are not kept for a later
                // one.
                if (m_archive)
                    m_archive->appendEvents(events);
            });
    // The notifier gets two callbacks: one words an alarm from its item name, limit and worst
    // value, the other shows a text in the status bar for 4000 * 2 = 8000 ms.
    m_alarmNotifier = std::make_unique<AlarmNotifier>(
        QDBusConnection::sessionBus(),
        [this](const AlarmEntry& e) {
            return ResText(text::kAlarmNotification)
                .arg(ShortItemName(m_alarms.itemOf(e.id)), CommaToPoint(e.limit),
                     CommaToPoint(e.worstValue));
        },
        [this](const QString& text) { m_ui.statusBar->showNote(text, kSavedNoteMs * 2); });
    connect(&m_alarms, &AlarmMonitor::alarmStarted, m_alarmNotifier.get(),
            &AlarmNotifier::alarmStarted);
    // The indicators depend on the selected variable as well. Qt calls slots in the order they
    // were connected, and connectControls() has already tied these clicks to m_info, so the
    // selection has moved by the time of this refresh.
    for (QPushButton* select : {m_ui.selectPreviousButton, m_ui.selectNextButton})
        connect(select, &QPushButton::clicked, this, [this] { m_alarmIndicators.refresh(); });
}

// The window is made at the first request and reused afterwards, so repeated commands do not pile
// up windows.
AlarmLogWindow& MainWindow::showAlarmLog()
{
    if (!m_alarmLog)
        m_alarmLog = std::make_unique<AlarmLogWindow>(m_alarms, this);
    m_alarmLog->show();
    // show() does nothing for a window that is already visible, so a log hidden behind others has
    // to be raised and activated explicitly.
    m_alarmLog->raise();
    m_alarmLog->activateWindow();
    return *m_alarmLog;
}

// Members are destroyed in reverse order of declaration, so the log window, the notifier and the
// indicators go before the m_alarms and m_model they were given. The controls are children of the
// window and go later still, in the base destructor.
MainWindow::~MainWindow() = default;

// Puts the unit and description of one slot's item on its label. Slots count from 1, like the
// labels. It runs both when item details change and when a series starts.
void MainWindow::showItemInfo(int slot)
{
    const ItemInfo& info = m_model.itemInfo(slot);
    m_ui.valueLabels.at(slot)->setUnit(info.unit);
    m_ui.valueLabels.at(slot)->setToolTip(info.description);
    if (slot == m_state.selectedVariable)
        m_info.showVariableInfo(slot);
    // The readout is created after connectControls() has connected the signals that lead here, so
    // the pointer can still be null.
    if (m_cursorReadout)
        m_cursorReadout->refresh(); // the readings take the item's unit and decimals
}

void MainWindow::connectMenus()
{
    const MainMenus& m = m_ui.menus;
    // Leaving by the menu or by the button goes through close(), so both pass closeEvent() and its
    // shutdown.
    onCommand(m.exitAction, [this] { close(); });
    onCommand(m.gridAction, [this] { m_display.toggleGrid(); });
    onCommand(m.bipolarAction, [this] { m_display.toggleBipolar(); });
    onCommand(m.tiledAction, [this] { m_display.toggleTiled(); });
    onCommand(m.noMinMaxAction, [this] { m_display.showNoMinMax(); });
    onCommand(m.absoluteMinMaxAction, [this] { m_display.showAbsoluteMinMax(); });
    onCommand(m.scrollMinMaxAction, [this] { m_display.showScrollMinMax(); });
    onCommand(m.graphStartAction, [this] { m_acquisition.startRecording(); });
    onCommand(m.graphStopAction, [this] { m_acquisition.stopRecording(); });
    onCommand(m.graphClearAction, [this] { m_acquisition.clearRecording(); });
    // The links are announced as reopened only if startLinks() reports success; otherwise the
    // command ends there.
    onCommand(m.ddeStartAction, [this] {
        if (m_acquisition.startLinks())
            m_links.linksReopened();
    });
    onCommand(m.ddeStopAction, [this] { m_acquisition.stopLinks(); });
    onCommand(m.saveAction, [this] { saveSettings(); });
    // ConfigCommands is a temporary, built for the click and gone when the open call returns, so
    // no dialog state can be kept in it between commands.
    onCommand(m.scaleAction, [this] { ConfigCommands(*this, m_reporter).openScaling(); });
    onCommand(m.alarmLimitsAction,
              [this] { ConfigCommands(*this, m_reporter).openAlarmLimits(); });
    onCommand(m.alarmLogAction, [this] { showAlarmLog(); });
    onCommand(m.colorsAction, [this] { ConfigCommands(*this, m_reporter).openColors(); });
    onCommand(m.graphOptionsAction,
              [this] { ConfigCommands(*this, m_reporter).openGraphOptions(); });
    onCommand(m.helpContentsAction, [] { help::PostHelpKey(); });
    onCommand(m.aboutAction, [this] { ShowAboutBox(*this, m_ui); });
    onCommand(m.connectionAction, [this] { m_linkDialogs.openConnectionDialog(); });
    onCommand(m.writeAction, [this] { m_linkDialogs.openWriteDialog(); });
}

void MainWindow::connectControls()
{
    // The handlers run long after the loop, so each captures i by value; a reference would dangle.
    for (int i = 1; i <= kVariableCount; ++i) {
        // A check box set by the program runs its handler too, hence stateChanged.
        connect(m_ui.showLineBoxes.at(i), &QCheckBox::stateChanged, this,
                [this, i] { m_display.onShowLineBoxChanged(i); });
        // The value as the link delivers it: a label only shows it.
        connect(&m_ui.valueLabels.at(i)->link(), &dde::DdeLink::valueArrived, this,
                [this, i](const QString& value) { m_acquisition.onValueArrived(i, value); });
        connect(m_ui.valueLabels.at(i), &dde::LinkedLabel::linkError, this,
                [this, i](int err) { m_acquisition.onValueLinkError(i, err); });
        // Asked once per link the label opens; the answer lands in the model.
        dde::DdeLink& link = m_ui.valueLabels.at(i)->link();
        link.setAsksItemInfo(true);
        connect(&link, &dde::DdeLink::itemInfoArrived, this,
                [this, i](const ItemInfo& info) { m_acquisition.onItemInfoArrived(i, info); });
    }
    connect(m_ui.bipolarBox, &QCheckBox::stateChanged, this,
            [this] { m_display.onBipolarBoxChanged(); });
    connect(m_ui.tiledBox, &QCheckBox::stateChanged, this,
            [this] { m_display.onTiledBoxChanged(); });
    connect(m_ui.selectPreviousButton, &QPushButton::clicked, this,
            [this] { m_info.selectPrevious(); });
    connect(m_ui.selectNextButton, &QPushButton::clicked, this, [this] { m_info.selectNext(); });
    connect(m_ui.exitButton, &QPushButton::clicked, this, &QWidget::close);
    // Sampling has its own clock: valueArrived hands over a value whenever the link delivers one,
    // while the tick decides when a sample is due.
    connect(&m_timer, &AcquisitionTimer::tick, this, [this] { m_acquisition.onSampleTick(); });
    // What the sources say about their items shows where the values show.
    connect(&m_model, &recording::RecordingModel::itemInfoChanged, this,
            [this](int slot) { showItemInfo(slot); });
    connect(&m_model, &recording::RecordingModel::seriesStarted, this,
            [this](int slot) { showItemInfo(slot); });
    // A new point count (Options, Graph, through the display options) shows each sample at
    // its own tick again.
    connect(m_ui.chart, &LumoChart::propertyChanged, this, [this](const QString& key) {
        // The chart reports its other properties by the same signal; without the test each of them
        // would cause a redraw.
        if (key == QLatin1String("PointCount"))
            m_acquisition.redrawChart();
    });
}

// Connects the events that concern a whole server rather than a single value: the handshake, a
// server lost and a server back.
void MainWindow::connectLinks(dde::LinkHub& hub)
{
    connect(m_ui.handshakeLabel, &dde::LinkedLabel::changed, this,
            [this] { m_links.onHandshakeChanged(); });
    connect(&hub, &dde::LinkHub::linksClosed, this, [this](QObject* owner, const QString& server) {
        // The hub reports closed links with their owner, and links of other owners are none of
        // this window's concern. serverAppeared carries no owner, so every server is passed on for
        // m_links to judge.
        if (owner == this)
            m_links.serverLost(server);
    });
    connect(&hub, &dde::LinkHub::serverAppeared, this,
            [this](const QString& server) { m_links.serverReturned(server); });
    // Once m_links has re-linked after a server's return, the window refreshes with the cause that
    // leaves active slots, chart lines and run state alone.
    m_links.setRelinkedHandler([this] { relinkWindow(Relink::ServerReturned); });
}

void MainWindow::localizeCaptions()
{
    setWindowTitle(ResText(text::kAppTitle));
    m_ui.exitButton->setText(ResText(text::kExitButton));
    const MainMenus& m = m_ui.menus;
    using namespace text;
    // A menu or action without a row in these two tables keeps the caption the builder gave it, so
    // a new command needs its row to be translated.
    const std::pair<QMenu*, int> menus[] = {{m.fileMenu, kFileMenu},
                                            {m.graphicMenu, kGraphicMenu},
                                            {m.optionsMenu, kOptionsMenu},
                                            {m.helpMenu, kHelpMenu}};
    for (const auto& [menu, id] : menus)
        menu->setTitle(ResText(id));
    const std::pair<QAction*, int> items[] = {{m.exitAction, kFileExit},
                                              {m.scaleAction, kScaling},
                                              {m.alarmLimitsAction, kAlarmLimitsCommand},
                                              {m.alarmLogAction, kAlarmLogCommand},
                                              {m.gridAction, kGrid},
                                              {m.bipolarAction, kBipolar},
                                              {m.graphStartAction, kGraphStart},
                                              {m.graphStopAction, kGraphStop},
                                              {m.graphClearAction, kGraphClear},
                                              {m.noMinMaxAction, kNoMinMax},
                                              {m.absoluteMinMaxAction, kAbsoluteMinMax},
                                              {m.scrollMinMaxAction, kScrollMinMax},
                                              {m.connectionAction, kConnection},
                                              {m.writeAction, kWrite},
                                              {m.ddeStartAction, kDdeStart},
                                              {m.ddeStopAction, kDdeStop},
                                              {m.colorsAction, kColors},
                                              {m.graphOptionsAction, kGraphOptions},
                                              {m.saveAction, kSave},
                                              {m.helpContentsAction, kHelpContents},
                                              {m.aboutAction, kAbout}};
    for (const auto& [action, id] : items)
        action->setText(ResText(id));
}

// Centres within the area left free by panels. With a panel of 40 pixels at the left of a 1920
// pixel screen and a window 800 wide, x is 40 + (1880 - 800) / 2 = 580. Without any screen the
// window stays where it is.
void MainWindow::centreOnScreen()
{
    const QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
    if (!s)
        return;
    const QRect area = s->availableGeometry();
    move(area.left() + (area.width() - frameGeometry().width()) / 2,
         area.top() + (area.height() - frameGeometry().height()) / 2);
}

void MainWindow::start(const QString& commandLine)
{
    // A message of start-up waits for the finished window, so it never stands over
    // the placeholders of a half-built one.
    HeldMessages held;
    localizeCaptions();
    centreOnScreen();
    // These defaults go in before load() and ParseCommandLine(), which both receive m_state; set
    // afterwards they would wipe out what the settings or the command line had chosen.
    m_state.noConnection = true;
    m_state.warmUpTicks = 0;
    m_state.selectedVariable = 0;
    m_state.sampleInterval = kDefaultSampleInterval;

    // load() works on a copy of the marks, which setMarks() hands back to the display options
    // below.
    GraphMarks marks = m_displayOptions.marks();
    const SettingsStore::LoadResult loaded = m_settings.load(m_state, marks);
    // A problem with the settings is only held for later; start-up goes on with what m_state then
    // contains.
    if (const QString problem = m_settings.loadProblemText(loaded); !problem.isEmpty())
        held.warning(ResText(text::kErrorTitle), problem);
    m_displayOptions.setMarks(marks);

    // Follows load(), so that an interval from the settings takes the place of the default.
    m_timer.setInterval(m_state.sampleInterval);
    m_display.showOptions();
    m_ui.infoBar->setMax(100);
    ParseCommandLine(commandLine, m_state, held);
    // The chart decides the mode, and the check box, the bar and the scales follow it: the bar
    // runs from -100 to 100 when bipolar and from 0 to 100 otherwise. If setChecked() changes the
    // box, onBipolarBoxChanged() runs as well.
    const bool bipolar = m_ui.chart->biPolar();
    m_ui.bipolarBox->setChecked(bipolar);
    m_ui.infoBar->setMin(bipolar ? -100 : 0);
    InitialScales(m_state, bipolar);
    InitialAlarmLimits(m_state);
    m_ui.infoBar->setValue(0);

    // The links are opened before relinkWindow(), which refreshes the window for links already
    // made. The timer starts after that, so no tick meets a half-prepared chart.
    m_links.prepareLinks();
    m_links.linkVariables();
    relinkWindow(Relink::StartUp);
    m_timer.switchOn();
    show();
    held.passTo(m_reporter);
}

void MainWindow::archiveTo(const QString& file)
{
    // The former archive is let go before the new one is tried, and the history forgets its path
    // first. If the new file then fails, the window is left without an archive rather than with
    // the former one.
    m_history->setArchivePath(QString());
    m_archive.reset();
    QString path = file;
    // The argument wins over the settings, and the settings over the default path. An empty
    // argument with "a.db" in the settings gives "a.db".
    if (path.isEmpty())
        path = m_state.archive.file;
    if (path.isEmpty())
        path = recording::Archive::defaultPath();
    auto archive = std::make_unique<ArchiveRecorder>(*m_ui.statusBar, m_notifications);
    const recording::ArchiveLimits limits{m_state.archive.days, m_state.archive.maxMB};
    // open() receives the reporter for its messages. On failure the local recorder is dropped
    // here, and m_archive stays null.
    if (!archive->open(path, limits, m_reporter))
        return;
    // Only an opened recorder becomes m_archive, and it follows the model before the history
    // learns the path.
    m_archive = std::move(archive);
    m_archive->follow(m_model);
    m_history->setArchivePath(path);
}

void MainWindow::historianTo(const QString& server)
{
    m_historian.reset();
    m_history->setHistorian(QString(), QString());
    // A copy, so that a server given as argument holds for this link only and does not reach
    // m_state, which saveSettings() would write to the file.
    HistorianSettings settings = m_state.historian;
    if (!server.isEmpty())
        settings.server = server;
    // Forwarding takes both a server and an open archive. The early return leaves the historian
    // off and the history without one, as cleared above.
    if (settings.server.isEmpty() || !m_archive)
        return;
    historian::ForwarderOptions options;
    options.conninfo = settings.server;
    options.station = settings.station;
    options.keepDays = settings.days;
    options.archivePath = m_archive->archive().path();
    options.archiveDays = m_state.archive.days;
    m_historian = std::make_unique<HistorianLink>(*m_ui.statusBar, m_notifications);
    m_historian->start(options);
    // The past may be read from another server than the one written to; without a readServer the
    // same one serves both. An empty station is replaced by the default name here, whereas the
    // forwarder receives it as it stands.
    m_history->setHistorian(settings.readServer.isEmpty() ? settings.server : settings.readServer,
                            settings.station.isEmpty() ? historian::DefaultStationName()
                                                       : settings.station);
}

void MainWindow::relinkWindow(Relink cause)
{
    // A server's return re-opens the links it closed; which slots are active, their
    // chart lines and the run state stay as the user left them.
    if (cause != Relink::ServerReturned) {
        m_info.buildActiveList();
        // Scales are applied for StartUp only; NewConnection runs the rest of this block without
        // them, and ServerReturned skips the whole block.
        if (cause == Relink::StartUp)
            m_acquisition.applyScales();
        m_info.configureChartItems();
        applyColors();
        m_links.updateRunMenus();
    }
    m_info.showColorSamples();
    m_info.showVariableInfo(m_state.selectedVariable);
    m_links.linkHandshake();
    m_links.updateCaption();
    m_acquisition.followSeries();
    m_alarms.applyLimits();
    // applyColors() refreshed the indicators before the limits were applied, and after
    // ServerReturned it did not run at all, so they are refreshed once more.
    m_alarmIndicators.refresh();
}

void MainWindow::applyColors()
{
    m_display.applyColors();
    m_alarmIndicators.refresh(); // the alarm colour is none of the line colours
}

void MainWindow::saveSettings()
{
    // A note in the status bar on success; a failed save must not pass for a saved one.
    const SettingsStore::SaveResult saved = m_settings.save(m_state, m_displayOptions.marks());
    if (saved.written)
        m_ui.statusBar->showNote(ResText(text::kSettingsSaved), kSavedNoteMs);
    // Three outcomes: a failed save gives only the warning, a plain save only the note, and a save
    // that replaced an unreadable file gives the note and a message naming the kept copy.
    if (!saved.written)
        m_reporter.warning(
            ResText(text::kErrorTitle),
            QStringLiteral("The settings could not be written to %1.").arg(m_settings.fileName()));
    else if (saved.replacedUnreadable)
        m_reporter.information(ResText(text::kErrorTitle),
                               QStringLiteral("The settings file %1 could not be read; it has been "
                                              "kept as %2 and replaced with the current settings.")
                                   .arg(m_settings.fileName(), m_settings.keptFileName()));
}

void MainWindow::shutDown()
{
    if (m_unloaded)
        return;
    // Set before the work starts, because closing the other windows below could lead back here; a
    // second call then returns at once.
    m_unloaded = true;
    for (int i = 1; i <= kVariableCount; ++i)
        (void)m_ui.valueLabels.at(i)->setLinkMode(dde::LinkNone);
    dde::LinkedLabel* hs = m_ui.handshakeLabel;
    // An automatic handshake link says goodbye: the exit word becomes the label's text and is
    // poked to the server. The mode turns to none only afterwards, as that ends the link the poke
    // needs.
    if (hs->linkMode() == dde::LinkAutomatic) {
        (void)hs->setLinkMode(dde::LinkManual);
        hs->setText(QLatin1String(dde::kHandshakeExit));
        (void)hs->linkPoke();
    }
    (void)hs->setLinkMode(dde::LinkNone);
    // Closes the other visible top-level windows. This one is skipped because it is already
    // closing.
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (auto it = windows.crbegin(); it != windows.crend(); ++it)
        if (*it != this && (*it)->isVisible())
            (*it)->close();
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    shutDown();
    event->accept();
}

// Say the minimum is 600 x 400 and the manager sends 500 x 400. The window remembers 500 x 400 as
// refused, asks for 600 x 400 and leaves the layout to that resize. If 500 x 400 comes again, it
// equals the refused size and is laid out as it is.
void MainWindow::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    // A window manager holds the window to its minimum size; without one (or with one
    // that ignores size hints) it springs back by itself, and that resize lays it out.
    // A manager that sends the same size again insists: asking once more would only
    // start a tug of war, so the window keeps that size and the minimum layout.
    const QSize least = size().expandedTo(minimumSize());
    if (least == size()) {
        // Reaching the size it asked for must not clear the memory, or the next insistence would
        // be answered again without end. Another sufficient size, such as 700 x 500, ends the
        // dispute, and a later small size is refused afresh.
        if (size() != m_springBackSize)
            m_refusedSize = QSize();
    } else if (!isMinimized() && size() != m_refusedSize) {
        m_refusedSize = size();
        m_springBackSize = least;
        resize(least);
        return;
    }
    applyLayout();
}

void MainWindow::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    // applyLayout() does nothing while minimized, and a restored window may come back at an
    // unchanged size without a resize event, so it is laid out here.
    if (event->type() == QEvent::WindowStateChange && !isMinimized())
        applyLayout();
}

void MainWindow::applyLayout()
{
    if (isMinimized() || !m_ui.client)
        return;
    const double dpi = logicalDpiX();
    // Below the minimum the controls keep their minimum places rather than pile up.
    const QSize client = m_ui.client->size() + (minimumSize() - size()).expandedTo(QSize(0, 0));
    // The layout is computed in twips, 1440 to the inch: at 96 dpi a pixel is 15 twips, so 600
    // pixels give 9000. Rounding avoids the loss of a twip that a plain cast could cause.
    m_layout =
        ComputeMainLayout(static_cast<int>(std::lround(pixelsToTwips(client.width(), dpi))),
                          static_cast<int>(std::lround(pixelsToTwips(client.height(), dpi))));
    m_ui.chart->setSizeTwips(m_layout.chartWidth, m_layout.chartHeight);
    // The exit panel hangs below the chart. Its top comes from the size the chart reports after
    // setSizeTwips(), not from the size asked for, so the chart has to be sized first.
    RectTwips close = design::exitPanel;
    close.top = ExitPanelTop(m_ui.chart->sizeTwips().height());
    placeTwips(m_ui.exitPanel, close);
    placeTwips(m_ui.topPanel, {0, 0, m_layout.stripWidth, design::topPanel.height});
    for (int i = 1; i <= kVariableCount; ++i) {
        // The layout's lefts count from 0 and the controls from 1, so slot 1 takes entry 0.
        const auto k = static_cast<std::size_t>(i - 1);
        placeTwips(m_ui.variableFrames.at(i),
                   {m_layout.frameLefts.at(k), design::variableFrames.top, m_layout.frameWidth,
                    design::variableFrames.height});
        RectTwips value = design::valueLabels;
        value.width = m_layout.valueLabelWidth;
        placeTwips(m_ui.valueLabels.at(i), value);
        const int x1 = design::lineSampleX1;
        placeTwips(m_ui.lineSamples.at(i),
                   {x1, design::lineSampleY - 30, m_layout.sampleLineEnd - x1, 60});
        RectTwips check = design::showLineBoxes;
        check.left = m_layout.checkBoxLeft;
        placeTwips(m_ui.showLineBoxes.at(i), check);
    }
    placeTwips(m_ui.statusBar, {0, m_layout.statusTop, m_layout.stripWidth, design::stb.height});
    // Comes last, when the frames and labels have their new places.
    m_alarmIndicators.place();
}

} // namespace orvant
