#pragma once

#include "core/app_state.h"
#include "core/message_reporter.h"
#include "app/main_window_ui.h"
#include "dde/objects/dde_error.h"

#include <QObject>

#include <array>
#include <functional>

class QMainWindow;

namespace orvant {

// Binds the value labels and the handshake label to the server's items, keeps each
// variable's link state, the caption and the run menus, and runs the handshake.
class VariableLinks : public QObject
{
    Q_OBJECT
public:
    VariableLinks(AppState& state, MainWindowUi& ui, QMainWindow& window, MessageReporter& reporter);

    void prepareLinks();
    void labelVariable(int i);
    void linkVariables();
    bool anyLinkActive() const;
    void updateRunMenus();
    void linkHandshake();
    void onHandshakeChanged();
    void updateCaption();

    // The server left the bus: its links are closed already. The labels of those links
    // show it; recording and the menus stay as the user left them.
    void serverLost(const QString& serverName);
    // The server is back: re-open what its leaving closed, unless DDE Stop closed the links
    // meanwhile. A server that comes up (or answers again) after the links failed for want
    // of it is taken as a new connection.
    void serverReturned(const QString& serverName);
    // After DDE Start opened the links again by hand.
    void linksReopened();

    // What the connection dialog's OK asks for, per slot: linked to its test link's topic
    // or emptied, and whether its test failed.
    struct SlotChoice
    {
        bool linked = false;
        QString linkTopic;
        bool testFailed = false;
    };
    using SlotChoices = std::array<SlotChoice, kVariableCount + 1>; // index 1..6
    using SlotErrors = std::array<dde::DdeError, kVariableCount + 1>;
    // The connection dialog's OK: every value link closed (a new connection starts with no
    // lost server), then each slot either linked to its topic or emptied. A slot whose
    // link fails is marked failed; its error is returned for the dialog to report.
    SlotErrors relinkValues(const SlotChoices& choices);

    void closeValueLinks();
    void pointSlot(int i, const QString& linkTopic);
    [[nodiscard]] dde::DdeError openSlot(int i);
    void unlinkSlot(int i);
    // A slot whose link could not be opened: failed, as at start-up.
    void markLinkFailed(int i);

    // Runs after links were re-opened by themselves: the window's re-link sequence.
    void setRelinkedHandler(std::function<void()> handler) { m_relinked = std::move(handler); }

private:
    void forgetOutage();
    bool isOurServer(const QString& serverName) const;
    bool reopenLink(int i);
    void retryFailedLinks();
    void relinked();
    QString linkTopic();

    AppState& m_state;
    MainWindowUi& m_ui;
    QMainWindow& m_window;
    MessageReporter& m_reporter;
    bool m_serverAway = false;
    std::array<QString, kVariableCount> m_textsBeforeLoss;
    std::function<void()> m_relinked;
};

} // namespace orvant
