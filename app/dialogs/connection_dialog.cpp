/*
 * Lets the user enter a server, a topic and up to six items, try their links and take the
 * connection over. Edits only mark change flags. Leaving a field, Test or OK applies them, which
 * resets the test links and boxes, and testLinks() or leaving a checked box then opens links on
 * the test labels. OK goes on only when the rows pass: it stores the state, re-links the main
 * window and sets the dialog result. Names for completion come from the server directory by signal
 * and are matched against the fields before use.
 */
#include "app/dialogs/connection_dialog.h"

#include "app/dialogs/dialog_boxes.h"
#include "app/dialogs/dialog_conventions.h"
#include "app/help/context_ids.h"
#include "app/variable_links.h"
#include "app/widgets/indexed_name.h"
#include "core/number_helpers.h"
#include "core/string_ids.h"
#include "core/string_table.h"
#include "dde/objects/dde_error.h"
#include "dde/objects/link_hub.h"
#include "dde/objects/server_directory.h"
#include "dde/transport/protocol.h"
#include "dde/widgets/linked_label.h"

#include <QCompleter>
#include <QFocusEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QStringListModel>
#include <QVBoxLayout>

namespace orvant {

namespace {

// Limits typing only: load() uses setFullText, which widens a field when the stored name is
// longer.
constexpr int kServerTopicMaxLength = 32;
constexpr int kItemMaxLength = 255; // the protocol's limit on item names

// Focus that moves to or comes back from a message box, another window or a completion
// list has not left or entered the field.
bool movedWithinDialog(const QEvent* event)
{
    // The cast holds only for focus events, so eventFilter tests the event type first and relies
    // on && to skip this call for other events.
    const auto reason = static_cast<const QFocusEvent*>(event)->reason();
    return reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason;
}

// A model reset closes an open completion list: only a changed list is set.
void offer(QStringListModel* model, const QStringList& names)
{
    if (model->stringList() != names)
        model->setStringList(names);
}

} // namespace

// The order of the body matters: the three models must exist before the completers take them, the
// head before the rows that copy its field width, and all labels and buttons before
// localizeCaptions() writes to them.
ConnectionDialog::ConnectionDialog(AppState& state, VariableLinks& links, dde::LinkHub& hub,
                                   MessageReporter& reporter, QWidget* parent)
    : QDialog(parent), m_state(state), m_links(links), m_reporter(reporter, this),
      m_linkErrors(m_reporter),
      m_directory(new dde::ServerDirectory(hub.connection(), hub.timeoutMs(), this))
{
    setObjectName(QStringLiteral("connectionDialog"));
    setHelpContextId(this, help::kConnectionDialogId);
    m_serverModel = new QStringListModel(this);
    m_topicModel = new QStringListModel(this);
    m_itemModel = new QStringListModel(this);
    buildUi();
    // buildUi() installed a QVBoxLayout on this dialog, so the cast finds it; a different layout
    // there would make root null.
    QVBoxLayout* root = qobject_cast<QVBoxLayout*>(layout());
    root->addLayout(buildRows(hub));
    root->addLayout(buildButtons());
    localizeCaptions();
    watchFields();
    connect(m_directory, &dde::ServerDirectory::serversListed, this,
            [this](const QStringList& servers) { offer(m_serverModel, servers); });
    connect(m_directory, &dde::ServerDirectory::topicsListed, this, &ConnectionDialog::offerTopics);
    connect(m_directory, &dde::ServerDirectory::itemsListed, this, &ConnectionDialog::offerItems);
}

ConnectionDialog::~ConnectionDialog() = default;

void ConnectionDialog::buildUi()
{
    auto* root = new QVBoxLayout(this);
    root->addWidget(buildHead());
    // The window follows the size its contents ask for, and the user cannot resize it.
    root->setSizeConstraint(QLayout::SetFixedSize);
}

QWidget* ConnectionDialog::buildHead()
{
    auto* head = new QGroupBox(this);
    head->setObjectName(QStringLiteral("headPanel"));
    auto* grid = new QGridLayout(head);
    // Makes one labelled field. The buddy lets the mnemonic in the caption, such as Alt+S for
    // "&Server", move the focus to the field.
    auto field = [&](const char* name, const QString& caption, const char* labelName, int row) {
        auto* edit = new QLineEdit(head);
        edit->setObjectName(QLatin1String(name));
        edit->setMaxLength(kServerTopicMaxLength);
        auto* label = new QLabel(caption, head);
        label->setObjectName(QLatin1String(labelName));
        label->setBuddy(edit);
        grid->addWidget(label, row, 0);
        grid->addWidget(edit, row, 1);
        return edit;
    };
    m_serverEdit = field("serverEdit", QStringLiteral("&Server ............."), "serverLabel", 0);
    m_topicEdit = field("topicEdit", QStringLiteral("&Topic ........"), "topicLabel", 1);
    // These texts are set before watchFields() connects textChanged, so they mark no change;
    // load() replaces them with the names in the state.
    m_serverEdit->setText(QStringLiteral("QDSV"));
    m_topicEdit->setText(QStringLiteral("PID1"));
    addCompleter(m_serverEdit, m_serverModel);
    addCompleter(m_topicEdit, m_topicModel);
    grid->setColumnStretch(1, 1);
    return head;
}

// Grid row 0 holds the column headings, so the variable number i, counted from 1, is both the grid
// row and the index into the per-variable arrays.
QLayout* ConnectionDialog::buildRows(dde::LinkHub& hub)
{
    auto* grid = new QGridLayout;
    m_enableLabel = new QLabel(this);
    m_enableLabel->setObjectName(QStringLiteral("enableLabel"));
    m_valuesLabel = new QLabel(this);
    m_valuesLabel->setObjectName(QStringLiteral("valuesLabel"));
    grid->addWidget(m_enableLabel, 0, 2);
    grid->addWidget(m_valuesLabel, 0, 3);
    for (int i = 1; i <= kVariableCount; ++i) {
        auto* edit = new QLineEdit(this);
        edit->setObjectName(indexed("itemEdits", i));
        edit->setMaxLength(kItemMaxLength);
        addCompleter(edit, m_itemModel);
        auto* label = new QLabel(QStringLiteral("&Item ......"), this);
        label->setObjectName(indexed("itemLabels", i));
        label->setBuddy(edit);
        auto* box = new QCheckBox(this);
        box->setObjectName(indexed("itemBoxes", i));
        // A click on a grayed box ends its third state, so later clicks only switch it on and off.
        keepTristateWhileGrayed(box);
        auto* value = new dde::LinkedLabel(hub, this);
        value->setObjectName(indexed("testValueLabels", i));
        value->setFrameShape(QFrame::Panel);
        value->setFrameShadow(QFrame::Sunken);
        // Leaves room for sixteen digits in the label's own font.
        value->setMinimumWidth(value->fontMetrics().horizontalAdvance(QLatin1Char('0')) * 16);
        m_itemEdits.at(i) = edit;
        m_itemLabels.at(i) = label;
        m_itemBoxes.at(i) = box;
        m_testValueLabels.at(i) = value;
        grid->addWidget(label, i, 0);
        grid->addWidget(edit, i, 1);
        grid->addWidget(box, i, 2, Qt::AlignHCenter);
        grid->addWidget(value, i, 3);
    }
    // The heading has no control of its own, so its mnemonic leads to the first box.
    m_enableLabel->setBuddy(m_itemBoxes.at(1));
    // Makes the item fields at least as wide as the server field prefers to be, which is why
    // buildHead() has to run earlier.
    grid->setColumnMinimumWidth(1, m_serverEdit->sizeHint().width());
    return grid;
}

// Test, Cancel and Help are created without a caption and get it from localizeCaptions().
QLayout* ConnectionDialog::buildButtons()
{
    auto* row = new QHBoxLayout;
    auto button = [&](const char* name, const QString& caption) {
        auto* b = new QPushButton(caption, this);
        b->setObjectName(QLatin1String(name));
        row->addWidget(b);
        return b;
    };
    m_okButton = button("okButton", QStringLiteral("OK"));
    m_testButton = button("testButton", QString());
    m_cancelButton = button("cancelButton", QString());
    m_helpButton = button("helpButton", QString());
    m_okButton->setDefault(true);
    setHelpContextId(m_helpButton, help::kConnectionDialogId);
    connect(m_okButton, &QPushButton::clicked, this, &ConnectionDialog::confirm);
    connect(m_testButton, &QPushButton::clicked, this, &ConnectionDialog::test);
    connect(m_cancelButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_helpButton, &QPushButton::clicked, this, [this] { sendHelpKey(m_helpButton); });
    return row;
}

// The completer belongs to its field but only refers to the model, which the dialog owns. The six
// item fields share one model, so a new item list reaches them all at once. Matching ignores case
// and position: typing "id" offers "PID1".
QCompleter* ConnectionDialog::addCompleter(QLineEdit* edit, QStringListModel* model)
{
    auto* completer = new QCompleter(model, edit);
    completer->setCaseSensitivity(Qt::CaseInsensitive);
    completer->setFilterMode(Qt::MatchContains);
    completer->setCompletionMode(QCompleter::PopupCompletion);
    edit->setCompleter(completer);
    return completer;
}

void ConnectionDialog::localizeCaptions()
{
    setWindowTitle(ResText(text::kConnectionTitle));
    m_testButton->setText(ResText(text::kTestButton));
    m_cancelButton->setText(ResText(text::kCancel));
    m_helpButton->setText(ResText(text::kHelpButton));
    m_enableLabel->setText(ResText(text::kEnableColumn));
    m_valuesLabel->setText(ResText(text::kValuesColumn));
}

// Connects edits to the change flags and puts the focus handling in place. textChanged also fires
// when the program sets a text, so load() has to clear the flags after filling the fields.
void ConnectionDialog::watchFields()
{
    connect(m_serverEdit, &QLineEdit::textChanged, this,
            [this] { m_changed.mark(ConnectionField::Server); });
    connect(m_topicEdit, &QLineEdit::textChanged, this,
            [this] { m_changed.mark(ConnectionField::Topic); });
    for (QLineEdit* field : {m_serverEdit, m_topicEdit}) {
        selectAllOnFocus(field);
        field->installEventFilter(this);
    }
    for (int i = 1; i <= kVariableCount; ++i) {
        connect(m_itemEdits.at(i), &QLineEdit::textChanged, this, [this, i] { onItemEdited(i); });
        // The unit of a tested item beside its value, its description on the value.
        dde::LinkedLabel* tested = m_testValueLabels.at(i);
        tested->link().setAsksItemInfo(true);
        // The label is the context object of the connection, so the lambda cannot run after the
        // label it captures is destroyed.
        connect(&tested->link(), &dde::DdeLink::itemInfoArrived, tested,
                [tested](const ItemInfo& info) {
                    tested->setUnit(info.unit);
                    tested->setToolTip(info.description);
                });
        // Errors that a link signals go to m_linkErrors here, whereas a link that fails to open is
        // handled by readError(), which also changes the row.
        connect(m_testValueLabels.at(i), &dde::LinkedLabel::linkError, this, [this, i](int number) {
            m_linkErrors.warning(m_testValueLabels.at(i)->linkItem(),
                                 LinkErrorReportText(number, dde::errorDescription(number)));
        });
        selectAllOnFocus(m_itemEdits.at(i));
        m_itemEdits.at(i)->installEventFilter(this);
        m_itemBoxes.at(i)->installEventFilter(this);
    }
}

// Turns focus changes into work: leaving a field applies its edit, leaving a box may open its
// link, and entering a field asks for fresh names. The event itself is passed on, so the fields
// still react to it as usual.
bool ConnectionDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FocusOut && movedWithinDialog(event)) {
        for (int i = 1; i <= kVariableCount; ++i) {
            if (watched == m_itemBoxes.at(i))
                onBoxLeft(i);
        }
        // Also reached when a check box was left; it then matches no field and does nothing.
        onFieldLeft(watched);
    } else if (event->type() == QEvent::FocusIn && movedWithinDialog(event) &&
               qobject_cast<QLineEdit*>(watched)) {
        // Each field asks only for its own list; a new server or topic refreshes both.
        if (watched == m_serverEdit)
            m_directory->listServers();
        else if (watched == m_topicEdit)
            listTopics();
        else
            listItems();
    }
    return QDialog::eventFilter(watched, event);
}

