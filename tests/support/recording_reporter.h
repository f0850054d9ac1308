#pragma once

#include "core/message_reporter.h"

#include <QString>
#include <QStringList>

namespace orvant::test {

// Keeps every message a helper would have shown, for tests to inspect.
class RecordingReporter : public MessageReporter
{
public:
    struct Message
    {
        bool warning;
        QString title;
        QString text;
    };

    void information(const QString& title, const QString& text) override
    {
        messages.push_back({false, title, text});
    }
    void warning(const QString& title, const QString& text) override
    {
        messages.push_back({true, title, text});
    }

    std::vector<Message> messages;
};

} // namespace orvant::test
