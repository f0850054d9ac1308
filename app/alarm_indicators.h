#pragma once

#include "app/alarm_monitor.h"
#include "app/main_window_ui.h"
#include "core/app_state.h"
#include "core/display_options.h"

#include <QColor>
#include <QString>

class QLabel;
class QWidget;

namespace orvant {

// The colour that marks an alarm: the first of a few that is none of the six line colours.
QColor AlarmColor(const DisplayOptions& options);

// Shows the alarms where the values are: a ring around the value label of a variable in
// alarm and the info panel's bar while it is selected take the alarm colour, with the word
// in the top edge of the variable's frame for those who cannot tell the colours apart; the
// chart draws the limits in force. Neither the ring nor the word covers the label, whose
// text and unit stay where they were. A variable without limits shows as it always has.
class AlarmIndicators
{
public:
    static constexpr int kRingWidth = 2; // pixels

    AlarmIndicators(AppState& state, MainWindowUi& ui, const AlarmMonitor& monitor,
                    const DisplayOptions& options);

    // After any change of the alarms, the selection or the colours.
    void refresh();
    // The word shown beside a slot's value, empty when the slot is not in alarm.
    QString wordShown(int slot) const;
    // After the window laid out its frames again: the marks follow their labels.
    void place();

private:
    void showSlot(int slot, const QColor& colour);
    void placeSlot(int slot);
    int wordRoom(int slot) const;
    QLabel* wordLabel(int slot);
    QWidget* ring(int slot);

    AppState& m_state;
    MainWindowUi& m_ui;
    const AlarmMonitor& m_monitor;
    const DisplayOptions& m_options; // the line colours the alarm colour keeps clear of
    PerVariable<QLabel> m_words{};
    PerVariable<QWidget> m_rings{};
    // What each slot shows now: a style sheet costs a restyle of its word, so only a change
    // of state or colour sets one.
    std::array<bool, kVariableCount + 1> m_shownInAlarm{};
    QColor m_shownColor;
};

} // namespace orvant
