/*
 * Creates the menus and child controls of the main window and stores plain pointers to them in the
 * MainWindowUi given by the caller. buildMainWindowUi() makes the client widget first and then
 * runs one helper for each region, which places its controls at their design positions in twips.
 * Qt parents own everything created, so the struct must not be used after the window is gone. No
 * signal is connected here; captions and texts are initial ones, which the window can replace
 * later.
 */
#include "app/main_window_ui.h"

#include "app/help/context_ids.h"
#include "app/main_window_ui_builder.h"
#include "app/widgets/color_sample.h"
#include "app/widgets/indexed_name.h"
#include "app/widgets/status_panels.h"
#include "app/widgets/twips_geometry.h"
#include "controls/bargraph/bar_graph.h"
#include "controls/chart/lumo_chart.h"
#include "controls/common/property_bag.h"
#include "dde/transport/protocol.h"
#include "dde/widgets/linked_label.h"

#include <QFont>
#include <QMainWindow>
#include <QMenuBar>

namespace orvant {

namespace {

// The menu owns the new action. An empty key sequence means no shortcut, and a checkable action
// flips its own mark at each click.
QAction* addItem(QMenu* menu, const char* name, const QString& caption,
                 const QKeySequence& shortcut = {}, bool checkable = false)
{
    auto* a = menu->addAction(caption);
    a->setObjectName(QLatin1String(name));
    a->setShortcut(shortcut);
    a->setCheckable(checkable);
    return a;
}

QMenu* addMenu(QMenuBar* bar, const char* name, const QString& caption)
{
    QMenu* m = bar->addMenu(caption);
    m->setObjectName(QLatin1String(name));
    return m;
}

// With the Ctrl key, X, L, J, D, B, T, O, W, C, G, S, F1 and A are taken across both menu
// builders. A second action on the same key would make the shortcut ambiguous, and Qt would then
// trigger neither of them.
void buildFileAndGraphicMenus(QMenuBar* bar, MainMenus& m)
{
    m.fileMenu = addMenu(bar, "fileMenu", QStringLiteral("&File"));
    m.exitAction = addItem(m.fileMenu, "exitAction", QStringLiteral("E&xit"),
                           QKeySequence(Qt::CTRL | Qt::Key_X));

    m.graphicMenu = addMenu(bar, "graphicMenu", QStringLiteral("&Graphic"));
    m.scaleAction = addItem(m.graphicMenu, "scaleAction", QStringLiteral("Sca&ling ..."),
                            QKeySequence(Qt::CTRL | Qt::Key_L));
    m.alarmLimitsAction =
        addItem(m.graphicMenu, "alarmLimitsAction", QStringLiteral("Ala&rm limits ..."));
    m.alarmLogAction = addItem(m.graphicMenu, "alarmLogAction", QStringLiteral("Alarm lo&g"),
                               QKeySequence(Qt::CTRL | Qt::Key_J));
    m.gridAction = addItem(m.graphicMenu, "gridAction", QStringLiteral("Gri&d"),
                           QKeySequence(Qt::CTRL | Qt::Key_D), true);
    m.bipolarAction = addItem(m.graphicMenu, "bipolarAction", QStringLiteral("&Bipolar"),
                              QKeySequence(Qt::CTRL | Qt::Key_B), true);
    // Marks set during building run no command: nothing is connected yet, and setChecked() does
    // not emit triggered.
    m.bipolarAction->setChecked(true);
    m.tiledAction = addItem(m.graphicMenu, "tiledAction", QStringLiteral("&Tiled"),
                            QKeySequence(Qt::CTRL | Qt::Key_T), true);
    m.graphicMenu->addSeparator();
    m.graphStartAction = addItem(m.graphicMenu, "graphStartAction", QStringLiteral("St&art"));
    m.graphStopAction = addItem(m.graphicMenu, "graphStopAction", QStringLiteral("St&op"));
    m.graphClearAction = addItem(m.graphicMenu, "graphClearAction", QStringLiteral("&Clear"));
    m.graphicMenu->addSeparator();
    // The three min/max choices are independent checkable actions without an action group, so Qt
    // does not clear one when another is chosen; their handlers have to. The empty braces stand
    // for no shortcut and are needed to reach the checkable argument.
    m.noMinMaxAction =
        addItem(m.graphicMenu, "noMinMaxAction", QStringLiteral("Do Not Show Min/Max"), {}, true);
    m.absoluteMinMaxAction = addItem(m.graphicMenu, "absoluteMinMaxAction",
                                     QStringLiteral("Show Absolut Maximum"), {}, true);
    m.absoluteMinMaxAction->setChecked(true);
    m.scrollMinMaxAction = addItem(m.graphicMenu, "scrollMinMaxAction",
                                   QStringLiteral("Scroll Min/Max Values"), {}, true);
}

// Menus appear on the bar in the order they are added, so this has to run after
// buildFileAndGraphicMenus() to give File, Graphic, DDE, Options, Help.
void buildOtherMenus(QMenuBar* bar, MainMenus& m)
{
    m.ddeMenu = addMenu(bar, "ddeMenu", QStringLiteral("&DDE"));
    m.connectionAction = addItem(m.ddeMenu, "connectionAction", QStringLiteral("C&onnection ..."),
                                 QKeySequence(Qt::CTRL | Qt::Key_O));
    m.writeAction = addItem(m.ddeMenu, "writeAction", QStringLiteral("&Write ..."),
                            QKeySequence(Qt::CTRL | Qt::Key_W));
    m.ddeMenu->addSeparator();
    m.ddeStartAction = addItem(m.ddeMenu, "ddeStartAction", QStringLiteral("St&art"));
    m.ddeStopAction = addItem(m.ddeMenu, "ddeStopAction", QStringLiteral("St&op"));

    m.optionsMenu = addMenu(bar, "optionsMenu", QStringLiteral("&Options"));
    m.colorsAction = addItem(m.optionsMenu, "colorsAction", QStringLiteral("&Colors ..."),
                             QKeySequence(Qt::CTRL | Qt::Key_C));
    m.graphOptionsAction =
        addItem(m.optionsMenu, "graphOptionsAction", QStringLiteral("&Graph ..."),
                QKeySequence(Qt::CTRL | Qt::Key_G));
    m.optionsMenu->addSeparator();
    m.saveAction = addItem(m.optionsMenu, "saveAction", QStringLiteral("&Save"),
                           QKeySequence(Qt::CTRL | Qt::Key_S));

    m.helpMenu = addMenu(bar, "helpMenu", QStringLiteral("&Help"));
    m.helpContentsAction =
        addItem(m.helpMenu, "helpContentsAction", QStringLiteral("&Contents ..."),
                QKeySequence(Qt::CTRL | Qt::Key_F1));
    m.aboutAction = addItem(m.helpMenu, "aboutAction", QStringLiteral("&About ..."),
                            QKeySequence(Qt::CTRL | Qt::Key_A));
}

// Creates a control that its parent owns, positioned relative to that parent. W must be
// constructible from the parent alone; a LinkedLabel also takes the hub and is therefore built by
// hand.
template <typename W> W* child(QWidget* parent, const QString& name, const RectTwips& r)
{
    auto* w = new W(parent);
    w->setObjectName(name);
    placeTwips(w, r);
    return w;
}

// Builds the frame of one variable with its value label, check box and line sample. i runs from 1
// to kVariableCount, while the design's lefts count from 0, so frame 1 takes entry 0.
void buildVariableFrame(MainWindowUi& ui, dde::LinkHub& hub, int i)
{
    // A copy of the shared design rectangle: the frames differ only in their left edge.
    // applyLayout() later replaces left and width to suit the window.
    RectTwips frame = design::variableFrames;
    frame.left = design::varNameLefts.at(static_cast<std::size_t>(i - 1));
    auto* box = child<QGroupBox>(ui.topPanel, indexed("variableFrames", i), frame);
    ui.variableFrames.at(i) = box;

    auto* value = new dde::LinkedLabel(hub, box);
    value->setObjectName(indexed("valueLabels", i));
    placeTwips(value, design::valueLabels);
    value->setText(QStringLiteral("0000000000"));
    ui.valueLabels.at(i) = value;

    ui.showLineBoxes.at(i) =
        child<QCheckBox>(box, indexed("showLineBoxes", i), design::showLineBoxes);
    // The sample is a strip 60 twips high, centred on the design line: a line at 500 gives 470 to
    // 530, which is 4 pixels at 96 dpi. applyLayout() uses the same 30 and 60, so a change belongs
    // in both places.
    const int x1 = design::lineSampleX1;
    ui.lineSamples.at(i) =
        child<ColorSample>(box, indexed("lineSamples", i),
                           {x1, design::lineSampleY - 30, design::lineSampleX2 - x1, 60});
}

void buildTopStrip(MainWindowUi& ui, dde::LinkHub& hub)
{
    ui.topPanel = child<QFrame>(ui.client, QStringLiteral("topPanel"), design::topPanel);
    for (int i = 1; i <= kVariableCount; ++i)
        buildVariableFrame(ui, hub, i);
}

// Returns the label it was given, so that creating, aligning and storing it fit in one expression.
QLabel* rightAligned(QLabel* label, const QString& text)
{
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    label->setText(text);
    return label;
}

void buildInfoPanel(MainWindowUi& ui)
{
    ui.infoPanel = child<QFrame>(ui.client, QStringLiteral("infoPanel"), design::infoPanel);
    ui.infoMaxLabel = rightAligned(
        child<QLabel>(ui.infoPanel, QStringLiteral("infoMaxLabel"), design::infoMaxLabel),
        QStringLiteral("100"));
    ui.infoBar = child<BarGraph>(ui.infoPanel, QStringLiteral("infoBar"), design::infoBar);
    // The two labels start with the bipolar range, -100 to 100.
    ui.infoMinLabel = rightAligned(
        child<QLabel>(ui.infoPanel, QStringLiteral("infoMinLabel"), design::infoMinLabel),
        QStringLiteral("-100"));
    ui.infoNameLabel =
        child<QLabel>(ui.infoPanel, QStringLiteral("infoNameLabel"), design::infoNameLabel);
    ui.infoNameLabel->setText(QStringLiteral("VarName"));
    ui.infoDifferenceLabel = child<QLabel>(ui.infoPanel, QStringLiteral("infoDifferenceLabel"),
                                           design::infoDifferenceLabel);
    ui.infoDifferenceLabel->setAlignment(Qt::AlignCenter);
    ui.infoDifferenceLabel->setWordWrap(true);
    // A little smaller than the panel's other texts, so that "Difference:" fits beside the bar.
    QFont small = ui.infoDifferenceLabel->font();
    // The factor leaves fractions, 10 points becoming 8.5, hence the floating-point getter and
    // setter.
    small.setPointSizeF(small.pointSizeF() * 0.85);
    ui.infoDifferenceLabel->setFont(small);
    // Hidden explicitly, so that showing the window does not bring it up with the other children;
    // it appears only when something shows it.
    ui.infoDifferenceLabel->hide();
}

void buildLeftColumn(MainWindowUi& ui)
{
    buildInfoPanel(ui);
    ui.selectPanel = child<QFrame>(ui.client, QStringLiteral("selectPanel"), design::selectPanel);
    ui.selectPreviousButton = child<QPushButton>(
        ui.selectPanel, QStringLiteral("selectPreviousButton"), design::selectPreviousButton);
    ui.selectPreviousButton->setText(QStringLiteral("<"));
    ui.selectNextButton = child<QPushButton>(ui.selectPanel, QStringLiteral("selectNextButton"),
                                             design::selectNextButton);
    ui.selectNextButton->setText(QStringLiteral(">"));

    ui.optionsFrame =
        child<QGroupBox>(ui.client, QStringLiteral("optionsFrame"), design::optionsFrame);
    // Starts unchecked; start() sets it from the chart's mode once the signals are connected, so
    // its handler then runs if the state changes.
    ui.bipolarBox =
        child<QCheckBox>(ui.optionsFrame, QStringLiteral("bipolarBox"), design::bipolarBox);
    ui.bipolarBox->setText(QStringLiteral("Bipolar"));
    ui.tiledBox = child<QCheckBox>(ui.optionsFrame, QStringLiteral("tiledBox"), design::tiledBox);
    ui.tiledBox->setText(QStringLiteral("Tiled"));

    // The design's top is only a first position: applyLayout() moves the panel to follow the
    // height of the chart.
    ui.exitPanel = child<QFrame>(ui.client, QStringLiteral("exitPanel"), design::exitPanel);
    ui.exitButton =
        child<QPushButton>(ui.exitPanel, QStringLiteral("exitButton"), design::exitButton);
    ui.exitButton->setText(QStringLiteral("E&xit"));
}

void buildChartAndStatus(MainWindowUi& ui, dde::LinkHub& hub)
{
    ui.chart = child<LumoChart>(ui.client, QStringLiteral("chart"), design::graph);
    // The window's stored design of the chart: every property at its default but this one.
    PropertyBag stored;
    stored.setValue(QStringLiteral("ShowMinMax"), 0);
    // Restored before the window connects to the chart's propertyChanged, so this change reaches
    // none of its handlers.
    ui.chart->restore(stored);
    ui.statusBar = child<StatusPanels>(ui.client, QStringLiteral("statusBar"), design::stb);
    // This label exists for its link, not for display: the window listens to its changes and at
    // shutdown pokes the exit word through it. Hiding it explicitly keeps it out of sight when the
    // window is shown.
    ui.handshakeLabel = new dde::LinkedLabel(hub, ui.client);
    ui.handshakeLabel->setObjectName(QStringLiteral("handshakeLabel"));
    placeTwips(ui.handshakeLabel, design::handshakeLabel);
    ui.handshakeLabel->setText(QLatin1String(dde::kHandshakeItem));
    ui.handshakeLabel->setVisible(false);
}

} // namespace

void buildMainWindowUi(QMainWindow& window, dde::LinkHub& hub, MainWindowUi& ui)
{
    ui.client = new QWidget(&window);
    ui.client->setObjectName(QStringLiteral("client"));
    // A plain child widget does not paint its own background, so without this the grey set below
    // would not be filled in. Its children inherit the palette.
    ui.client->setAutoFillBackground(true);
    QPalette grey = ui.client->palette();
    grey.setColor(QPalette::Window, QColor(0xC0, 0xC0, 0xC0));
    ui.client->setPalette(grey);
    // The window takes ownership of the client widget, and the panels, the chart and the status
    // bar are created inside it.
    window.setCentralWidget(ui.client);
    buildFileAndGraphicMenus(window.menuBar(), ui.menus);
    buildOtherMenus(window.menuBar(), ui.menus);
    buildTopStrip(ui, hub);
    buildLeftColumn(ui);
    buildChartAndStatus(ui, hub);
    // Receives nothing but the window and so can reach only controls that exist by now; it has to
    // stay after all the builders.
    help::ApplyContextIds(window);
}

} // namespace orvant
