#pragma once

#include "app/main_window_ui.h"
#include "core/app_state.h"
#include "core/item_info.h"
#include "core/message_reporter.h"

#include <QDialog>

class QLineEdit;

namespace orvant {

// The alarm limits of the six variables, laid out like the scaling dialog: per variable a
// high and a low limit (empty: none), a deadband and a delay in seconds. A side the user
// leaves empty shows the source's limit greyed, which then applies. OK validates the boxes
// and stores them in the state (DialogResult 1); Cancel changes nothing.
class AlarmLimitsDialog : public QDialog
{
    Q_OBJECT
public:
    using SourceInfo = std::array<ItemInfo, kVariableCount>;

    AlarmLimitsDialog(AppState& state, const SourceInfo& source, MessageReporter& reporter,
                      QWidget* parent = nullptr);

    // The text of each field as a column of the dialog: High, Low, Deadband, Delay.
    enum Column { HighColumn, LowColumn, DeadbandColumn, DelayColumn, ColumnCount };
    QLineEdit* edit(int slot, Column column) const;

private:
    void buildFrames();
    QWidget* buildButtons();
    void showSlot(int i, const ItemInfo& source);
    void confirm();

    AppState& m_state;
    WindowReporter m_reporter;
    PerVariable<QLabel> m_nameLabels{};
    std::array<PerVariable<QLineEdit>, ColumnCount> m_edits{};
};

} // namespace orvant
