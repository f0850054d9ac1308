#pragma once

#include "core/message_reporter.h"

#include <utility>
#include <vector>

namespace orvant {

// Keeps messages back until there is something finished to show them over, then passes
// them on in the order they were raised.
class HeldMessages : public MessageReporter
{
public:
    void information(const QString& title, const QString& text) override
    {
        m_messages.push_back({false, title, text});
    }
    void warning(const QString& title, const QString& text) override
    {
        m_messages.push_back({true, title, text});
    }

    void passTo(MessageReporter& reporter)
    {
        const std::vector<Message> messages = std::exchange(m_messages, {});
        for (const Message& m : messages)
            m.warning ? reporter.warning(m.title, m.text) : reporter.information(m.title, m.text);
    }

private:
    struct Message
    {
        bool warning;
        QString title;
        QString text;
    };
    std::vector<Message> m_messages;
};

} // namespace orvant
