#pragma once

#include "app/main_window_ui.h"
#include "core/app_state.h"
#include "core/message_reporter.h"
#include "core/scaling_rules.h"

#include <QDialog>

class QLineEdit;

namespace orvant {

// Scale bounds and dynamic scaling of the six variables. Reads the bounds from the chart
// when it opens; OK validates the boxes and stores them in the state (DialogResult 1),
// for the opener to hand them to the chart. The "set dyn." boxes act at once.
class ScaleDialog : public QDialog
{
    Q_OBJECT
public:
    // `bipolarChecked` is the Bipolar menu check mark; the lower-bound boxes follow the
    // chart's own bipolar mode.
    // `ranges` are the display ranges the servers give, for the button that takes them.
    ScaleDialog(AppState& state, const LumoChart& chart, bool bipolarChecked,
                MessageReporter& reporter, QWidget* parent = nullptr,
                const DisplayRanges& ranges = {});

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildFrames();
    QWidget* buildButtons();
    void start(const LumoChart& chart);
    void showSlot(int i, const LumoChart& chart);
    bool onKey(int i, bool upper, const QString& typed);
    void onBoxLeft(int i, bool upper);
    void setToObserved();
    void setToServerRanges();
    void applyPendingEdit();
    void confirm();

    AppState& m_state;
    WindowReporter m_reporter; // centres the messages on this dialog
    bool m_bipolarChecked;
    PerVariable<QLabel> m_varNameLabels{};
    PerVariable<QLineEdit> m_maxValEdits{};
    PerVariable<QLineEdit> m_minValEdits{};
    PerVariable<QCheckBox> m_dynMinMaxBoxes{};
    QPushButton* m_setMinMaxButton = nullptr;
    QPushButton* m_serverRangesButton = nullptr;
    DisplayRanges m_ranges;
};

} // namespace orvant