// Can be called again to start over from the state. The texts go in first, then the boxes and link
// settings, and the enabled rows are tested last, when topic and items are in place.
void ConnectionDialog::load()
{
    // A name from the command line may be longer than the fields allow; it is shown whole
    // so that it is refused with its message instead of stored cut short.
    setFullText(m_serverEdit, m_state.serverName);
    setFullText(m_topicEdit, m_state.topicName);
    for (int i = 1; i <= kVariableCount; ++i) {
        setFullText(m_itemEdits.at(i), m_state.slot(i).itemName);
        // The cast needs BoxValue and the stored enabled state to use the same numbers;
        // storeConnection() casts back the other way.
        setBoxValue(m_itemBoxes.at(i), static_cast<BoxValue>(m_state.slot(i).enabled));
    }
    applyServerTopic(false);
    // Filling the fields above marked them as changed. Without this, leaving an untouched server
    // field would reset every row as if a new server had been typed.
    m_changed.clear();
    m_testFailed.fill(false);
    testLinks(false);
    // Stays -1 unless confirm() runs to its end, so a cancelled dialog is told apart from an
    // accepted one.
    m_state.dialogResult = -1;
    m_directory->listServers();
    // Opens ready for a new server name: filling the fields dropped the selection that the
    // server field made when the opening dialog gave it the focus.
    m_serverEdit->setFocus(Qt::OtherFocusReason);
    m_serverEdit->selectAll();
}

