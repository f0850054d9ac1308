/*
 * Switches the chart's display options from menu items and check boxes. Menu handlers derive the
 * new state by inverting the old check mark, while check box handlers read a box that has already
 * changed. Bipolar and tiled exist in both places, so their handlers set chart, menu and box
 * alike; the bipolar ones then refresh the variable info.
 */
#include "config/display_commands.h"

#include "app/info_panel.h"
#include "controls/chart/lumo_chart.h"

namespace orvant {

void DisplayCommands::mnuGraphGrid_Click()
{
    QAction* item = m_ui.menus.mnuGraphGrid;
    const bool wasChecked = item->isChecked();
    item->setChecked(!wasChecked);
    m_ui.Graph->setShowGrid(wasChecked ? 0 : 1);
}

void DisplayCommands::mnuGraphBipolar_Click()
{
    QAction* item = m_ui.menus.mnuGraphBipolar;
    const bool turnOn = !item->isChecked();
    m_ui.Graph->setBiPolar(turnOn);
    m_ui.chkBipolar->setChecked(turnOn); // runs chkBipolar_Click as well
    item->setChecked(turnOn);
    m_info.ShowVariableInfo(m_selected);
}

void DisplayCommands::chkBipolar_Click()
{
    const bool on = m_ui.chkBipolar->checkState() == Qt::Checked;
    m_ui.menus.mnuGraphBipolar->setChecked(on);
    m_ui.Graph->setBiPolar(on);
    m_info.ShowVariableInfo(m_selected);
}

void DisplayCommands::mnuGraphTile_Click()
{
    QAction* item = m_ui.menus.mnuGraphTile;
    const bool turnOn = !item->isChecked();
    m_ui.Graph->setTileChart(turnOn);
    m_ui.chkTiled->setChecked(turnOn);
    // The mark takes what the chart reports after the change, not the wish in turnOn.
    item->setChecked(m_ui.Graph->tileChart());
}

void DisplayCommands::chkTiled_Click()
{
    const bool on = m_ui.chkTiled->checkState() == Qt::Checked;
    m_ui.menus.mnuGraphTile->setChecked(on);
    m_ui.Graph->setTileChart(on);
}

void DisplayCommands::chkShowItem_Click(int index)
{
    // A partly checked box also counts as shown.
    m_ui.Graph->ShowLine(index, m_ui.chkShowItem.at(index)->checkState() != Qt::Unchecked);
}

void DisplayCommands::chooseMinMax(QAction* chosen, int mode)
{
    // Clicking the mode already in force changes nothing, so a click cannot clear its mark.
    if (chosen->isChecked())
        return;
    for (QAction* a : {m_ui.menus.mnuGraphNoMinMax, m_ui.menus.mnuGraphMinMaxAbs,
                       m_ui.menus.mnuGraphScrollMinMax})
        a->setChecked(a == chosen);
    m_ui.Graph->setShowMinMax(mode);
}

} // namespace orvant
