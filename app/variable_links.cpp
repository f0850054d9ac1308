/*
 * Opens, closes and re-opens the DDE links of the variables' value labels and records the outcome
 * in the shared AppState. prepareLinks gives the labels their topic and item, and linkVariables
 * then opens the enabled ones. When the server leaves, serverLost marks the slots it closed and
 * saves their texts; serverReturned deals with those slots or, with no outage on record, retries
 * the failed ones. relinkValues replaces the whole set of links. In a slot, serverLost is a
 * passing outage, while linkFailed takes the slot out of anyLinkActive.
 */
#include "app/variable_links.h"

#include "core/number_helpers.h"
#include "dde/objects/dde_error.h"
#include "dde/transport/protocol.h"
#include "dde/widgets/linked_label.h"
#include "core/string_ids.h"
#include "core/string_table.h"

#include <QGroupBox>
#include <QMainWindow>

namespace orvant {

namespace {
const QString kHandshakeItem = QLatin1String(dde::kHandshakeItem);
const QString kExit = QLatin1String(dde::kHandshakeExit);
} // namespace

VariableLinks::VariableLinks(AppState& state, MainWindowUi& ui, QMainWindow& window,
                             MessageReporter& reporter)
    : m_state(state), m_ui(ui), m_window(window), m_reporter(reporter)
{
}

QString VariableLinks::linkTopic()
{
    return BuildLinkTopic(m_state.serverName, m_state.topicName, m_state.noConnection, m_reporter);
}

// Leaves every value link closed. linkVariables opens links without setting a topic, so the topics
// must be in place before it runs.
void VariableLinks::prepareLinks()
{
    const QString topic = linkTopic();
    for (int i = 1; i <= kVariableCount; ++i) {
        dde::LinkedLabel* label = m_ui.valueLabels.at(i);
        (void)label->setLinkMode(dde::LinkNone);
        label->setLinkTopic(topic);
        label->setLinkItem(m_state.slot(i).itemName);
        label->setText(QString());
        if (m_state.slot(i).itemName.isEmpty())
            m_state.slot(i).enabled = EnabledState::Off;
        labelVariable(i);
    }
}

void VariableLinks::labelVariable(int i)
{
    m_ui.variableFrames.at(i)->setTitle(ShortItemName(m_state.slot(i).itemName));
    m_ui.valueLabels.at(i)->setText(QString());
    m_ui.valueLabels.at(i)->setLinkItem(m_state.slot(i).itemName);
}

void VariableLinks::linkVariables()
{
    // Assumed until a slot counts as active at the end, so a run in which each link fails, or none
    // is enabled, leaves noConnection set.
    m_state.noConnection = true;
    m_serverAway = false;
    m_state.run.setLinks(LinkRun::Off);
    for (VariableSlot& s : m_state.vars) {
        s.linkFailed = false;
        s.serverLost = false;
    }
    for (int i = 1; i <= kVariableCount; ++i) {
        VariableSlot& s = m_state.slot(i);
        dde::LinkedLabel* label = m_ui.valueLabels.at(i);
        const bool on = !s.itemName.isEmpty() && s.enabled == EnabledState::On;
        m_ui.variableFrames.at(i)->setTitle(on ? ShortItemName(s.itemName) : QString());
        if (s.itemName.isEmpty())
            s.enabled = EnabledState::Off;
        if (on)
            reopenLink(i);
        else
            (void)label->setLinkMode(dde::LinkNone);
    }
    if (anyLinkActive())
        m_state.noConnection = false;
    updateCaption();
}

// Judges by the stored slot state, not by the label's link mode: a slot with serverLost set still
// counts while it is On and not failed.
bool VariableLinks::anyLinkActive() const
{
    for (const VariableSlot& s : m_state.vars)
        if (s.enabled == EnabledState::On && !s.linkFailed)
            return true;
    return false;
}

void VariableLinks::updateRunMenus()
{
    const bool active = anyLinkActive();
    m_state.run.setLinks(active ? LinkRun::On : LinkRun::Off);
    m_state.run.setRecording(active);
}

void VariableLinks::linkHandshake()
{
    dde::LinkedLabel* hs = m_ui.handshakeLabel;
    (void)hs->setLinkMode(dde::LinkNone);
    hs->setLinkTopic(linkTopic());
    hs->setLinkItem(kHandshakeItem);
    if (!hs->setLinkMode(dde::LinkAutomatic).ok()) {
        (void)hs->setLinkMode(dde::LinkNone);
        hs->setText(QStringLiteral("Not available"));
    }
}

void VariableLinks::onHandshakeChanged()
{
    dde::LinkedLabel* hs = m_ui.handshakeLabel;
    // The exit word counts only while the link is open, so the same text in an unlinked label
    // closes nothing.
    if (hs->text() != kExit || hs->linkMode() != dde::LinkAutomatic)
        return;
    (void)hs->setLinkMode(dde::LinkNone);
    // Closing from inside the link's own notification would tear the label down under it.
    QMetaObject::invokeMethod(&m_window, &QWidget::close, Qt::QueuedConnection);
}

void VariableLinks::updateCaption()
{
    m_window.setWindowTitle(ResText(text::kAppTitle) + ConnectionCaption(m_state.noConnection, m_state.serverName,
                                                             m_state.topicName, m_reporter));
}

bool VariableLinks::isOurServer(const QString& serverName) const
{
    return serverName.compare(m_state.serverName, Qt::CaseInsensitive) == 0;
}

void VariableLinks::serverLost(const QString& serverName)
{
    if (!isOurServer(serverName))
        return;
    m_serverAway = true;
    for (int i = 1; i <= kVariableCount; ++i) {
        dde::LinkedLabel* label = m_ui.valueLabels.at(i);
        if (!label->link().closedByServer())
            continue;
        // Marked before the text changes, so that the error text is taken for no value.
        m_state.slot(i).serverLost = true;
        // Zero-based, unlike the slots: variable 1 is saved at index 0. serverReturned puts the
        // text back if the links are stopped by then.
        m_textsBeforeLoss.at(static_cast<std::size_t>(i - 1)) = label->text();
        label->setText(ResText(text::kDdeError));
    }
    m_state.noConnection = true;
    updateCaption();
}

// Uses the topic and item the label already holds. On failure the slot is marked failed before
// false is returned, so callers need no clean-up.
bool VariableLinks::reopenLink(int i)
{
    dde::LinkedLabel* label = m_ui.valueLabels.at(i);
    if (label->setLinkMode(dde::LinkAutomatic).ok())
        return true;
    markLinkFailed(i);
    return false;
}

void VariableLinks::serverReturned(const QString& serverName)
{
    if (!isOurServer(serverName))
        return;
    if (!m_serverAway) {
        retryFailedLinks();
        return;
    }
    m_serverAway = false;
    // Slots that failed before the server left stay failed, as DDE Start leaves them.
    for (int i = 1; i <= kVariableCount; ++i) {
        VariableSlot& s = m_state.slot(i);
        if (!s.serverLost)
            continue;
        s.serverLost = false;
        // After a DDE Stop the link stays closed, and the error text gives way to the one shown
        // before the loss.
        if (m_state.run.linksStopped())
            m_ui.valueLabels.at(i)->setText(m_textsBeforeLoss.at(static_cast<std::size_t>(i - 1)));
        else
            reopenLink(i);
    }
    relinked();
}

// A tool started before its server has every link failed; when the server comes up it
// is picked up as a new connection instead of staying dead until the user re-connects.
void VariableLinks::retryFailedLinks()
{
    // Failed links stay failed after DDE Stop, as DDE Start leaves them.
    if (!m_state.noConnection || m_state.run.linksStopped())
        return;
    for (int i = 1; i <= kVariableCount; ++i) {
        VariableSlot& s = m_state.slot(i);
        if (s.enabled != EnabledState::LinkFailed || s.itemName.isEmpty())
            continue;
        if (reopenLink(i)) {
            s.enabled = EnabledState::On;
            s.linkFailed = false;
        }
    }
    if (!anyLinkActive())
        return;
    m_state.warmUpTicks = 0;
    // Links and recording are switched on here as for a new connection, whereas the return after
    // an outage leaves those two as they were.
    updateRunMenus();
    relinked();
}

void VariableLinks::relinked()
{
    m_state.noConnection = !anyLinkActive();
    // The handler replaces the two steps below, so renewing the handshake and the caption is left
    // to it.
    if (m_relinked) {
        m_relinked();
        return;
    }
    linkHandshake();
    updateCaption();
}

void VariableLinks::linksReopened()
{
    forgetOutage();
    m_state.noConnection = !anyLinkActive();
    updateCaption();
}

VariableLinks::SlotErrors VariableLinks::relinkValues(const SlotChoices& choices)
{
    // All links close before the first one opens. This also clears any outage, so a later
    // serverReturned does not re-open slots on account of the old connection.
    closeValueLinks();
    // An unlinked slot keeps its default DdeError, which has to count as ok() or the last loop
    // would mark the slot failed.
    SlotErrors failures{};
    for (int i = 1; i <= kVariableCount; ++i) {
        const SlotChoice& choice = choices.at(static_cast<std::size_t>(i));
        if (!choice.linked) {
            unlinkSlot(i);
            continue;
        }
        pointSlot(i, choice.linkTopic);
        failures.at(i) = openSlot(i);
        if (failures.at(i).ok())
            m_state.noConnection = false;
    }
    // The test results overwrite linkFailed in every slot, so failures of the real links are
    // marked afterwards. If slot 2 passes its test but fails to open, its flag becomes false here
    // and true below.
    for (int i = 1; i <= kVariableCount; ++i)
        m_state.slot(i).linkFailed = choices.at(static_cast<std::size_t>(i)).testFailed;
    for (int i = 1; i <= kVariableCount; ++i) {
        if (!failures.at(i).ok())
            markLinkFailed(i);
    }
    return failures;
}

void VariableLinks::closeValueLinks()
{
    for (int i = 1; i <= kVariableCount; ++i)
        (void)m_ui.valueLabels.at(i)->setLinkMode(dde::LinkNone);
    // A new connection starts with no outage of the old one on record.
    forgetOutage();
}

void VariableLinks::forgetOutage()
{
    m_serverAway = false;
    for (VariableSlot& s : m_state.vars)
        s.serverLost = false;
}

void VariableLinks::pointSlot(int i, const QString& linkTopic)
{
    const QString& item = m_state.slot(i).itemName;
    dde::LinkedLabel* label = m_ui.valueLabels.at(i);
    m_ui.variableFrames.at(i)->setTitle(ShortItemName(item));
    label->setLinkTopic(linkTopic);
    label->setLinkItem(item);
}

dde::DdeError VariableLinks::openSlot(int i)
{
    return m_ui.valueLabels.at(i)->setLinkMode(dde::LinkAutomatic);
}

// Empties the controls only; the slot's item name and enabled state in AppState stay as they are.
void VariableLinks::unlinkSlot(int i)
{
    m_ui.variableFrames.at(i)->setTitle(QString());
    dde::LinkedLabel* label = m_ui.valueLabels.at(i);
    label->setText(QString());
    (void)label->setLinkMode(dde::LinkNone);
    m_ui.showLineBoxes.at(i)->setChecked(false);
}

// EnabledState::LinkFailed is what retryFailedLinks looks for; the linkFailed flag keeps the slot
// out of anyLinkActive.
void VariableLinks::markLinkFailed(int i)
{
    VariableSlot& s = m_state.slot(i);
    dde::LinkedLabel* label = m_ui.valueLabels.at(i);
    (void)label->setLinkMode(dde::LinkNone);
    s.enabled = EnabledState::LinkFailed;
    s.linkFailed = true;
    label->setText(ResText(text::kDdeError));
}

} // namespace orvant
