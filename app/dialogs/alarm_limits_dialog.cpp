/*
 * Edits the alarm limits of every variable slot in a grid of text boxes, one column per kind of
 * limit and one row per slot. The constructor builds the columns from a table, then fills the rows
 * from the state and from the limits the source supplies. confirm() works in two passes, first
 * reading and checking all rows, then storing them, so a rejected entry leaves the state as it
 * was. The caller learns the outcome from dialogResult.
 */
#include "app/dialogs/alarm_limits_dialog.h"

#include "app/dialogs/dialog_conventions.h"
#include "app/dialogs/variable_columns.h"
#include "app/help/context_ids.h"
#include "app/widgets/indexed_name.h"
#include "core/alarm_rule.h"
#include "core/number_helpers.h"
#include "core/scaling_rules.h"
#include "core/string_ids.h"
#include "core/string_table.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace orvant {

namespace {

struct LimitColumn
{
    int captionId;
    const char* frameName;
    const char* editName;
};
// Indexed by the Column enum, so the rows must stand in its order: high, low, deadband, delay. A
// swapped row would put a caption over the wrong boxes.
constexpr std::array<LimitColumn, AlarmLimitsDialog::ColumnCount> kColumns{{
    {text::kAlarmHighColumn, "alarmHighFrame", "alarmHighEdits"},
    {text::kAlarmLowColumn, "alarmLowFrame", "alarmLowEdits"},
    {text::kAlarmDeadbandColumn, "alarmDeadbandFrame", "alarmDeadbandEdits"},
    {text::kAlarmDelayColumn, "alarmDelayFrame", "alarmDelayEdits"},
}};

} // namespace

AlarmLimitsDialog::AlarmLimitsDialog(AppState& state, const SourceInfo& source,
                                     MessageReporter& reporter, QWidget* parent)
    : QDialog(parent), m_state(state), m_reporter(reporter, this)
{
    setObjectName(QStringLiteral("alarmLimitsDialog"));
    setWindowTitle(ResText(text::kAlarmLimitsTitle));
    setHelpContextId(this, help::kAlarmLimitsDialogId);
    buildFrames();
    // The boxes must exist before they are filled, hence after buildFrames().
    for (int i = 1; i <= kVariableCount; ++i)
        showSlot(i, source.at(std::size_t(i - 1)));
    // Stays -1 until confirm() succeeds, so a result left by an earlier dialog is not mistaken for
    // this one's.
    m_state.dialogResult = -1;
}

QLineEdit* AlarmLimitsDialog::edit(int slot, Column column) const
{
    return m_edits.at(std::size_t(column)).at(slot);
}

void AlarmLimitsDialog::buildFrames()
{
    // Measured on a temporary box and used for names and edits alike, which keeps the rows of the
    // separate frames level.
    const int rowHeight = QLineEdit().sizeHint().height();
    auto* grid = new QGridLayout(this);
    QGroupBox* names = variableColumn(this, ResText(text::kVariableColumn), "alarmNameFrame");
    fillVariableColumn(names, m_nameLabels, "alarmNameLabels", rowHeight);
    grid->addWidget(names, 0, 0);
    // Column by column, so that Tab walks down the high limits first.
    for (int c = 0; c < ColumnCount; ++c) {
        const LimitColumn& column = kColumns.at(std::size_t(c));
        QGroupBox* frame = variableColumn(this, ResText(column.captionId), column.frameName);
        fillVariableColumn(frame, m_edits.at(std::size_t(c)), column.editName, rowHeight);
        for (int i = 1; i <= kVariableCount; ++i)
            selectAllOnFocus(m_edits.at(std::size_t(c)).at(i));
        // Grid column 0 holds the names, so the edit columns take 1 to 4 and the buttons 5.
        grid->addWidget(frame, 0, c + 1);
    }
    grid->addWidget(buildButtons(), 0, ColumnCount + 1);
    grid->setSizeConstraint(QLayout::SetFixedSize);
}

