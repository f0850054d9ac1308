#include "app/main_window_ui.h"

#include "app/main_window_ui_builder.h"
#include "app/widgets/color_sample.h"
#include "app/widgets/status_panels.h"
#include "app/widgets/twips_geometry.h"
#include "controls/bargraph/bar_graph.h"
#include "controls/chart/lumo_chart.h"
#include "controls/common/property_bag.h"
#include "dde/widgets/linked_label.h"

#include <QMainWindow>
#include <QMenuBar>

namespace orvant {

namespace {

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

void buildFileAndGraphicMenus(QMenuBar* bar, MainMenus& m)
{
    m.MnuFile = addMenu(bar, "MnuFile", QStringLiteral("&File"));
    m.mnuExit = addItem(m.MnuFile, "mnuExit", QStringLiteral("E&xit"), QKeySequence(Qt::CTRL | Qt::Key_X));

    m.MnuGraphic = addMenu(bar, "MnuGraphic", QStringLiteral("&Graphic"));
    m.mnuGraphScale = addItem(m.MnuGraphic, "mnuGraphScale", QStringLiteral("Sca&ling ..."),
                              QKeySequence(Qt::CTRL | Qt::Key_L));
    m.mnuGraphGrid = addItem(m.MnuGraphic, "mnuGraphGrid", QStringLiteral("Gri&d"),
                             QKeySequence(Qt::CTRL | Qt::Key_D), true);
    m.mnuGraphBipolar = addItem(m.MnuGraphic, "mnuGraphBipolar", QStringLiteral("&Bipolar"),
                                QKeySequence(Qt::CTRL | Qt::Key_B), true);
    m.mnuGraphBipolar->setChecked(true);
    m.mnuGraphTile = addItem(m.MnuGraphic, "mnuGraphTile", QStringLiteral("&Tiled"),
                             QKeySequence(Qt::CTRL | Qt::Key_T), true);
    m.MnuGraphic->addSeparator();
    m.mnuGraphStart = addItem(m.MnuGraphic, "mnuGraphStart", QStringLiteral("St&art"));
    m.mnuGraphStop = addItem(m.MnuGraphic, "mnuGraphStop", QStringLiteral("St&op"));
    m.mnuGraphClear = addItem(m.MnuGraphic, "mnuGraphClear", QStringLiteral("&Clear"));
    m.MnuGraphic->addSeparator();
    m.mnuGraphNoMinMax = addItem(m.MnuGraphic, "mnuGraphNoMinMax",
                                 QStringLiteral("Do Not Show Min/Max"), {}, true);
    m.mnuGraphMinMaxAbs = addItem(m.MnuGraphic, "mnuGraphMinMaxAbs",
                                  QStringLiteral("Show Absolut Maximum"), {}, true);
    m.mnuGraphMinMaxAbs->setChecked(true);
    m.mnuGraphScrollMinMax = addItem(m.MnuGraphic, "mnuGraphScrollMinMax",
                                     QStringLiteral("Scroll Min/Max Values"), {}, true);
}

void buildOtherMenus(QMenuBar* bar, MainMenus& m)
{
    m.MnuDDE = addMenu(bar, "MnuDDE", QStringLiteral("&DDE"));
    m.mnuDDEConnection = addItem(m.MnuDDE, "mnuDDEConnection", QStringLiteral("C&onnection ..."),
                                 QKeySequence(Qt::CTRL | Qt::Key_O));
    m.mnuDDEWrite = addItem(m.MnuDDE, "mnuDDEWrite", QStringLiteral("&Write ..."),
                            QKeySequence(Qt::CTRL | Qt::Key_W));
    m.MnuDDE->addSeparator();
    m.mnuDDEStart = addItem(m.MnuDDE, "mnuDDEStart", QStringLiteral("St&art"));
    m.mnuDDEStop = addItem(m.MnuDDE, "mnuDDEStop", QStringLiteral("St&op"));

    m.MnuOption = addMenu(bar, "MnuOption", QStringLiteral("&Options"));
    m.mnuOptionColors = addItem(m.MnuOption, "mnuOptionColors", QStringLiteral("&Colors ..."),
                                QKeySequence(Qt::CTRL | Qt::Key_C));
    m.mnuOptionGraph = addItem(m.MnuOption, "mnuOptionGraph", QStringLiteral("&Graph ..."),
                               QKeySequence(Qt::CTRL | Qt::Key_G));
    m.MnuOption->addSeparator();
    m.mnuOptionSave = addItem(m.MnuOption, "mnuOptionSave", QStringLiteral("&Save"),
                              QKeySequence(Qt::CTRL | Qt::Key_S));

    m.MnuHelp = addMenu(bar, "MnuHelp", QStringLiteral("&Help"));
    m.mnuHelpContents = addItem(m.MnuHelp, "mnuHelpContents", QStringLiteral("&Contents ..."),
                                QKeySequence(Qt::CTRL | Qt::Key_F1));
    m.mnuAbout = addItem(m.MnuHelp, "mnuAbout", QStringLiteral("&About ..."),
                         QKeySequence(Qt::CTRL | Qt::Key_A));

    // Their dialogs are not part of this build yet.
    for (QAction* a : {m.mnuGraphScale, m.mnuDDEConnection, m.mnuDDEWrite, m.mnuOptionColors,
                       m.mnuOptionGraph, m.mnuHelpContents, m.mnuAbout})
        a->setEnabled(false);
}

template <typename W> W* child(QWidget* parent, const QString& name, const RectTwips& r)
{
    auto* w = new W(parent);
    w->setObjectName(name);
    placeTwips(w, r);
    return w;
}

QString indexed(const char* name, int i)
{
    return QStringLiteral("%1_%2").arg(QLatin1String(name)).arg(i);
}

void buildVariableFrame(MainWindowUi& ui, dde::LinkHub& hub, int i)
{
    RectTwips frame = design::lblVarName;
    frame.left = design::varNameLefts.at(static_cast<std::size_t>(i - 1));
    auto* box = child<QGroupBox>(ui.pnlTop, indexed("lblVarName", i), frame);
    ui.lblVarName.at(i) = box;

    auto* value = new dde::LinkedLabel(hub, box);
    value->setObjectName(indexed("lblReg1", i));
    placeTwips(value, design::lblReg1);
    value->setText(QStringLiteral("0000000000"));
    ui.lblReg1.at(i) = value;

    ui.chkShowItem.at(i) = child<QCheckBox>(box, indexed("chkShowItem", i), design::chkShowItem);
    const int x1 = design::xLineColorX1;
    ui.xLineColor.at(i) = child<ColorSample>(
        box, indexed("xLineColor", i),
        {x1, design::xLineColorY - 30, design::xLineColorX2 - x1, 60});
}

void buildTopStrip(MainWindowUi& ui, dde::LinkHub& hub)
{
    ui.pnlTop = child<QFrame>(ui.client, QStringLiteral("pnlTop"), design::pnlTop);
    for (int i = 1; i <= kVariableCount; ++i)
        buildVariableFrame(ui, hub, i);
}

QLabel* rightAligned(QLabel* label, const QString& text)
{
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    label->setText(text);
    return label;
}

void buildInfoPanel(MainWindowUi& ui)
{
    ui.pnlLeft1 = child<QFrame>(ui.client, QStringLiteral("pnlLeft1"), design::pnlLeft1);
    ui.lblInfoMax = rightAligned(child<QLabel>(ui.pnlLeft1, QStringLiteral("lblInfoMax"), design::lblInfoMax),
                                 QStringLiteral("100"));
    ui.ggInfoColor = child<BarGraph>(ui.pnlLeft1, QStringLiteral("ggInfoColor"), design::ggInfoColor);
    ui.lblInfoMin = rightAligned(child<QLabel>(ui.pnlLeft1, QStringLiteral("lblInfoMin"), design::lblInfoMin),
                                 QStringLiteral("-100"));
    ui.lblInfoVarName = child<QLabel>(ui.pnlLeft1, QStringLiteral("lblInfoVarName"), design::lblInfoVarName);
    ui.lblInfoVarName->setText(QStringLiteral("VarName"));
}

void buildLeftColumn(MainWindowUi& ui)
{
    buildInfoPanel(ui);
    ui.pnlLeft2 = child<QFrame>(ui.client, QStringLiteral("pnlLeft2"), design::pnlLeft2);
    ui.cmdLeft = child<QPushButton>(ui.pnlLeft2, QStringLiteral("cmdLeft"), design::cmdLeft);
    ui.cmdLeft->setText(QStringLiteral("<"));
    ui.cmdRight = child<QPushButton>(ui.pnlLeft2, QStringLiteral("cmdRight"), design::cmdRight);
    ui.cmdRight->setText(QStringLiteral(">"));

    ui.frmOptions = child<QGroupBox>(ui.client, QStringLiteral("frmOptions"), design::frmOptions);
    ui.chkBipolar = child<QCheckBox>(ui.frmOptions, QStringLiteral("chkBipolar"), design::chkBipolar);
    ui.chkBipolar->setText(QStringLiteral("Bipolar"));
    ui.chkTiled = child<QCheckBox>(ui.frmOptions, QStringLiteral("chkTiled"), design::chkTiled);
    ui.chkTiled->setText(QStringLiteral("Tiled"));

    ui.pnlClose = child<QFrame>(ui.client, QStringLiteral("pnlClose"), design::pnlClose);
    ui.cmdClose = child<QPushButton>(ui.pnlClose, QStringLiteral("cmdClose"), design::cmdClose);
    ui.cmdClose->setText(QStringLiteral("E&xit"));
}

void buildChartAndStatus(MainWindowUi& ui, dde::LinkHub& hub)
{
    ui.Graph = child<LumoChart>(ui.client, QStringLiteral("Graph"), design::graph);
    // The window's stored design of the chart: every property at its default but this one.
    PropertyBag stored;
    stored.setValue(QStringLiteral("ShowMinMax"), 0);
    ui.Graph->restore(stored);
    ui.Stb = child<StatusPanels>(ui.client, QStringLiteral("Stb"), design::stb);
    ui.txtHandshake = new dde::LinkedLabel(hub, ui.client);
    ui.txtHandshake->setObjectName(QStringLiteral("txtHandshake"));
    placeTwips(ui.txtHandshake, design::txtHandshake);
    ui.txtHandshake->setText(QStringLiteral("Handshake"));
    ui.txtHandshake->setVisible(false);
}

} // namespace

void BuildMainWindowUi(QMainWindow& window, dde::LinkHub& hub, MainWindowUi& ui)
{
    ui.client = new QWidget(&window);
    ui.client->setObjectName(QStringLiteral("client"));
    ui.client->setAutoFillBackground(true);
    QPalette grey = ui.client->palette();
    grey.setColor(QPalette::Window, QColor(0xC0, 0xC0, 0xC0));
    ui.client->setPalette(grey);
    window.setCentralWidget(ui.client);
    buildFileAndGraphicMenus(window.menuBar(), ui.menus);
    buildOtherMenus(window.menuBar(), ui.menus);
    buildTopStrip(ui, hub);
    buildLeftColumn(ui);
    buildChartAndStatus(ui, hub);
}

} // namespace orvant
