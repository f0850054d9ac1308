/*
 * Edits the scale bounds as text and hands them to the state in one go. Opening copies the chart's
 * bounds into the slots and the boxes; typing, the M key and the two set buttons then change box
 * text only. confirm() checks the texts of all enabled variables together and stores bounds only
 * if the whole set is accepted. Variables count from 1 in the slots and widget arrays, but from 0
 * in the ranges, texts and checked bounds.
 */
#include "app/dialogs/scale_dialog.h"

#include "app/dialogs/dialog_conventions.h"
#include "app/dialogs/variable_columns.h"
#include "app/help/context_ids.h"
#include "app/widgets/indexed_name.h"
#include "controls/chart/lumo_chart.h"
#include "core/number_helpers.h"
#include "core/scaling_rules.h"
#include "core/string_ids.h"
#include "core/string_table.h"

#include <QGridLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QVBoxLayout>

namespace orvant {

namespace {

// Shift is not tested, so a capital M still counts as plain, while a combination such as Ctrl+M
// goes on to the text box.
bool isPlainKey(const QKeyEvent* key)
{
    return !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
}

} // namespace

// buildFrames() has to come before start(), which fills the widgets it creates and sets the state
// of the server-ranges button.
ScaleDialog::ScaleDialog(AppState& state, const LumoChart& chart, bool bipolarChecked,
                         MessageReporter& reporter, QWidget* parent, const DisplayRanges& ranges)
    : QDialog(parent), m_state(state), m_reporter(reporter, this), m_bipolarChecked(bipolarChecked),
      m_ranges(ranges)
{
    setObjectName(QStringLiteral("scaleDialog"));
    setHelpContextId(this, help::kScaleDialogId);
    buildFrames();
    start(chart);
}

void ScaleDialog::buildFrames()
{
    // A temporary text box supplies the height for the rows of all four columns, so that labels,
    // boxes and check marks of one variable line up.
    const int rowHeight = QLineEdit().sizeHint().height();
    QGroupBox* names = variableColumn(this, ResText(text::kVariableColumn), "varNameFrame");
    QGroupBox* maxima = variableColumn(this, ResText(text::kMaxColumn), "maxValFrame");
    QGroupBox* minima = variableColumn(this, ResText(text::kMinColumn), "minValFrame");
    QGroupBox* dynamic = variableColumn(this, QStringLiteral("set dyn."), "dynMinMaxFrame");
    // Created column by column, so that Tab walks down the upper bounds first.
    fillVariableColumn(names, m_varNameLabels, "varNameLabels", rowHeight);
    fillVariableColumn(maxima, m_maxValEdits, "maxValEdits", rowHeight);
    fillVariableColumn(minima, m_minValEdits, "minValEdits", rowHeight);
    fillVariableColumn(dynamic, m_dynMinMaxBoxes, "dynMinMaxBoxes", rowHeight);
    for (int i = 1; i <= kVariableCount; ++i)
        for (QLineEdit* edit : {m_maxValEdits.at(i), m_minValEdits.at(i)}) {
            // Both boxes of a variable share this one filter; eventFilter() finds out which box an
            // event belongs to by comparing pointers.
            selectAllOnFocus(edit);
            edit->installEventFilter(this);
        }
    m_setMinMaxButton = new QPushButton(ResText(text::kSetToObserved), this);
    m_setMinMaxButton->setObjectName(QStringLiteral("setMinMaxButton"));
    setHelpContextId(m_setMinMaxButton, help::kSetMinMaxButtonId);
    connect(m_setMinMaxButton, &QPushButton::clicked, this, &ScaleDialog::setToObserved);
    m_serverRangesButton = new QPushButton(ResText(text::kSetToServerRanges), this);
    m_serverRangesButton->setObjectName(QStringLiteral("serverRangesButton"));
    setHelpContextId(m_serverRangesButton, help::kServerRangesButtonId);
    connect(m_serverRangesButton, &QPushButton::clicked, this, &ScaleDialog::setToServerRanges);

    auto* grid = new QGridLayout(this);
    const std::array<QGroupBox*, 4> frames{names, maxima, minima, dynamic};
    for (int c = 0; c < 4; ++c)
        grid->addWidget(frames.at(static_cast<std::size_t>(c)), 0, c);
    grid->addWidget(m_setMinMaxButton, 1, 0, 1, 4);
    grid->addWidget(m_serverRangesButton, 2, 0, 1, 4);
    // The button panel takes the fifth column and spans all three grid rows, beside the frames and
    // the two wide buttons.
    grid->addWidget(buildButtons(), 0, 4, 3, 1);
    grid->setSizeConstraint(QLayout::SetFixedSize);
}

QWidget* ScaleDialog::buildButtons()
{
    auto* panel = new QWidget(this);
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(0, 0, 0, 0);
    const DialogButtons b = makeDialogButtons(*this, help::kScaleDialogId);
    connect(b.ok, &QPushButton::clicked, this, &ScaleDialog::confirm);
    column->addWidget(b.ok);
    column->addWidget(b.cancel);
    column->addWidget(b.help);
    column->addStretch();
    return panel;
}

// The server-ranges button is usable if at least one enabled variable has a range. A range that
// belongs to a disabled variable does not count, because setToServerRanges() would skip it.
void ScaleDialog::start(const LumoChart& chart)
{
    setWindowTitle(ResText(text::kScalingTitle));
    bool anyRange = false;
    for (int i = 1; i <= kVariableCount; ++i) {
        showSlot(i, chart);
        anyRange = anyRange ||
                   (m_state.slot(i).enabled == EnabledState::On && m_ranges.at(std::size_t(i - 1)));
    }
    m_serverRangesButton->setEnabled(anyRange);
    // Stays at -1 unless confirm() sets it to 1, so the opener can tell a cancelled dialog from an
    // accepted one.
    m_state.dialogResult = -1;
}

void ScaleDialog::showSlot(int i, const LumoChart& chart)
{
    VariableSlot& s = m_state.slot(i);
    m_varNameLabels.at(i)->setText(ShortItemName(s.itemName));
    QLineEdit* maxEdit = m_maxValEdits.at(i);
    QLineEdit* minEdit = m_minValEdits.at(i);
    QCheckBox* dynamic = m_dynMinMaxBoxes.at(i);
    const bool inUse = s.enabled == EnabledState::On;
    // A variable not in use keeps its stored bounds, and its boxes stay empty and disabled.
    if (inUse) {
        // The chart's bounds replace the stored ones, whatever moved them since.
        s.scaleMax = chart.GetMax(i);
        // Written to the slot on opening, so Cancel does not bring back the bounds that were
        // stored before.
        s.scaleMin = chart.GetMin(i);
        maxEdit->setText(CommaToPoint(s.scaleMax));
        minEdit->setText(CommaToPoint(s.scaleMin));
        // Set before the handler below is connected, so that filling the box does not write to the
        // slot.
        dynamic->setChecked(s.dynamicScale);
    }
    maxEdit->setEnabled(inUse);
    // In the chart's bipolar mode the lower bound cannot be typed. confirm() has to allow for this
    // when it picks the box that gets the focus.
    minEdit->setEnabled(inUse && !chart.biPolar());
    dynamic->setEnabled(inUse);
    // Acts at once and survives Cancel.
    connect(dynamic, &QCheckBox::stateChanged, this, [this, i, dynamic] {
        m_state.slot(i).dynamicScale = dynamic->checkState() == Qt::Checked;
    });
}

// Handles key presses and loss of focus of the bound boxes; events of other objects fall through
// to the base class.
bool ScaleDialog::eventFilter(QObject* watched, QEvent* event)
{
    for (int i = 1; i <= kVariableCount; ++i) {
        const bool upper = watched == m_maxValEdits.at(i);
        if (!upper && watched != m_minValEdits.at(i))
            continue;
        if (event->type() == QEvent::KeyPress) {
            const auto* key = static_cast<QKeyEvent*>(event);
            // False lets the text box handle the key as usual; true keeps the key from it.
            return isPlainKey(key) && onKey(i, upper, key->text());
        }
        // The event is not used up: after the text is tidied, it still reaches the box, which
        // needs it to end its own editing state.
        if (event->type() == QEvent::FocusOut)
            onBoxLeft(i, upper);
        break;
    }
    return QDialog::eventFilter(watched, event);
}

// Returns true when the key is used up here.
bool ScaleDialog::onKey(int i, bool upper, const QString& typed)
{
    QLineEdit* edit = upper ? m_maxValEdits.at(i) : m_minValEdits.at(i);
    // M replaces the whole text with a value from the observed extremes. For the lower bound the
    // stored scaleMin also counts, not what the box shows at the moment.
    if (typed.compare(QLatin1String("m"), Qt::CaseInsensitive) == 0) {
        const VariableSlot& s = m_state.slot(i);
        edit->setText(upper ? MaxKeyText(s.observedMax)
                            : MinKeyText(s.scaleMin, s.observedMax, s.observedMin));
        return true;
    }
    // Typing 3,5 gives 3.5. insert() also replaces a selection, just as a typed character would.
    if (typed == QLatin1String(",")) {
        edit->insert(QStringLiteral("."));
        return true;
    }
    return false;
}

// Leaving the upper box under Bipolar overwrites the lower one, even if that is disabled. Leaving
// the lower box does not touch the upper one.
void ScaleDialog::onBoxLeft(int i, bool upper)
{
    QLineEdit* edit = upper ? m_maxValEdits.at(i) : m_minValEdits.at(i);
    // Normalised first, because the mirrored lower bound is derived from the text this line leaves
    // in the box.
    edit->setText(NormalizedValueText(edit->text()));
    if (upper && m_bipolarChecked)
        m_minValEdits.at(i)->setText(MirroredLowText(edit->text()));
}

void ScaleDialog::setToObserved()
{
    for (int i = 1; i <= kVariableCount; ++i) {
        const VariableSlot& s = m_state.slot(i);
        if (s.enabled != EnabledState::On)
            continue;
        // Without a usable pair of bounds the variable's boxes keep their text.
        if (const auto bounds = ObservedBounds(s.observedMax, s.observedMin, m_bipolarChecked)) {
            m_maxValEdits.at(i)->setText(CommaToPoint(bounds->high));
            m_minValEdits.at(i)->setText(CommaToPoint(bounds->low));
        }
    }
}

// Like the observed extremes: only the boxes change, OK applies them. A variable whose
// server gives no range keeps its boxes.
void ScaleDialog::setToServerRanges()
{
    for (int i = 1; i <= kVariableCount; ++i) {
        // Variable 1 has its range at index 0, hence the shift by one.
        const auto& range = m_ranges.at(std::size_t(i - 1));
        if (m_state.slot(i).enabled != EnabledState::On || !range)
            continue;
        const ScaleBounds bounds = RangeBounds(*range, m_bipolarChecked);
        m_maxValEdits.at(i)->setText(CommaToPoint(bounds.high));
        m_minValEdits.at(i)->setText(CommaToPoint(bounds.low));
    }
}

// Enter presses OK while a box still has the focus: its text counts as if the box had
// been left, so that it is normalised and, under Bipolar, mirrored into the lower bound.
void ScaleDialog::applyPendingEdit()
{
    // The dialog's own focus widget is asked for, so the box is found even if the application's
    // focus is in another window.
    const QWidget* focused = focusWidget();
    for (int i = 1; i <= kVariableCount; ++i) {
        if (focused == m_maxValEdits.at(i))
            onBoxLeft(i, true);
        else if (focused == m_minValEdits.at(i))
            onBoxLeft(i, false);
    }
}

// Nothing is stored until every text has passed, so a refused entry leaves the bounds of all slots
// as they were.
void ScaleDialog::confirm()
{
    applyPendingEdit();
    // Entries of disabled variables stay at their default and take no text from the boxes.
    SlotBoundTexts texts;
    for (int i = 1; i <= kVariableCount; ++i)
        if (m_state.slot(i).enabled == EnabledState::On)
            texts.at(static_cast<std::size_t>(i - 1)) =
                BoundTexts{m_minValEdits.at(i)->text(), m_maxValEdits.at(i)->text()};
    const ScaleCheck check = CheckBoundTexts(texts);
    if (check.outcome != ScaleCheck::Outcome::Accepted) {
        m_reporter.warning(ResText(text::kErrorTitle), check.message);
        QLineEdit* lower = m_minValEdits.at(check.slot);
        // A disabled box cannot take the focus, so a refused lower bound sends the user to the
        // upper box if the lower one is locked.
        giveFocusBack(check.lowBox && lower->isEnabled() ? lower : m_maxValEdits.at(check.slot));
        return;
    }
    // Slots without checked bounds are left alone.
    for (int i = 1; i <= kVariableCount; ++i)
        if (const auto& b = check.bounds.at(static_cast<std::size_t>(i - 1))) {
            m_state.slot(i).scaleMin = b->low;
            m_state.slot(i).scaleMax = b->high;
        }
    // Set before accept(), whose signals and return may lead the opener to read it.
    m_state.dialogResult = 1;
    accept();
}

} // namespace orvant
