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
    void toggleGrid();
    void toggleBipolar();
    void onBipolarBoxChanged();
    void toggleTiled();
    void onTiledBoxChanged();
    void onShowLineBoxChanged(int index);
    void showNoMinMax() { chooseMinMax(m_ui.menus.noMinMaxAction, 0); }
    void showAbsoluteMinMax() { chooseMinMax(m_ui.menus.absoluteMinMaxAction, 1); }
    void showScrollMinMax() { chooseMinMax(m_ui.menus.scrollMinMaxAction, 2); }

private:
    void chooseMinMax(QAction* chosen, int mode);

    MainWindowUi& m_ui;
    InfoPanel& m_info;
    const int& m_selected;
};

} // namespace orvant
