/*
 * Turns display commands into changes of DisplayOptions and carries those changes back to the
 * chart, the menu marks and the check boxes. A command writes only the option; the option's change
 * signal, wired in connectViews(), then calls the matching show function. The Bipolar and Tiled
 * boxes work in both directions, since setting them also runs their handlers, which write the
 * option again. showOptions() pushes the present values without waiting for a signal.
 */
#include "app/display_commands.h"

#include "app/info_panel.h"
#include "controls/chart/lumo_chart.h"

namespace orvant {

void DisplayCommands::connectViews(QObject* context, QAction* clockTimeAction)
{
    // The lambdas capture `this` but are tied to `context`, so this object must live until
    // `context` is destroyed.
    QObject::connect(&m_options, &DisplayOptions::gridChanged, context,
                     [this](bool on) { showGrid(on); });
    QObject::connect(&m_options, &DisplayOptions::bipolarChanged, context,
                     [this](bool on) { showBipolar(on); });
    QObject::connect(&m_options, &DisplayOptions::tiledChanged, context,
                     [this](bool on) { showTiled(on); });
    QObject::connect(&m_options, &DisplayOptions::minMaxChanged, context,
                     [this](MinMaxMode mode) { showMinMax(mode); });
    QObject::connect(&m_options, &DisplayOptions::clockAxisChanged, m_ui.chart,
                     &LumoChart::setClockAxis);
    QObject::connect(&m_options, &DisplayOptions::pointCountChanged, m_ui.chart,
                     &LumoChart::setPointCount);
    QObject::connect(&m_options, &DisplayOptions::colorsChanged, context, [this] { showColors(); });
    // Action and option drive each other. The circle ends because QAction::setChecked() emits
    // toggled only when the state really changes.
    if (clockTimeAction) {
        QObject::connect(clockTimeAction, &QAction::toggled, &m_options,
                         &DisplayOptions::setClockAxis);
        QObject::connect(&m_options, &DisplayOptions::clockAxisChanged, clockTimeAction,
                         &QAction::setChecked);
    }
}

void DisplayCommands::showOptions()
{
    showGrid(m_options.grid());
    showTiled(m_options.tiled());
    // Not showBipolar(): that would also set the Bipolar box and run its handler.
    m_ui.chart->setBiPolar(m_options.bipolar());
    m_ui.menus.bipolarAction->setChecked(m_options.bipolar());
    showMinMax(m_options.minMax());
    m_ui.chart->setClockAxis(m_options.clockAxis());
    m_ui.chart->setPointCount(m_options.pointCount());
}

void DisplayCommands::applyColors()
{
    // Variables are numbered from 1, and kVariableCount itself is included.
    for (int i = 1; i <= kVariableCount; ++i)
        m_ui.chart->setLineColor(i, m_options.lineColor(i));
    m_ui.chart->setBackColor(m_options.backColor());
}

// The samples beside the check boxes, the chart, then the selected variable's bar.
void DisplayCommands::showColors()
{
    m_info.showColorSamples();
    applyColors();
    // m_selected is a reference, so this is the variable selected now, not the one at
    // construction.
    m_info.showVariableInfo(m_selected);
}

void DisplayCommands::showGrid(bool on)
{
    m_ui.menus.gridAction->setChecked(on);
    m_ui.chart->setShowGrid(on ? 1 : 0);
}

void DisplayCommands::showBipolar(bool on)
{
    m_ui.chart->setBiPolar(on);
    m_ui.bipolarBox->setChecked(on); // runs onBipolarBoxChanged as well
    m_ui.menus.bipolarAction->setChecked(on);
}

void DisplayCommands::showTiled(bool on)
{
    m_ui.chart->setTileChart(on);
    m_ui.tiledBox->setChecked(on); // runs onTiledBoxChanged as well
    m_ui.menus.tiledAction->setChecked(on);
}

void DisplayCommands::showMinMax(MinMaxMode mode)
{
    m_ui.menus.noMinMaxAction->setChecked(mode == MinMaxMode::None);
    m_ui.menus.absoluteMinMaxAction->setChecked(mode == MinMaxMode::Absolute);
    m_ui.menus.scrollMinMaxAction->setChecked(mode == MinMaxMode::Scroll);
    m_ui.chart->setShowMinMax(static_cast<int>(mode));
}

void DisplayCommands::toggleBipolar()
{
    m_options.setBipolar(!m_options.bipolar());
    m_info.showVariableInfo(m_selected);
}

void DisplayCommands::onBipolarBoxChanged()
{
    // Runs for a click and also when showBipolar() sets the box. Only a full check counts as on.
    m_options.setBipolar(m_ui.bipolarBox->checkState() == Qt::Checked);
    m_info.showVariableInfo(m_selected);
}

void DisplayCommands::onTiledBoxChanged()
{
    m_options.setTiled(m_ui.tiledBox->checkState() == Qt::Checked);
}

void DisplayCommands::onShowLineBoxChanged(int index)
{
    // Unlike the two boxes above, a partly checked box counts as on here.
    m_ui.chart->ShowLine(index, m_ui.showLineBoxes.at(index)->checkState() != Qt::Unchecked);
}

} // namespace orvant
