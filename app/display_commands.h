#pragma once

#include "app/main_window_ui.h"
#include "core/display_options.h"

namespace orvant {

class InfoPanel;

// The chart's display options from the Graphic menu, the window's check boxes and the
// dialogs of Options. The commands change the options; the menu's check marks, the check
// boxes, the colour samples and the chart follow the options' signals, in the order the
// window has always shown them.
class DisplayCommands
{
public:
    DisplayCommands(DisplayOptions& options, MainWindowUi& ui, InfoPanel& info,
                    const int& selectedVariable)
        : m_options(options), m_ui(ui), m_info(info), m_selected(selectedVariable)
    {
    }

    // From now on the menu, the check boxes and the chart follow the options, and so does
    // `clockTimeAction` (which may be null).
    void connectViews(QObject* context, QAction* clockTimeAction);
    // Brings the menu, the Tiled box and the chart to the options whether they changed or
    // not; the Bipolar box is the window's to set at start-up, the colours its re-link's.
    void showOptions();
    // The chart's line and background colours as the options hold them.
    void applyColors();

    void toggleGrid() { m_options.setGrid(!m_options.grid()); }
    void toggleBipolar();
    void onBipolarBoxChanged();
    void toggleTiled() { m_options.setTiled(!m_options.tiled()); }
    void onTiledBoxChanged();
    void onShowLineBoxChanged(int index);
    void showNoMinMax() { m_options.setMinMax(MinMaxMode::None); }
    void showAbsoluteMinMax() { m_options.setMinMax(MinMaxMode::Absolute); }
    void showScrollMinMax() { m_options.setMinMax(MinMaxMode::Scroll); }

private:
    void showGrid(bool on);
    void showBipolar(bool on);
    void showTiled(bool on);
    void showMinMax(MinMaxMode mode);
    void showColors();

    DisplayOptions& m_options;
    MainWindowUi& m_ui;
    InfoPanel& m_info;
    const int& m_selected;
};

} // namespace orvant
