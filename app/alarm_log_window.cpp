/*
 * Shows the alarm monitor's log as a table and passes acknowledgements back to the monitor. The
 * cells are rebuilt from the book when the window is shown, when the monitor reports a change, and
 * at a fixed interval while an alarm is under way. The buttons do not touch the table: they call
 * the monitor, whose changed signal brings the new state in. Each cell carries the id of its
 * alarm, which ties a row to the log even after the rows have moved.
 */
#include "app/alarm_log_window.h"

#include "app/alarm_indicators.h"
#include "app/dialogs/dialog_conventions.h"
#include "app/help/context_ids.h"
#include "core/number_helpers.h"
#include "core/string_ids.h"
#include "core/string_table.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace orvant {

namespace {

constexpr int kFollowMs = 1000;
constexpr int kIdRole = Qt::UserRole;

QString timeText(qint64 ms)
{
    return QDateTime::fromMSecsSinceEpoch(ms).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QTableWidgetItem* cell(const QString& text)
{
    auto* item = new QTableWidgetItem(text);
    // Neither editable nor user-checkable: the check mark in the last column only displays the
    // state and cannot be clicked.
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    return item;
}

} // namespace

AlarmLogWindow::AlarmLogWindow(AlarmMonitor& monitor, QWidget* parent)
    : QWidget(parent, Qt::Window), m_monitor(monitor)
{
    setObjectName(QStringLiteral("alarmLogWindow"));
    setWindowTitle(ResText(text::kAlarmLogTitle));
    setHelpContextId(this, help::kAlarmLogWindowId);
    m_table = new QTableWidget(0, ColumnCount, this);
    m_table->setObjectName(QStringLiteral("alarmTable"));
    // The labels stand in the order of the Column enum, as do the texts in fillRow; a new column
    // needs the same place in all three.
    m_table->setHorizontalHeaderLabels(
        {ResText(text::kAlarmStartColumn), ResText(text::kAlarmEndColumn),
         ResText(text::kAlarmVariableColumn), ResText(text::kAlarmLimitColumn),
         ResText(text::kAlarmWorstColumn), ResText(text::kAlarmWorstAtColumn),
         ResText(text::kAlarmAckColumn)});
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->verticalHeader()->hide();
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_acknowledgeButton = new QPushButton(ResText(text::kAcknowledgeButton), this);
    m_acknowledgeButton->setObjectName(QStringLiteral("acknowledgeButton"));
    m_acknowledgeAllButton = new QPushButton(ResText(text::kAcknowledgeAllButton), this);
    m_acknowledgeAllButton->setObjectName(QStringLiteral("acknowledgeAllButton"));
    connect(m_acknowledgeButton, &QPushButton::clicked, this,
            &AlarmLogWindow::acknowledgeSelected);
    connect(m_acknowledgeAllButton, &QPushButton::clicked, this,
            [this] { m_monitor.acknowledgeAll(); });
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_acknowledgeButton);
    buttons->addWidget(m_acknowledgeAllButton);
    buttons->addStretch();
    auto* column = new QVBoxLayout(this);
    column->addWidget(m_table);
    column->addLayout(buttons);
    resize(720, 300);
    // A hidden window can ignore changes, because showEvent refreshes it when it is next shown.
    connect(&m_monitor, &AlarmMonitor::changed, this, [this] {
        if (isVisible())
            refresh();
    });
    m_followWorst.setInterval(kFollowMs);
    // Only refresh starts or stops this timer, so it may go on running behind a hidden window; its
    // timeouts then do nothing.
    m_followWorst.callOnTimeout(this, [this] {
        if (isVisible())
            refresh();
    });
}

void AlarmLogWindow::showEvent(QShowEvent* event)
{
    refresh();
    QWidget::showEvent(event);
}

void AlarmLogWindow::refresh()
{
    const std::deque<AlarmEntry>& entries = m_monitor.book().entries();
    // The current row is remembered by its alarm's id, since its number changes when a new alarm
    // enters at the top; 0 stands for no current row.
    const qint64 selected =
        m_table->currentRow() >= 0 && m_table->item(m_table->currentRow(), 0)
            ? m_table->item(m_table->currentRow(), 0)->data(kIdRole).toLongLong()
            : 0;
    m_table->setRowCount(int(entries.size()));
    bool anyActive = false;
    int row = 0;
    // The book's last entry goes to row 0. With ids 1, 2, 3 in the book, id 3 is on top; if id 2
    // was current in row 0 before 3 came, the current cell moves to row 1.
    for (auto it = entries.rbegin(); it != entries.rend(); ++it, ++row) {
        fillRow(row, *it);
        anyActive = anyActive || it->active();
        if (it->id == selected)
            m_table->setCurrentCell(row, 0);
    }
    // Starting a running timer restarts it, so the next timeout comes a full interval after the
    // latest refresh.
    if (anyActive)
        m_followWorst.start();
    else
        m_followWorst.stop();
}

void AlarmLogWindow::fillRow(int row, const AlarmEntry& e)
{
    const QString side = ResText(e.side == AlarmSide::High ? text::kAlarmHighColumn
                                                           : text::kAlarmLowColumn);
    // One text per column; the empty last one keeps texts.at(c) in range for AckColumn, which
    // shows a check mark instead.
    const QStringList texts{timeText(e.startMs),
                            e.endMs ? timeText(*e.endMs) : ResText(text::kAlarmActive),
                            ShortItemName(m_monitor.itemOf(e.id)),
                            side + u' ' + CommaToPoint(e.limit),
                            CommaToPoint(e.worstValue),
                            timeText(e.worstTimeMs),
                            QString()};
    for (int c = 0; c < ColumnCount; ++c) {
        // The table owns its cells: setItem deletes the one it replaces, so no pointer to a cell
        // may be kept across a refresh.
        QTableWidgetItem* item = cell(texts.at(c));
        item->setData(kIdRole, e.id);
        if (c == AckColumn)
            item->setCheckState(e.acknowledged ? Qt::Checked : Qt::Unchecked);
        // An alarm under way stays marked, acknowledged or not; one not yet acknowledged
        // stands out in bold.
        if (e.active())
            item->setBackground(QColor(255, 128, 0, 90));
        QFont font = m_table->font();
        font.setBold(!e.acknowledged);
        item->setFont(font);
        m_table->setItem(row, c, item);
    }
}

void AlarmLogWindow::acknowledgeSelected()
{
    const QList<QTableWidgetItem*> chosen = m_table->selectedItems();
    // One selected row yields seven items, one per column, so each id is taken once. All ids are
    // collected before the first acknowledge, because that call can emit changed, and the refresh
    // that follows deletes the items in chosen.
    QList<qint64> ids;
    for (const QTableWidgetItem* item : chosen)
        if (!ids.contains(item->data(kIdRole).toLongLong()))
            ids << item->data(kIdRole).toLongLong();
    for (const qint64 id : ids)
        m_monitor.acknowledge(id);
}

} // namespace orvant