// Closes every test link and gives it the new topic and the current item, with an empty value. It
// opens nothing: that is left to testLinks() or onBoxLeft(). relinkAll only affects how the box
// rule sets the boxes; load() passes false, an edited server or topic passes true.
void ConnectionDialog::applyServerTopic(bool relinkAll)
{
    m_linkTopic =
        BuildLinkTopic(m_serverEdit->text(), m_topicEdit->text(), m_state.noConnection, m_reporter);
    for (int i = 1; i <= kVariableCount; ++i) {
        dde::LinkedLabel* value = m_testValueLabels.at(i);
        (void)value->setLinkMode(dde::LinkNone);
        value->setLinkTopic(m_linkTopic);
        value->setLinkItem(itemText(i));
        value->setText(QString());
        QCheckBox* box = m_itemBoxes.at(i);
        setItemBox(box, BoxAfterServerTopic(itemBox(box), itemText(i).isEmpty(), relinkAll));
    }
    refreshLists();
}

// The link is closed already, because onItemEdited() closed it when the text changed. Only the
// item name and the box are brought up to date; the link is not reopened here.
void ConnectionDialog::applyItem(int i)
{
    m_testValueLabels.at(i)->setLinkItem(itemText(i));
    QCheckBox* box = m_itemBoxes.at(i);
    setItemBox(box, BoxAfterItemApplied(itemBox(box)));
}

