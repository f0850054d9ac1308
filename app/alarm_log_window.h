#pragma once

#include "app/alarm_monitor.h"

#include <QTimer>
#include <QWidget>

class QPushButton;
class QTableWidget;

namespace orvant {

// The alarm log: one row per alarm, newest first, with its start, end (or "active"), the
// variable, the limit it crossed, its worst value and when, and whether it was
// acknowledged. An alarm still under way keeps its mark when acknowledged. A window of its
// own, beside the chart.
class AlarmLogWindow : public QWidget
{
    Q_OBJECT
public:
    enum Column { StartColumn, EndColumn, VariableColumn, LimitColumn, WorstColumn, WorstAtColumn,
                  AckColumn, ColumnCount };

    explicit AlarmLogWindow(AlarmMonitor& monitor, QWidget* parent = nullptr);

    QTableWidget* table() const { return m_table; }
    QPushButton* acknowledgeButton() const { return m_acknowledgeButton; }
    QPushButton* acknowledgeAllButton() const { return m_acknowledgeAllButton; }

    void refresh();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void acknowledgeSelected();
    void fillRow(int row, const AlarmEntry& entry);

    AlarmMonitor& m_monitor;
    QTableWidget* m_table = nullptr;
    QPushButton* m_acknowledgeButton = nullptr;
    QPushButton* m_acknowledgeAllButton = nullptr;
    QTimer m_followWorst; // the worst value of an alarm under way moves
};

} // namespace orvant
