#pragma once

#include "core/message_reporter.h"

class QWidget;

namespace orvant {

namespace dde {
class LinkHub;
} // namespace dde
class MainWindow;
class VariableLinks;

// The main window's DDE, Connection and DDE, Write commands: they open the dialogs over
// the chart and, after a confirmed connection, rebuild what depends on the links.
class LinkDialogCommands
{
public:
    LinkDialogCommands(MainWindow& window, VariableLinks& links, dde::LinkHub& hub,
                       MessageReporter& reporter)
        : m_window(window), m_links(links), m_hub(hub), m_reporter(reporter)
    {
    }

    void openConnectionDialog();
    void openWriteDialog();

private:
    void placeOverChart(QWidget* dialog) const;

    MainWindow& m_window;
    VariableLinks& m_links;
    dde::LinkHub& m_hub;
    MessageReporter& m_reporter;
};

} // namespace orvant