// Runs through the rows and returns false if a link that should open did not. Rows the rule leaves
// closed count as passed, so with no row to open the result is true.
bool ConnectionDialog::testLinks(bool testAll)
{
    bool result = true;
    m_testFailed.fill(false);
    for (int i = 1; i <= kVariableCount; ++i) {
        QCheckBox* box = m_itemBoxes.at(i);
        const RowTest row = TestRow(itemBox(box), itemText(i).isEmpty(), testAll);
        setItemBox(box, row.box);
        if (row.open) {
            // The call stands left of && so that it runs for each row. If row 2 fails, rows 3 to 6
            // are still tried and reported; the other way round the first failure would skip them.
            result = openTestLink(i) && result;
            continue;
        }
        m_testValueLabels.at(i)->setText(QString());
        (void)m_testValueLabels.at(i)->setLinkMode(dde::LinkNone);
    }
    return result;
}

// Opens the link of row i with the topic and item already set on its label. A failure is fully
// dealt with by readError() before false is returned, so callers need no message of their own.
bool ConnectionDialog::openTestLink(int i)
{
    dde::LinkedLabel* value = m_testValueLabels.at(i);
    // Whatever an earlier item's server said does not hold for a link opened anew.
    if (value->linkMode() != dde::LinkAutomatic) {
        value->setUnit(QString());
        value->setToolTip(QString());
    }
    const dde::DdeError error = value->setLinkMode(dde::LinkAutomatic);
    if (error.ok())
        return true;
    readError(i, error);
    return false;
}

