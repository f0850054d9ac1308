#pragma once

#include "core/message_reporter.h"

namespace orvant {

class MainWindow;

// The menu commands that open the scaling, colour and graph options dialogs: each opens a
// fresh modal dialog from the application state and applies what a confirmed one stored.
class ConfigCommands
{
public:
    ConfigCommands(MainWindow& window, MessageReporter& reporter)
        : m_window(window), m_reporter(reporter)
    {
    }

    void openScaling();
    void openAlarmLimits();
    void openColors();
    void openGraphOptions();

private:
    MainWindow& m_window;
    MessageReporter& m_reporter;
};

} // namespace orvant