QWidget* AlarmLimitsDialog::buildButtons()
{
    auto* panel = new QWidget(this);
    auto* buttons = new QVBoxLayout(panel);
    buttons->setContentsMargins(0, 0, 0, 0);
    const DialogButtons b = makeDialogButtons(*this, help::kAlarmLimitsDialogId);
    connect(b.ok, &QPushButton::clicked, this, &AlarmLimitsDialog::confirm);
    buttons->addWidget(b.ok);
    buttons->addWidget(b.cancel);
    buttons->addWidget(b.help);
    buttons->addStretch();
    return panel;
}

void AlarmLimitsDialog::showSlot(int i, const ItemInfo& source)
{
    const VariableSlot& s = m_state.slot(i);
    m_nameLabels.at(i)->setText(ShortItemName(s.itemName));
    const AlarmLimits& limits = s.alarmLimits;
    edit(i, HighColumn)->setText(AlarmNumberText(limits.high));
    edit(i, LowColumn)->setText(AlarmNumberText(limits.low));
    // A deadband or delay of 0 shows as an empty box, and confirm() reads an empty one back as 0,
    // so an untouched row keeps its values.
    edit(i, DeadbandColumn)
        ->setText(AlarmNumberText(limits.deadband != 0.0 ? std::optional(limits.deadband)
                                                         : std::nullopt));
    edit(i, DelayColumn)
        ->setText(AlarmNumberText(limits.delaySeconds != 0.0 ? std::optional(limits.delaySeconds)
                                                             : std::nullopt));
    // What applies while the box stays empty.
    edit(i, HighColumn)->setPlaceholderText(AlarmNumberText(source.alarmHigh));
    edit(i, LowColumn)->setPlaceholderText(AlarmNumberText(source.alarmLow));
    const bool inUse = !s.itemName.isEmpty();
    // A slot without an item keeps its boxes visible but takes no input.
    for (int c = 0; c < ColumnCount; ++c)
        edit(i, Column(c))->setEnabled(inUse);
}

void AlarmLimitsDialog::confirm()
{
    // Collected here first: if slot 4 is refused, slots 1 to 3 have not been stored either.
    std::array<AlarmLimits, kVariableCount> read{};
    for (int i = 1; i <= kVariableCount; ++i) {
        std::array<AlarmNumber, ColumnCount> numbers{};
        bool readable = true;
        for (int c = 0; c < ColumnCount; ++c) {
            numbers.at(std::size_t(c)) = ReadAlarmNumber(edit(i, Column(c))->text());
            readable = readable && numbers.at(std::size_t(c)).readable;
        }
        AlarmLimits& limits = read.at(std::size_t(i - 1));
        // The fields are filled by position, low before high, the reverse of the dialog's columns.
        // An empty high or low box stays without a number, which is what lets the source's limit
        // apply, while deadband and delay fall back to 0.
        limits = {numbers[LowColumn].number, numbers[HighColumn].number,
                  numbers[DeadbandColumn].number.value_or(0.0),
                  numbers[DelayColumn].number.value_or(0.0)};
        // Unreadable text is refused first, so the limits are checked against each other only when
        // all four boxes could be read.
        if (!readable || !AlarmLimitsValid(limits)) {
            m_reporter.warning(
                ResText(text::kErrorTitle),
                ResText(text::kAlarmLimitsInvalid).arg(ShortItemName(m_state.slot(i).itemName)));
            // The first bad slot ends the pass with the dialog still open. Focus goes to its high
            // limit, whichever of the four boxes was at fault.
            giveFocusBack(edit(i, HighColumn));
            return;
        }
    }
    for (int i = 1; i <= kVariableCount; ++i)
        m_state.slot(i).alarmLimits = read.at(std::size_t(i - 1));
    m_state.dialogResult = 1;
    accept();
}

} // namespace orvant