// Reports the failure, then leaves the row closed, with the error text as its value and the box in
// its failed state. The flag set last is handed on by relinkMainWindow().
void ConnectionDialog::readError(int i, const dde::DdeError& error)
{
    dde::LinkedLabel* value = m_testValueLabels.at(i);
    m_reporter.warning(LinkMessageTitle(value->linkTopic(), value->linkItem()),
                       ReadErrorWithNumber(error.number, error.description));
    (void)value->setLinkMode(dde::LinkNone);
    value->setText(ResText(text::kDdeError));
    setItemBox(m_itemBoxes.at(i), kFailedRowBox);
    m_testFailed.at(static_cast<std::size_t>(i)) = true;
}

// Runs at each change of the text, so a value from the previous item does not stay beside a new
// name. The box becomes usable at once, but its state is adjusted only when applyItem() runs.
void ConnectionDialog::onItemEdited(int i)
{
    m_changed.mark(ChangeFlags::item(i));
    dde::LinkedLabel* value = m_testValueLabels.at(i);
    (void)value->setLinkMode(dde::LinkNone);
    value->setText(QString());
    m_itemBoxes.at(i)->setEnabled(true);
}

void ConnectionDialog::onFieldLeft(QObject* field)
{
    if ((field == m_serverEdit && m_changed.take(ConnectionField::Server)) ||
        (field == m_topicEdit && m_changed.take(ConnectionField::Topic))) {
        // Covers all six rows, so there is no item left to look for in this call.
        applyServerTopic(true);
        return;
    }
    for (int i = 1; i <= kVariableCount; ++i) {
        if (field == m_itemEdits.at(i) && m_changed.take(ChangeFlags::item(i)))
            applyItem(i);
    }
}

// Tests a row as soon as the user leaves its checked box. An earlier failure is forgotten first,
// and a checked row without an item opens nothing.
void ConnectionDialog::onBoxLeft(int i)
{
    if (itemBox(m_itemBoxes.at(i)).value != BoxValue::Checked)
        return;
    m_testFailed.at(static_cast<std::size_t>(i)) = false;
    if (itemText(i).isEmpty())
        return;
    openTestLink(i);
}

// Enter presses OK without the field losing the focus; what was typed counts all the same.
void ConnectionDialog::applyPendingEdits()
{
    const bool server = m_changed.take(ConnectionField::Server);
    const bool topic = m_changed.take(ConnectionField::Topic);
    // Both marks were taken into variables first. Inside this condition || would stop at a changed
    // server and leave the topic's mark for a second reset later. With both changed, the rows are
    // reset once.
    if (server || topic)
        applyServerTopic(true);
    for (int i = 1; i <= kVariableCount; ++i) {
        if (m_changed.take(ChangeFlags::item(i)))
            applyItem(i);
    }
}

// The result is not needed: failures are reported row by row and the dialog stays open either way.
void ConnectionDialog::test()
{
    applyPendingEdits();
    testLinks(true);
}

void ConnectionDialog::confirm()
{
    applyPendingEdits();
    // A failed row keeps the dialog open with nothing stored, so the user can correct or disable
    // it.
    if (!testLinks(false))
        return;
    // Must come before relinkMainWindow(), so the shown test values are read while their links are
    // still open.
    storeConnection();
    relinkMainWindow();
    m_state.warmUpTicks = 0;
    m_state.dialogResult = 1;
    accept();
}

