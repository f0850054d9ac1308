#pragma once

#include "app/main_window_ui.h"
#include "core/app_state.h"
#include "core/display_options.h"

#include <QDialog>

namespace orvant {

class ColorExample;
class ColorSwatch;

// Line colours of the six variables and the chart's background. The swatches hold the
// colours being edited; OK gives all seven to the display options (DialogResult 1), whose
// followers show them.
class ColorOptionsDialog : public QDialog
{
    Q_OBJECT
public:
    ColorOptionsDialog(AppState& state, DisplayOptions& options, QWidget* parent = nullptr);

private:
    QWidget* buildVariableFrames();
    QWidget* buildBackgroundAndExample();
    QWidget* buildButtons();
    void start();
    void chooseLineColor(int index);
    void chooseBackColor();
    bool chooseColor(ColorSwatch* swatch);
    void confirm();

    AppState& m_state;
    DisplayOptions& m_options;
    PerVariable<QLabel> m_varNameLabels{};
    PerVariable<ColorSwatch> m_colorLabels{};
    ColorSwatch* m_backColorLabel = nullptr;
    ColorExample* m_colExample = nullptr;
};

} // namespace orvant
