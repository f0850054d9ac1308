#pragma once

#include "app/main_window_ui.h"

namespace orvant {

class InfoPanel;

// The chart's display options from the Graphic menu and the window's check boxes,
// keeping menu check marks, check boxes and chart in step.
class DisplayCommands
{
public:
    DisplayCommands(MainWindowUi& ui, InfoPanel& info, const int& selectedVariable)
        : m_ui(ui), m_info(info), m_selected(selectedVariable)
    {
    }

    // Menu handlers see the check mark as it was before the click.
    void mnuGraphGrid_Click();
    void mnuGraphBipolar_Click();
    void chkBipolar_Click();
    void mnuGraphTile_Click();
    void chkTiled_Click();
    void chkShowItem_Click(int index);
    void mnuGraphNoMinMax_Click() { chooseMinMax(m_ui.menus.mnuGraphNoMinMax, 0); }
    void mnuGraphMinMaxAbs_Click() { chooseMinMax(m_ui.menus.mnuGraphMinMaxAbs, 1); }
    void mnuGraphScrollMinMax_Click() { chooseMinMax(m_ui.menus.mnuGraphScrollMinMax, 2); }

private:
    void chooseMinMax(QAction* chosen, int mode);

    MainWindowUi& m_ui;
    InfoPanel& m_info;
    const int& m_selected;
};

} // namespace orvant
