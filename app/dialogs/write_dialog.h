#pragma once

#include "app/main_window_ui.h"
#include "core/app_state.h"
#include "core/message_reporter.h"
#include "core/notification_reporter.h"
#include "dde/objects/dde_error.h"

#include <QDialog>
#include <QPointer>

class QGroupBox;
class QLineEdit;

namespace orvant {

namespace dde {
class LinkHub;
class LinkedLabel;
class LinkedTextBox;
} // namespace dde

// Shows the current value of each enabled variable and writes new values to the server.
// Modeless; it keeps the connection it was opened with. After a write it tells the server
// through the main window's handshake label.
class WriteDialog : public QDialog
{
    Q_OBJECT
public:
    WriteDialog(dde::LinkHub& hub, dde::LinkedLabel* handshake, MessageReporter& reporter,
                QWidget* parent = nullptr);

    // Takes the connection and items from the state and opens the current-value links.
    void load(const AppState& state);
    void readValues();
    void write();
    void read();

public slots:
    void done(int result) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QGroupBox* column(const char* name, QLayout* row);
    void buildRows(dde::LinkHub& hub, QLayout* columns);
    QLayout* buildButtons();
    void localizeCaptions();
    void normalize(int i);
    void writeRow(int i);
    void pokeHandshake();
    void readError(int i, const dde::DdeError& error);
    void reportLinkError(const QString& item, int number);
    void writeError(int i, const dde::DdeError& error);
    bool named(int i) const;

    WindowReporter m_reporter;         // centres the messages on this dialog
    NotificationReporter m_linkErrors; // link errors of the linked controls
    QPointer<dde::LinkedLabel> m_handshake;
    QString m_linkTopic;

    QGroupBox* m_variableFrame = nullptr;
    QGroupBox* m_valueFrame = nullptr;
    QGroupBox* m_newValueFrame = nullptr;
    QGroupBox* m_writeFrame = nullptr;
    PerVariable<QLabel> m_nameLabels{};
    PerVariable<dde::LinkedLabel> m_valueLabels{};
    PerVariable<dde::LinkedTextBox> m_newValueEdits{};
    PerVariable<QCheckBox> m_writeBoxes{};
    QPushButton* m_writeButton = nullptr;
    QPushButton* m_readButton = nullptr;
    QPushButton* m_closeButton = nullptr;
    QPushButton* m_helpButton = nullptr;
};

} // namespace orvant
