#include "app/variable_links.h"

#include "app/helpers/number_helpers.h"
#include "dde/objects/dde_error.h"
#include "dde/widgets/linked_label.h"
#include "res/string_table.h"

#include <QGroupBox>
#include <QMainWindow>

namespace orvant {

namespace {
const QString kHandshakeItem = QStringLiteral("Handshake");
const QString kExit = QStringLiteral("EXIT");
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

void VariableLinks::PrepareLinks()
{
    const QString topic = linkTopic();
    for (int i = 1; i <= kVariableCount; ++i) {
        dde::LinkedLabel* label = m_ui.lblReg1.at(i);
        (void)label->setLinkMode(dde::LinkNone);
        label->setLinkTopic(topic);
        label->setLinkItem(m_state.slot(i).itemName);
        label->setText(QString());
        if (m_state.slot(i).itemName.isEmpty())
            m_state.slot(i).enabled = EnabledState::Off;
        LabelVariable(i);
    }
}

void VariableLinks::LabelVariable(int i)
{
    m_ui.lblVarName.at(i)->setTitle(ShortItemName(m_state.slot(i).itemName));
    m_ui.lblReg1.at(i)->setText(QString());
    m_ui.lblReg1.at(i)->setLinkItem(m_state.slot(i).itemName);
}

void VariableLinks::LinkVariables()
{
    m_state.noConnection = true;
    for (VariableSlot& s : m_state.vars)
        s.linkFailed = false;
    for (int i = 1; i <= kVariableCount; ++i) {
        VariableSlot& s = m_state.slot(i);
        dde::LinkedLabel* label = m_ui.lblReg1.at(i);
        const bool on = !s.itemName.isEmpty() && s.enabled == EnabledState::On;
        m_ui.lblVarName.at(i)->setTitle(on ? ShortItemName(s.itemName) : QString());
        if (s.itemName.isEmpty())
            s.enabled = EnabledState::Off;
        if (on)
            reopenLink(i);
        else
            (void)label->setLinkMode(dde::LinkNone);
    }
    if (AnyLinkActive())
        m_state.noConnection = false;
    m_serverLost = false;
    UpdateCaption();
}

bool VariableLinks::AnyLinkActive() const
{
    for (const VariableSlot& s : m_state.vars)
        if (s.enabled == EnabledState::On && !s.linkFailed)
            return true;
    return false;
}

void VariableLinks::UpdateRunMenus()
{
    const bool active = AnyLinkActive() && !m_serverLost;
    m_ui.menus.mnuDDEStart->setEnabled(!active);
    m_ui.menus.mnuGraphStart->setEnabled(!active);
    m_ui.menus.mnuDDEStop->setEnabled(active);
    m_ui.menus.mnuGraphStop->setEnabled(active);
    m_state.recording = active;
}

void VariableLinks::LinkHandshake()
{
    dde::LinkedLabel* hs = m_ui.txtHandshake;
    (void)hs->setLinkMode(dde::LinkNone);
    hs->setLinkTopic(linkTopic());
    hs->setLinkItem(kHandshakeItem);
    if (!hs->setLinkMode(dde::LinkAutomatic).ok()) {
        (void)hs->setLinkMode(dde::LinkNone);
        hs->setText(QStringLiteral("Not available"));
    }
}

void VariableLinks::txtHandshake_Change()
{
    dde::LinkedLabel* hs = m_ui.txtHandshake;
    if (hs->text() != kExit || hs->linkMode() != dde::LinkAutomatic)
        return;
    (void)hs->setLinkMode(dde::LinkNone);
    // Closing from inside the link's own notification would tear the label down under it.
    QMetaObject::invokeMethod(&m_window, &QWidget::close, Qt::QueuedConnection);
}

void VariableLinks::UpdateCaption()
{
    m_window.setWindowTitle(ResText(101) + ConnectionCaption(m_state.noConnection, m_state.serverName,
                                                             m_state.topicName, m_reporter));
}

bool VariableLinks::isOurServer(const QString& serverName) const
{
    return serverName.compare(m_state.serverName, Qt::CaseInsensitive) == 0;
}

void VariableLinks::ServerLost(const QString& serverName)
{
    if (!isOurServer(serverName))
        return;
    m_serverLost = true;
    m_state.noConnection = true;
    UpdateRunMenus();
    UpdateCaption();
}

bool VariableLinks::reopenLink(int i)
{
    VariableSlot& s = m_state.slot(i);
    dde::LinkedLabel* label = m_ui.lblReg1.at(i);
    if (label->setLinkMode(dde::LinkAutomatic).ok())
        return true;
    (void)label->setLinkMode(dde::LinkNone);
    s.enabled = EnabledState::LinkFailed;
    s.linkFailed = true;
    label->setText(ResText(171));
    return false;
}

void VariableLinks::ServerReturned(const QString& serverName)
{
    if (!isOurServer(serverName))
        return;
    if (!m_serverLost) {
        retryFailedLinks();
        return;
    }
    // Slots that failed before the server left stay failed, as DDE Start leaves them.
    for (int i = 1; i <= kVariableCount; ++i) {
        const VariableSlot& s = m_state.slot(i);
        if (s.enabled == EnabledState::On && !s.linkFailed)
            reopenLink(i);
    }
    resumeRecording();
}

// A tool started before its server has every link failed; when the server comes up it
// is picked up as a new connection instead of staying dead until the user re-connects.
void VariableLinks::retryFailedLinks()
{
    if (!m_state.noConnection)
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
    if (!AnyLinkActive())
        return;
    m_state.warmUpTicks = 0;
    resumeRecording();
}

void VariableLinks::resumeRecording()
{
    m_serverLost = false;
    m_state.noConnection = !AnyLinkActive();
    LinkHandshake();
    UpdateRunMenus();
    UpdateCaption();
    if (m_relinked)
        m_relinked();
}

void VariableLinks::LinksReopened()
{
    m_serverLost = false;
    m_state.noConnection = !AnyLinkActive();
    UpdateCaption();
}

} // namespace orvant
