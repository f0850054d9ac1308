#include "app/display_commands.h"

#include "app/info_panel.h"
#include "controls/chart/lumo_chart.h"

namespace orvant {

void DisplayCommands::toggleGrid()
{
    QAction* item = m_ui.menus.gridAction;
    const bool wasChecked = item->isChecked();
    item->setChecked(!wasChecked);
    m_ui.chart->setShowGrid(wasChecked ? 0 : 1);
}

void DisplayCommands::toggleBipolar()
{
    QAction* item = m_ui.menus.bipolarAction;
    const bool turnOn = !item->isChecked();
    m_ui.chart->setBiPolar(turnOn);
    m_ui.bipolarBox->setChecked(turnOn); // runs onBipolarBoxChanged as well
    item->setChecked(turnOn);
    m_info.showVariableInfo(m_selected);
}

void DisplayCommands::onBipolarBoxChanged()
{
    const bool on = m_ui.bipolarBox->checkState() == Qt::Checked;
    m_ui.menus.bipolarAction->setChecked(on);
    m_ui.chart->setBiPolar(on);
    m_info.showVariableInfo(m_selected);
}

void DisplayCommands::toggleTiled()
{
    QAction* item = m_ui.menus.tiledAction;
    const bool turnOn = !item->isChecked();
    m_ui.chart->setTileChart(turnOn);
    m_ui.tiledBox->setChecked(turnOn);
    item->setChecked(m_ui.chart->tileChart());
}

void DisplayCommands::onTiledBoxChanged()
{
    const bool on = m_ui.tiledBox->checkState() == Qt::Checked;
    m_ui.menus.tiledAction->setChecked(on);
    m_ui.chart->setTileChart(on);
}

void DisplayCommands::onShowLineBoxChanged(int index)
{
    m_ui.chart->ShowLine(index, m_ui.showLineBoxes.at(index)->checkState() != Qt::Unchecked);
}

void DisplayCommands::chooseMinMax(QAction* chosen, int mode)
{
    if (chosen->isChecked())
        return;
    for (QAction* a : {m_ui.menus.noMinMaxAction, m_ui.menus.absoluteMinMaxAction,
                       m_ui.menus.scrollMinMaxAction})
        a->setChecked(a == chosen);
    m_ui.chart->setShowMinMax(mode);
}

} // namespace orvant
