/*
 * Opens the two link dialogs over the chart: the connection dialog is modal and its result decides
 * whether the window relinks, while the write dialog stays open on its own.
 */
#include "app/link_dialog_commands.h"

#include "app/dialogs/connection_dialog.h"
#include "app/dialogs/dialog_conventions.h"
#include "app/dialogs/write_dialog.h"
#include "app/main_window.h"

#include <QPointer>

namespace orvant {

void LinkDialogCommands::openConnectionDialog()
{
    // A dialog closed while it loads (the tool told to exit) must not count as confirmed.
    m_window.state().dialogResult = 0;
    // The dialog may be closed or destroyed while it loads; once destroyed, the guarded pointer is
    // null, so exec() is skipped and the delete does nothing.
    QPointer<ConnectionDialog> dialog =
        new ConnectionDialog(m_window.state(), m_links, m_hub, m_reporter, &m_window);
    placeOverChart(dialog);
    dialog->setWindowModality(Qt::ApplicationModal);
    dialog->show();
    dialog->load();
    if (dialog && dialog->isVisible())
        dialog->exec();
    delete dialog.data();
    if (m_window.state().dialogResult == 1)
        m_window.relinkWindow(Relink::NewConnection);
}

void LinkDialogCommands::openWriteDialog()
{
    auto* dialog = new WriteDialog(m_hub, m_window.ui().handshakeLabel, m_reporter, &m_window);
    // Nothing here waits for this dialog, so it deletes itself on closing.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    placeOverChart(dialog);
    dialog->show();
    dialog->load(m_window.state());
}

void LinkDialogCommands::placeOverChart(QWidget* dialog) const
{
    dialog->move(ChartAreaTopLeft(m_window, m_window.ui()));
}

} // namespace orvant
