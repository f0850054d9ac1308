/*
 * Edits the sampling interval and the number of points. Both fields start from the values in
 * force; leaving one for another control checks that it is numeric, and OK checks each against its
 * own rule and applies it at once. Refused input is reported, replaced by the current value and
 * selected again.
 */
#include "app/dialogs/graph_options_dialog.h"

#include "app/dialogs/dialog_conventions.h"
#include "app/help/context_ids.h"
#include "core/acquisition_timer.h"
#include "core/graph_options_rules.h"
#include "core/string_ids.h"
#include "core/string_table.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace orvant {

namespace {

QLabel* buddyLabel(QWidget* parent, const QString& caption, QLineEdit* buddy)
{
    auto* label = new QLabel(caption, parent);
    label->setBuddy(buddy);
    return label;
}

} // namespace

GraphOptionsDialog::GraphOptionsDialog(AppState& state, AcquisitionTimer& timer,
                                       DisplayOptions& options, MessageReporter& reporter,
                                       QWidget* parent)
    : QDialog(parent), m_state(state), m_timer(timer), m_options(options),
      m_reporter(reporter, this)
{
    setObjectName(QStringLiteral("graphOptionsDialog"));
    setHelpContextId(this, help::kGraphOptionsDialogId);
    buildUi();
    start();
}

void GraphOptionsDialog::buildUi()
{
    m_ddeIntervalEdit = new QLineEdit(this);
    m_ddeIntervalEdit->setObjectName(QStringLiteral("ddeIntervalEdit"));
    m_pointsEdit = new QLineEdit(this);
    m_pointsEdit->setObjectName(QStringLiteral("pointsEdit"));
    for (QLineEdit* edit : {m_ddeIntervalEdit, m_pointsEdit}) {
        // Wide enough for ten digits; it limits the width on screen, not the length of the input.
        edit->setMaximumWidth(edit->fontMetrics().horizontalAdvance(QStringLiteral("0000000000")));
        selectAllOnFocus(edit);
        edit->installEventFilter(this);
    }
    auto* grid = new QGridLayout;
    grid->addWidget(buddyLabel(this, ResText(text::kIntervalLabel), m_ddeIntervalEdit), 0, 0);
    grid->addWidget(m_ddeIntervalEdit, 0, 1);
    grid->addWidget(new QLabel(ResText(text::kMilliseconds), this), 0, 2);
    grid->addWidget(buddyLabel(this, ResText(text::kPointsLabel), m_pointsEdit), 1, 0);
    grid->addWidget(m_pointsEdit, 1, 1);

    const DialogButtons b = makeDialogButtons(*this, help::kGraphOptionsDialogId);
    // Replaces the general names that makeDialogButtons() gave, so a lookup by object name must
    // use these.
    b.ok->setObjectName(QStringLiteral("ddeOkButton"));
    b.cancel->setObjectName(QStringLiteral("ddeCancelButton"));
    connect(b.ok, &QPushButton::clicked, this, &GraphOptionsDialog::confirm);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    for (QPushButton* button : {b.ok, b.cancel, b.help})
        buttons->addWidget(button);

    auto* page = new QVBoxLayout(this);
    page->addLayout(grid);
    page->addLayout(buttons);
    page->setSizeConstraint(QLayout::SetFixedSize);
}

// Reads the current values, so it needs the fields from buildUi(). The result stays -1 until
// confirm() succeeds.
void GraphOptionsDialog::start()
{
    setWindowTitle(ResText(text::kGraphOptionsTitle));
    m_ddeIntervalEdit->setText(QString::number(m_state.sampleInterval));
    m_pointsEdit->setText(QString::number(m_options.pointCount()));
    m_state.dialogResult = -1;
}

bool GraphOptionsDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FocusOut &&
        (watched == m_ddeIntervalEdit || watched == m_pointsEdit))
        checkNumeric(static_cast<QLineEdit*>(watched));
    return QDialog::eventFilter(watched, event);
}

// Only a move to another control of this dialog is checked, and never one towards
// Cancel; a message box of our own taking the focus is no such move.
void GraphOptionsDialog::checkNumeric(QLineEdit* edit)
{
    // Qt has already moved the focus when it delivers FocusOut, so this is the control being
    // entered, or null if no widget of the application has the focus.
    const QWidget* next = QApplication::focusWidget();
    if (m_checking || !next || next->window() != this || isTaggedCancel(next))
        return;
    if (!IsNumericText(edit->text()))
        refuse(edit, NotNumericMessage(edit->text()));
}

// Goes back to the value in force, not to the text typed before.
void GraphOptionsDialog::restore(QLineEdit* edit)
{
    const int current = edit == m_ddeIntervalEdit ? m_state.sampleInterval : m_options.pointCount();
    edit->setText(QString::number(current));
}

// m_checking stays set until the focus is back, so focus changes caused by the message do not
// start a second check. The text is restored before giveFocusBack(), whose selection then covers
// the new text.
void GraphOptionsDialog::refuse(QLineEdit* edit, const QString& message)
{
    m_checking = true;
    m_reporter.warning(ResText(text::kErrorTitle), message);
    restore(edit);
    giveFocusBack(edit);
    m_checking = false;
}

void GraphOptionsDialog::confirm()
{
    // Checked again here because Enter presses OK without the field losing the focus.
    const OptionCheck interval = CheckIntervalText(m_ddeIntervalEdit->text());
    if (!interval.value) {
        refuse(m_ddeIntervalEdit, interval.message);
        return;
    }
    m_state.sampleInterval = *interval.value;
    m_timer.setInterval(*interval.value); // stays in force even if the points are refused
    const OptionCheck points = CheckPointsText(m_pointsEdit->text());
    if (!points.value) {
        // The interval accepted above is not undone, not even by a later Cancel, although the
        // dialog result is then still -1.
        refuse(m_pointsEdit, points.message);
        return;
    }
    m_options.setPointCount(*points.value);
    m_state.dialogResult = 1;
    accept();
}

} // namespace orvant
