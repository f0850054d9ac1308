#pragma once

#include "app/main_window_ui.h"
#include "core/app_state.h"
#include "core/link_dialog_rules.h"
#include "core/message_reporter.h"
#include "core/notification_reporter.h"
#include "dde/objects/dde_error.h"

#include <QDialog>

class QCompleter;
class QLineEdit;
class QStringListModel;

namespace orvant {

namespace dde {
class LinkHub;
class LinkedLabel;
class ServerDirectory;
} // namespace dde
class VariableLinks;

// Where the user names the server, the topic and up to six items, chooses the enabled
// ones and tries their links before OK stores the connection and re-links the main
// window. The fields offer what the bus lists (running servers, their topics and items).
class ConnectionDialog : public QDialog
{
    Q_OBJECT
public:
    ConnectionDialog(AppState& state, VariableLinks& links, dde::LinkHub& hub,
                     MessageReporter& reporter, QWidget* parent = nullptr);
    ~ConnectionDialog() override;

    // Fills the fields from the application state and tests the enabled items.
    void load();
    bool testLinks(bool testAll);
    void applyServerTopic(bool relinkAll);
    void applyItem(int i);

public slots:
    void done(int result) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildUi();
    QWidget* buildHead();
    QLayout* buildRows(dde::LinkHub& hub);
    QLayout* buildButtons();
    QCompleter* addCompleter(QLineEdit* edit, QStringListModel* model);
    void localizeCaptions();
    void watchFields();

    void onItemEdited(int i);
    void onFieldLeft(QObject* field);
    void onBoxLeft(int i);
    void applyPendingEdits();
    void test();
    void confirm();
    void storeConnection();
    void relinkMainWindow();
    bool openTestLink(int i);
    void readError(int i, const dde::DdeError& error);
    void refreshLists();
    void listTopics();
    void listItems();
    void offerTopics(const QString& server, const QStringList& topics);
    void offerItems(const QString& server, const QString& topic, const QStringList& items);

    QString itemText(int i) const;

    AppState& m_state;
    VariableLinks& m_links;
    WindowReporter m_reporter;         // centres the messages on this dialog
    NotificationReporter m_linkErrors; // link errors of the test values
    dde::ServerDirectory* m_directory = nullptr;

    QLineEdit* m_serverEdit = nullptr;
    QLineEdit* m_topicEdit = nullptr;
    PerVariable<QLineEdit> m_itemEdits{};
    PerVariable<QCheckBox> m_itemBoxes{};
    PerVariable<dde::LinkedLabel> m_testValueLabels{};
    PerVariable<QLabel> m_itemLabels{};
    QLabel* m_enableLabel = nullptr;
    QLabel* m_valuesLabel = nullptr;
    QPushButton* m_okButton = nullptr;
    QPushButton* m_testButton = nullptr;
    QPushButton* m_cancelButton = nullptr;
    QPushButton* m_helpButton = nullptr;
    QStringListModel* m_serverModel = nullptr;
    QStringListModel* m_topicModel = nullptr;
    QStringListModel* m_itemModel = nullptr;

    QString m_linkTopic;
    ChangeFlags m_changed;
    std::array<bool, kVariableCount + 1> m_testFailed{}; // index 1..6
};

} // namespace orvant
