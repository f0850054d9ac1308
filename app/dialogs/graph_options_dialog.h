#pragma once

#include "core/app_state.h"
#include "core/display_options.h"
#include "core/message_reporter.h"

#include <QDialog>

class QLineEdit;

namespace orvant {

class AcquisitionTimer;

// The sampling interval and the number of points per variable. Applies them itself:
// OK hands the interval to the sample timer and the point count to the display options,
// which the chart follows, at once.
class GraphOptionsDialog : public QDialog
{
    Q_OBJECT
public:
    GraphOptionsDialog(AppState& state, AcquisitionTimer& timer, DisplayOptions& options,
                       MessageReporter& reporter, QWidget* parent = nullptr);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildUi();
    void start();
    void checkNumeric(QLineEdit* edit);
    void restore(QLineEdit* edit);
    void refuse(QLineEdit* edit, const QString& message);
    void confirm();

    AppState& m_state;
    AcquisitionTimer& m_timer;
    DisplayOptions& m_options;
    WindowReporter m_reporter; // centres the messages on this dialog
    QLineEdit* m_ddeIntervalEdit = nullptr;
    QLineEdit* m_pointsEdit = nullptr;
    bool m_checking = false;
};

} // namespace orvant
