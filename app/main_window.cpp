#include "app/main_window.h"

#include "app/core/command_line.h"
#include "app/core/acquisition_logic.h"
#include "app/main_window_ui_builder.h"
#include "app/widgets/color_sample.h"
#include "app/widgets/status_panels.h"
#include "app/widgets/twips_geometry.h"
#include "controls/bargraph/bar_graph.h"
#include "controls/chart/lumo_chart.h"
#include "controls/common/ole_color.h"
#include "dde/objects/link_hub.h"
#include "dde/widgets/linked_label.h"
#include "res/string_table.h"

#include <QApplication>
#include <QCloseEvent>
#include <QMenuBar>
#include <QScreen>

namespace orvant {

namespace {

constexpr std::array<std::uint32_t, kVariableCount> kDefaultColors{
    0xFF0000, 0x00FFFF, 0xFF00FF, 0x0000FF, 0xFFFF00, 0x00FF00};

// Runs a menu command with the check mark as it was before the click: a checkable
// QAction flips itself before `triggered`, the handlers decide the mark themselves.
template <typename F> void onCommand(QAction* action, F handler)
{
    QObject::connect(action, &QAction::triggered, action, [action, handler](bool checked) {
        if (action->isCheckable())
            action->setChecked(!checked);
        handler();
    });
}

} // namespace

MainWindow::MainWindow(dde::LinkHub& hub, SettingsStore& settings, MessageReporter& reporter,
                       QWidget* parent)
    : QMainWindow(parent), m_settings(settings), m_reporter(reporter), m_info(m_state, m_ui),
      m_acquisition(m_state, m_ui, m_timer, m_info, reporter),
      m_links(m_state, m_ui, *this, reporter), m_display(m_ui, m_info, m_state.selectedVariable)
{
    setObjectName(QStringLiteral("frmMain"));
    BuildMainWindowUi(*this, hub, m_ui);
    const double dpi = logicalDpiX();
    setMinimumSize(twipsToPixels(design::kMinOuterWidth, dpi),
                   twipsToPixels(design::kMinOuterHeight, dpi));
    resize(twipsToPixels(design::kClientWidth, dpi),
           twipsToPixels(design::kClientHeight, dpi) + menuBar()->sizeHint().height());
    connectMenus();
    connectControls();
    connectLinks(hub);
}

MainWindow::~MainWindow() = default;

void MainWindow::connectMenus()
{
    const MainMenus& m = m_ui.menus;
    onCommand(m.mnuExit, [this] { close(); });
    onCommand(m.mnuGraphGrid, [this] { m_display.mnuGraphGrid_Click(); });
    onCommand(m.mnuGraphBipolar, [this] { m_display.mnuGraphBipolar_Click(); });
    onCommand(m.mnuGraphTile, [this] { m_display.mnuGraphTile_Click(); });
    onCommand(m.mnuGraphNoMinMax, [this] { m_display.mnuGraphNoMinMax_Click(); });
    onCommand(m.mnuGraphMinMaxAbs, [this] { m_display.mnuGraphMinMaxAbs_Click(); });
    onCommand(m.mnuGraphScrollMinMax, [this] { m_display.mnuGraphScrollMinMax_Click(); });
    onCommand(m.mnuGraphStart, [this] { m_acquisition.mnuGraphStart_Click(); });
    onCommand(m.mnuGraphStop, [this] { m_acquisition.mnuGraphStop_Click(); });
    onCommand(m.mnuGraphClear, [this] { m_acquisition.mnuGraphClear_Click(); });
    onCommand(m.mnuDDEStart, [this] {
        m_acquisition.mnuDDEStart_Click();
        if (m_ui.menus.mnuDDEStop->isEnabled())
            m_links.LinksReopened();
    });
    onCommand(m.mnuDDEStop, [this] { m_acquisition.mnuDDEStop_Click(); });
    onCommand(m.mnuOptionSave, [this] { mnuOptionSave_Click(); });
}

void MainWindow::connectControls()
{
    for (int i = 1; i <= kVariableCount; ++i) {
        // A check box set by the program runs its handler too, hence stateChanged.
        connect(m_ui.chkShowItem.at(i), &QCheckBox::stateChanged, this,
                [this, i] { m_display.chkShowItem_Click(i); });
        connect(m_ui.lblReg1.at(i), &dde::LinkedLabel::changed, this,
                [this, i] { m_acquisition.lblReg1_Change(i); });
        connect(m_ui.lblReg1.at(i), &dde::LinkedLabel::linkError, this,
                [this, i](int err) { m_acquisition.lblReg1_LinkError(i, err); });
    }
    connect(m_ui.chkBipolar, &QCheckBox::stateChanged, this, [this] { m_display.chkBipolar_Click(); });
    connect(m_ui.chkTiled, &QCheckBox::stateChanged, this, [this] { m_display.chkTiled_Click(); });
    connect(m_ui.cmdLeft, &QPushButton::clicked, this, [this] { m_info.cmdLeft_Click(); });
    connect(m_ui.cmdRight, &QPushButton::clicked, this, [this] { m_info.cmdRight_Click(); });
    connect(m_ui.cmdClose, &QPushButton::clicked, this, &QWidget::close);
    connect(&m_timer, &AcquisitionTimer::tick, this, [this] { m_acquisition.Timer1_Timer(); });
}

void MainWindow::connectLinks(dde::LinkHub& hub)
{
    connect(m_ui.txtHandshake, &dde::LinkedLabel::changed, this, [this] { m_links.txtHandshake_Change(); });
    connect(&hub, &dde::LinkHub::linksClosed, this, [this](QObject* owner, const QString& server) {
        if (owner == this)
            m_links.ServerLost(server);
    });
    connect(&hub, &dde::LinkHub::serverAppeared, this,
            [this](const QString& server) { m_links.ServerReturned(server); });
    m_links.setRelinkedHandler([this] {
        m_info.ShowColorSamples();
        m_info.ShowVariableInfo(m_state.selectedVariable);
    });
}

void MainWindow::LocalizeCaptions()
{
    setWindowTitle(ResText(101));
    m_ui.cmdClose->setText(ResText(128));
    const MainMenus& m = m_ui.menus;
    const std::pair<QMenu*, int> menus[] = {
        {m.MnuFile, 104}, {m.MnuGraphic, 106}, {m.MnuOption, 121}, {m.MnuHelp, 125}};
    for (const auto& [menu, id] : menus)
        menu->setTitle(ResText(id));
    const std::pair<QAction*, int> items[] = {
        {m.mnuExit, 105},           {m.mnuGraphScale, 107},    {m.mnuGraphGrid, 108},
        {m.mnuGraphBipolar, 109},   {m.mnuGraphStart, 110},    {m.mnuGraphStop, 111},
        {m.mnuGraphClear, 115},     {m.mnuGraphNoMinMax, 113}, {m.mnuGraphMinMaxAbs, 112},
        {m.mnuGraphScrollMinMax, 114}, {m.mnuDDEConnection, 117}, {m.mnuDDEWrite, 118},
        {m.mnuDDEStart, 119},       {m.mnuDDEStop, 120},       {m.mnuOptionColors, 122},
        {m.mnuOptionGraph, 123},    {m.mnuOptionSave, 124},    {m.mnuHelpContents, 126},
        {m.mnuAbout, 127}};
    for (const auto& [action, id] : items)
        action->setText(ResText(id));
}

void MainWindow::centreOnScreen()
{
    const QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
    if (!s)
        return;
    const QRect area = s->availableGeometry();
    move(area.left() + (area.width() - frameGeometry().width()) / 2,
         area.top() + (area.height() - frameGeometry().height()) / 2);
}

void MainWindow::applyDisplayMarks()
{
    const MainMenus& m = m_ui.menus;
    m_ui.Graph->setShowGrid(m.mnuGraphGrid->isChecked() ? 1 : 0);
    const bool tiled = m.mnuGraphTile->isChecked();
    m_ui.chkTiled->setChecked(tiled);
    m_ui.Graph->setTileChart(tiled);
    m_ui.Graph->setBiPolar(m.mnuGraphBipolar->isChecked());
    m_ui.Graph->setShowMinMax(m.mnuGraphNoMinMax->isChecked()    ? 0
                              : m.mnuGraphMinMaxAbs->isChecked() ? 1
                                                                 : 2);
    m_ui.ggInfoColor->setMax(100);
}

GraphMarks MainWindow::currentMarks() const
{
    const MainMenus& m = m_ui.menus;
    return GraphMarks{m.mnuGraphGrid->isChecked(), m.mnuGraphBipolar->isChecked(),
                      m.mnuGraphTile->isChecked()};
}

void MainWindow::Form_Load(const QString& commandLine)
{
    LocalizeCaptions();
    centreOnScreen();
    m_state.noConnection = true;
    m_state.warmUpTicks = 0;
    m_state.selectedVariable = 0;
    m_state.backgroundColor = 0xC0C0C0;
    for (int i = 1; i <= kVariableCount; ++i)
        m_state.slot(i).color = kDefaultColors.at(static_cast<std::size_t>(i - 1));
    m_state.pointsPerVariable = 200;
    m_state.sampleInterval = 1000;

    GraphMarks marks = currentMarks();
    m_settings.load(m_state, marks);
    m_ui.menus.mnuGraphGrid->setChecked(marks.grid);
    m_ui.menus.mnuGraphBipolar->setChecked(marks.bipolar);
    m_ui.menus.mnuGraphTile->setChecked(marks.tiled);

    m_timer.setInterval(m_state.sampleInterval);
    applyDisplayMarks();
    ParseCommandLine(commandLine, m_state, m_reporter);
    const bool bipolar = m_ui.Graph->biPolar();
    m_ui.chkBipolar->setChecked(bipolar);
    m_ui.ggInfoColor->setMin(bipolar ? -100 : 0);
    InitialScales(m_state, bipolar);
    m_ui.ggInfoColor->setValue(0);

    m_links.PrepareLinks();
    m_links.LinkVariables();
    m_info.BuildActiveList();
    m_acquisition.ApplyScales();
    m_info.ConfigureChartItems();
    ApplyColors();
    m_info.ShowColorSamples();
    m_links.UpdateRunMenus();
    m_info.ShowVariableInfo(m_state.selectedVariable);
    m_links.LinkHandshake();
    m_timer.switchOn();
}

void MainWindow::ApplyColors()
{
    for (int i = 1; i <= kVariableCount; ++i)
        m_ui.Graph->setLineColor(i, m_state.slot(i).color);
    m_ui.Graph->setBackColor(m_state.backgroundColor);
}

void MainWindow::mnuOptionSave_Click()
{
    // Silent on success; a failed save must not pass for a saved one.
    if (!m_settings.save(m_state, currentMarks()))
        m_reporter.warning(ResText(167), QStringLiteral("The settings could not be written to %1.")
                                             .arg(m_settings.fileName()));
}

void MainWindow::Form_Unload()
{
    if (m_unloaded)
        return;
    m_unloaded = true;
    for (int i = 1; i <= kVariableCount; ++i)
        (void)m_ui.lblReg1.at(i)->setLinkMode(dde::LinkNone);
    dde::LinkedLabel* hs = m_ui.txtHandshake;
    if (hs->linkMode() == dde::LinkAutomatic) {
        (void)hs->setLinkMode(dde::LinkManual);
        hs->setText(QStringLiteral("EXIT"));
        (void)hs->linkPoke();
    }
    (void)hs->setLinkMode(dde::LinkNone);
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (auto it = windows.crbegin(); it != windows.crend(); ++it)
        if (*it != this && (*it)->isVisible())
            (*it)->close();
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    Form_Unload();
    event->accept();
}

void MainWindow::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    Form_Resize();
}

