/*
 * Gives each variable two links to the same item: a label with an automatic link for the current
 * value, and a text box whose link is opened just for a write and closed again. load() sets topic
 * and item on both, then readValues() opens the labels' links. write() goes through the checked
 * rows and finally pokes the handshake label. A row that fails is grayed and its label link
 * closed; after a failed write the Read button appears, which opens the links again. Message boxes
 * can let other events run, so the row loops watch whether the dialog still exists.
 */
#include "app/dialogs/write_dialog.h"

#include "app/dialogs/dialog_boxes.h"
#include "app/dialogs/dialog_conventions.h"
#include "app/help/context_ids.h"
#include "app/widgets/indexed_name.h"
#include "core/link_dialog_rules.h"
#include "core/number_helpers.h"
#include "core/string_ids.h"
#include "core/string_table.h"
#include "dde/objects/dde_error.h"
#include "dde/transport/protocol.h"
#include "dde/widgets/linked_label.h"
#include "dde/widgets/linked_text_box.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QVBoxLayout>

namespace orvant {

namespace {

constexpr int kNewValueMaxLength = 16;

} // namespace

// m_linkErrors is built on m_reporter, so the two members must stay declared in that order. The
// captions come last because they need the frames and buttons to exist.
WriteDialog::WriteDialog(dde::LinkHub& hub, dde::LinkedLabel* handshake, MessageReporter& reporter,
                         QWidget* parent)
    : QDialog(parent), m_reporter(reporter, this), m_linkErrors(m_reporter), m_handshake(handshake)
{
    setObjectName(QStringLiteral("writeDialog"));
    setHelpContextId(this, help::kWriteDialogId);
    setModal(false);
    auto* root = new QVBoxLayout(this);
    root->setSizeConstraint(QLayout::SetFixedSize);
    auto* columns = new QHBoxLayout;
    root->addLayout(columns);
    buildRows(hub, columns);
    root->addLayout(buildButtons());
    localizeCaptions();
}

QGroupBox* WriteDialog::column(const char* name, QLayout* row)
{
    auto* frame = new QGroupBox(this);
    frame->setObjectName(QLatin1String(name));
    // The frame takes ownership of the layout given to it as parent. buildRows() gets it back
    // through layout() on the frame.
    new QVBoxLayout(frame);
    row->addWidget(frame);
    return frame;
}

void WriteDialog::buildRows(dde::LinkHub& hub, QLayout* columns)
{
    m_variableFrame = column("variableFrame", columns);
    m_valueFrame = column("valueFrame", columns);
    m_newValueFrame = column("newValueFrame", columns);
    m_writeFrame = column("writeFrame", columns);
    const int rowHeight = QLineEdit().sizeHint().height();
    for (int i = 1; i <= kVariableCount; ++i) {
        auto* name = new QLabel(QStringLiteral("-"), m_variableFrame);
        name->setObjectName(indexed("nameLabels", i));
        name->setMinimumWidth(name->fontMetrics().horizontalAdvance(QLatin1Char('M')) * 6);
        auto* value = new dde::LinkedLabel(hub, m_valueFrame);
        value->setObjectName(indexed("valueLabels", i));
        value->setFrameShape(QFrame::Panel);
        value->setFrameShadow(QFrame::Sunken);
        // The zeros serve to measure the label: its minimum width is taken from them, so that
        // short values do not shrink the column.
        value->setText(QStringLiteral("0000000000000"));
        value->setMinimumWidth(value->sizeHint().width());
        auto* edit = new dde::LinkedTextBox(hub, m_newValueFrame);
        edit->setObjectName(indexed("newValueEdits", i));
        edit->setMaxLength(kNewValueMaxLength);
        edit->setText(QStringLiteral("0"));
        edit->setFixedWidth(edit->fontMetrics().horizontalAdvance(QLatin1Char('0')) * 14);
        selectAllOnFocus(edit);
        edit->installEventFilter(this);
        auto* box = new QCheckBox(m_writeFrame);
        box->setObjectName(indexed("writeBoxes", i));
        keepTristateWhileGrayed(box);
        // Fires on changes made by code as well as by clicks, so each change of the box's state
        // also normalises the row's new value.
        connect(box, &QCheckBox::stateChanged, this, [this, i] { normalize(i); });
        // The item name is asked for when the error arrives, because load() sets it long after
        // this connection is made.
        connect(value, &dde::LinkedLabel::linkError, this,
                [this, value](int number) { reportLinkError(value->linkItem(), number); });
        connect(edit, &dde::LinkedTextBox::linkError, this,
                [this, edit](int number) { reportLinkError(edit->linkItem(), number); });
        // Each widget goes into the layout of its own frame. The common height keeps the four
        // widgets of a row level across the frames.
        for (QWidget* w : std::initializer_list<QWidget*>{name, value, edit, box}) {
            w->setFixedHeight(rowHeight);
            w->parentWidget()->layout()->addWidget(w);
        }
        m_nameLabels.at(i) = name;
        m_valueLabels.at(i) = value;
        m_newValueEdits.at(i) = edit;
        m_writeBoxes.at(i) = box;
    }
    m_writeFrame->layout()->setAlignment(Qt::AlignHCenter);
}

QLayout* WriteDialog::buildButtons()
{
    auto* row = new QHBoxLayout;
    auto button = [&](const char* name) {
        auto* b = new QPushButton(this);
        b->setObjectName(QLatin1String(name));
        // No default button: Enter in a value box must not write.
        b->setAutoDefault(false);
        row->addWidget(b);
        return b;
    };
    m_writeButton = button("writeButton");
    m_readButton = button("readButton");
    m_closeButton = button("closeButton");
    m_helpButton = button("helpButton");
    // Hidden until writeError() has closed a current-value link that can be opened again.
    m_readButton->setEnabled(false);
    m_readButton->setVisible(false);
    setHelpContextId(m_helpButton, help::kWriteDialogId);
    connect(m_writeButton, &QPushButton::clicked, this, &WriteDialog::write);
    connect(m_readButton, &QPushButton::clicked, this, &WriteDialog::read);
    // reject() ends in done(), which closes the links.
    connect(m_closeButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_helpButton, &QPushButton::clicked, this, [this] { sendHelpKey(m_helpButton); });
    return row;
}

void WriteDialog::localizeCaptions()
{
    setWindowTitle(ResText(text::kWriteTitle));
    m_writeButton->setText(ResText(text::kWriteButton));
    m_readButton->setText(ResText(text::kReadButton));
    m_closeButton->setText(ResText(text::kCloseButton));
    m_helpButton->setText(ResText(text::kHelpButton));
    m_variableFrame->setTitle(ResText(text::kVariableColumn));
    m_valueFrame->setTitle(ResText(text::kCurrentValue));
    m_newValueFrame->setTitle(ResText(text::kNewValue));
    m_writeFrame->setTitle(ResText(text::kWriteFrame));
}

// Topic and item are set on the links of disabled rows too, but readValues() does not open those.
// It runs last, since it relies on the names and link settings made here.
void WriteDialog::load(const AppState& state)
{
    bool refused = false;
    m_linkTopic = BuildLinkTopic(state.serverName, state.topicName, refused, m_reporter);
    for (int i = 1; i <= kVariableCount; ++i) {
        const VariableSlot& s = state.slot(i);
        if (s.enabled == EnabledState::On) {
            m_nameLabels.at(i)->setText(ShortItemName(s.itemName));
            setItemBox(m_writeBoxes.at(i), {BoxValue::Unchecked, true});
        } else {
            m_nameLabels.at(i)->clear();
            m_valueLabels.at(i)->setText(QString());
            m_newValueEdits.at(i)->clear();
            setItemBox(m_writeBoxes.at(i), {BoxValue::Grayed, false});
        }
        for (dde::DdeLink* link : {&m_valueLabels.at(i)->link(), &m_newValueEdits.at(i)->link()}) {
            link->setLinkTopic(m_linkTopic);
            link->setLinkItem(s.itemName);
        }
    }
    readValues();
}

// The name label's text is the record of whether a row is in use: load() clears it for disabled
// variables. Any other text put there would make the row count as readable and writable.
bool WriteDialog::named(int i) const
{
    return !m_nameLabels.at(i)->text().isEmpty();
}

// Opens the current-value link of each named row and closes that of the others. A row that fails
// is reported and the loop goes on with the next.
void WriteDialog::readValues()
{
    // Turns null if the dialog is deleted while events run during a row; the loop then stops
    // before it touches the next one.
    QPointer<WriteDialog> alive(this);
    for (int i = 1; i <= kVariableCount && alive; ++i) {
        dde::LinkedLabel* value = m_valueLabels.at(i);
        if (!named(i)) {
            (void)value->setLinkMode(dde::LinkNone);
            continue;
        }
        const dde::DdeError error = value->setLinkMode(dde::LinkAutomatic);
        if (!error.ok()) {
            readError(i, error);
            continue;
        }
        // A row grayed by an earlier error becomes unchecked and usable again, so it has to be
        // ticked anew before it is written. A checked row stays checked.
        QCheckBox* box = m_writeBoxes.at(i);
        setItemBox(
            box, {itemBox(box).value == BoxValue::Grayed ? BoxValue::Unchecked : itemBox(box).value,
                  true});
    }
}

void WriteDialog::read()
{
    readValues();
    m_readButton->setEnabled(false);
    m_readButton->setVisible(false);
}

void WriteDialog::normalize(int i)
{
    dde::LinkedTextBox* edit = m_newValueEdits.at(i);
    setFullText(edit, NormalizedValueText(edit->text()));
}

// Rows are written in order, and the failure of one does not stop those after it.
void WriteDialog::write()
{
    QPointer<WriteDialog> alive(this);
    for (int i = 1; i <= kVariableCount && alive; ++i) {
        if (itemBox(m_writeBoxes.at(i)).value != BoxValue::Checked || !named(i))
            continue;
        dde::LinkedTextBox* edit = m_newValueEdits.at(i);
        // The final text is put into the box before writeRow() pokes it, so the user sees what was
        // sent.
        setFullText(edit, TextToWrite(m_valueLabels.at(i)->text(), edit->text()));
        writeRow(i);
    }
    // Poked once, after the last row, whatever the results of the single rows.
    if (alive)
        pokeHandshake();
}

// A refused write (285) is passed over; after any other error the row's remaining
// steps are skipped, so one failing row gives one message.
void WriteDialog::writeRow(int i)
{
    dde::LinkedTextBox* edit = m_newValueEdits.at(i);
    // If opening times out, the poke is skipped, the link is closed and one message appears. If
    // opening succeeds and the poke answers 285, the link is closed without a message.
    dde::DdeError error = edit->setLinkMode(dde::LinkManual);
    if (error.ok() || error.number == dde::ErrNotPerformed)
        error = edit->linkPoke();
    (void)edit->setLinkMode(dde::LinkNone);
    // Reported after the link is closed, so it is not left open while the message box waits. The
    // result of closing is dropped to keep the first error.
    if (!error.ok() && error.number != dde::ErrNotPerformed)
        writeError(i, error);
}

// The handshake has no row to report against: a failure other than 285 is reported once,
// titled with its own link. A link that cannot be re-opened is left as start-up leaves it.
void WriteDialog::pokeHandshake()
{
    dde::LinkedLabel* hs = m_handshake;
    // The label belongs to the main window and may be gone, in which case the pointer is null. A
    // link that is not automatic is left as it is.
    if (!hs || hs->linkMode() != dde::LinkAutomatic)
        return;
    const QString topic = hs->linkTopic();
    dde::DdeError error = hs->setLinkMode(dde::LinkManual);
    // Set after leaving automatic mode, in which the server's updates would replace the text
    // before it is poked.
    hs->setText(QLatin1String(dde::kHandshakeWrite));
    if (error.ok() || error.number == dde::ErrNotPerformed)
        error = hs->linkPoke();
    // The link returns to automatic mode even if the poke failed. The poke's error is kept apart
    // and reported below, so the message box does not hold up the return.
    if (!hs->setLinkMode(dde::LinkAutomatic).ok()) {
        (void)hs->setLinkMode(dde::LinkNone);
        hs->setText(QStringLiteral("Not available"));
    }
    if (!error.ok() && error.number != dde::ErrNotPerformed)
        m_reporter.warning(LinkMessageTitle(topic, hs->linkItem()),
                           WriteErrorText(error.description));
}

// Takes the errors that the controls signal by themselves. Unlike readError() and writeError(), it
// leaves the row's box and links as they are.
void WriteDialog::reportLinkError(const QString& item, int number)
{
    m_linkErrors.warning(item, LinkErrorReportText(number, dde::errorDescription(number)));
}

// Leaves the row grayed and disabled, so write() passes over it until a later read succeeds. The
// name stays, which lets readValues() try the row again.
void WriteDialog::readError(int i, const dde::DdeError& error)
{
    dde::LinkedLabel* value = m_valueLabels.at(i);
    m_reporter.warning(LinkMessageTitle(value->linkTopic(), value->linkItem()),
                       ReadErrorText(error.description));
    (void)value->setLinkMode(dde::LinkNone);
    value->setText(ResText(text::kDdeError));
    setItemBox(m_writeBoxes.at(i), {BoxValue::Grayed, false});
}

// Also closes the current-value link, although the write went through the text box's link, and
// shows the error text instead of a value. The Read button is shown here because read() is the
// user's way to open that link again.
void WriteDialog::writeError(int i, const dde::DdeError& error)
{
    dde::LinkedTextBox* edit = m_newValueEdits.at(i);
    m_reporter.warning(LinkMessageTitle(edit->linkTopic(), edit->linkItem()),
                       WriteErrorText(error.description));
    setItemBox(m_writeBoxes.at(i), {BoxValue::Grayed, false});
    dde::LinkedLabel* value = m_valueLabels.at(i);
    (void)value->setLinkMode(dde::LinkNone);
    value->setText(ResText(text::kDdeError));
    m_readButton->setVisible(true);
    m_readButton->setEnabled(true);
}

bool WriteDialog::eventFilter(QObject* watched, QEvent* event)
{
    // The filter is installed on the new-value boxes alone, which is what makes the cast below
    // valid. Typing 2,5 gives 2.5, and a selection is replaced.
    if (event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->text() == QLatin1String(",")) {
        // A decimal comma is typed as a point.
        static_cast<QLineEdit*>(watched)->insert(QStringLiteral("."));
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

// Closes both links of every row before the base class hides the dialog, since a hidden modeless
// dialog would otherwise go on receiving values. The names stay, so readValues() could open the
// links again.
void WriteDialog::done(int result)
{
    for (int i = 1; i <= kVariableCount; ++i) {
        (void)m_valueLabels.at(i)->setLinkMode(dde::LinkNone);
        (void)m_newValueEdits.at(i)->setLinkMode(dde::LinkNone);
    }
    QDialog::done(result);
}

} // namespace orvant