void ConnectionDialog::storeConnection()
{
    m_state.noConnection = true;
    // A slot whose item changes starts without the alarm limits the user set for the old one.
    const bool sourceChanged =
        m_state.serverName != m_serverEdit->text() || m_state.topicName != m_topicEdit->text();
    // Stored only after the comparison above; the other way round, sourceChanged would always be
    // false.
    m_state.serverName = m_serverEdit->text();
    m_state.topicName = m_topicEdit->text();
    for (int i = 1; i <= kVariableCount; ++i) {
        VariableSlot& s = m_state.slot(i);
        s.enabled = static_cast<EnabledState>(itemBox(m_itemBoxes.at(i)).value);
        if (sourceChanged || s.itemName != itemText(i))
            s.alarmLimits = {};
        // The old name is replaced after the test above has used it to decide about the alarm
        // limits.
        s.itemName = itemText(i);
        const QString shown = m_testValueLabels.at(i)->text();
        s.observedMax = ObservedAfterTest(s.observedMax, shown);
        s.observedMin = ObservedAfterTest(s.observedMin, shown);
    }
}

// The test links passed; a link of the main window can still fail (the server may have
// gone meanwhile): it is reported as a read error and its slot marked failed.
void ConnectionDialog::relinkMainWindow()
{
    // Indexed from 1 like the slots; entry 0 keeps its default.
    VariableLinks::SlotChoices choices{};
    for (int i = 1; i <= kVariableCount; ++i) {
        (void)m_testValueLabels.at(i)->setLinkMode(dde::LinkNone);
        choices.at(static_cast<std::size_t>(i)) = {
            itemBox(m_itemBoxes.at(i)).value == BoxValue::Checked,
            m_testValueLabels.at(i)->linkTopic(), m_testFailed.at(static_cast<std::size_t>(i))};
    }
    // All slots are handed over in one call, after the loop has closed the test links. Failures
    // come back per slot and do not stop the dialog from closing with result 1.
    const VariableLinks::SlotErrors failures = m_links.relinkValues(choices);
    for (int i = 1; i <= kVariableCount; ++i) {
        if (failures.at(i).ok())
            continue;
        m_reporter.warning(LinkMessageTitle(m_testValueLabels.at(i)->linkTopic(), itemText(i)),
                           ReadErrorWithNumber(failures.at(i).number, failures.at(i).description));
    }
}

// Both accept() and reject() end here, so the test links are closed on OK, Cancel and Esc alike.
void ConnectionDialog::done(int result)
{
    for (int i = 1; i <= kVariableCount; ++i)
        (void)m_testValueLabels.at(i)->setLinkMode(dde::LinkNone);
    QDialog::done(result);
}

void ConnectionDialog::refreshLists()
{
    listTopics();
    listItems();
}

// With no server name nothing is asked and the previous topic list stays on offer.
void ConnectionDialog::listTopics()
{
    if (!m_serverEdit->text().isEmpty())
        m_directory->listTopics(m_serverEdit->text());
}

void ConnectionDialog::listItems()
{
    if (!m_serverEdit->text().isEmpty() && !m_topicEdit->text().isEmpty())
        m_directory->listItems(m_serverEdit->text(), m_topicEdit->text());
}

// The answer comes by signal, and the user may have typed another server by then. A list for a
// name that no longer matches the field is dropped.
void ConnectionDialog::offerTopics(const QString& server, const QStringList& topics)
{
    if (dde::sameName(server, m_serverEdit->text()))
        offer(m_topicModel, topics);
}

// Items depend on both names, so both must still match.
void ConnectionDialog::offerItems(const QString& server, const QString& topic,
                                  const QStringList& items)
{
    if (dde::sameName(server, m_serverEdit->text()) && dde::sameName(topic, m_topicEdit->text()))
        offer(m_itemModel, items);
}

// The text is used as typed, without trimming, so a single space does not count as empty.
QString ConnectionDialog::itemText(int i) const
{
    return m_itemEdits.at(i)->text();
}

} // namespace orvant