void MainWindow::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange && !isMinimized())
        Form_Resize();
}

void MainWindow::Form_Resize()
{
    if (isMinimized() || !m_ui.client)
        return;
    const double dpi = logicalDpiX();
    const QSize client = m_ui.client->size();
    m_layout = ComputeMainLayout(static_cast<int>(std::lround(pixelsToTwips(client.width(), dpi))),
                                 static_cast<int>(std::lround(pixelsToTwips(client.height(), dpi))));
    m_ui.Graph->setSizeTwips(m_layout.chartWidth, m_layout.chartHeight);
    RectTwips close = design::pnlClose;
    close.top = ExitPanelTop(m_ui.Graph->sizeTwips().height());
    placeTwips(m_ui.pnlClose, close);
    placeTwips(m_ui.pnlTop, {0, 0, m_layout.stripWidth, design::pnlTop.height});
    for (int i = 1; i <= kVariableCount; ++i) {
        const auto k = static_cast<std::size_t>(i - 1);
        placeTwips(m_ui.lblVarName.at(i), {m_layout.frameLefts.at(k), design::lblVarName.top,
                                           m_layout.frameWidth, design::lblVarName.height});
        RectTwips value = design::lblReg1;
        value.width = m_layout.valueLabelWidth;
        placeTwips(m_ui.lblReg1.at(i), value);
        const int x1 = design::xLineColorX1;
        placeTwips(m_ui.xLineColor.at(i),
                   {x1, design::xLineColorY - 30, m_layout.sampleLineEnd - x1, 60});
        RectTwips check = design::chkShowItem;
        check.left = m_layout.checkBoxLeft;
        placeTwips(m_ui.chkShowItem.at(i), check);
    }
    placeTwips(m_ui.Stb, {0, m_layout.statusTop, m_layout.stripWidth, design::stb.height});
}

} // namespace orvant
