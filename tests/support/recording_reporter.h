#pragma once

#include "core/message_reporter.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <cstddef>
#include <vector>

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
        QObject* window = nullptr; // the window that raised it, when one was named
    };

    void information(const QString& title, const QString& text) override
    {
        messages.push_back({false, title, text});
    }
    void warning(const QString& title, const QString& text) override
    {
        messages.push_back({true, title, text});
    }
    // Through information() and warning(), so that a reporter built on this one sees
    // every message there.
    void informationFrom(QObject* window, const QString& title, const QString& text) override
    {
        const std::size_t at = messages.size();
        information(title, text);
        messages.at(at).window = window;
    }
    void warningFrom(QObject* window, const QString& title, const QString& text) override
    {
        const std::size_t at = messages.size();
        warning(title, text);
        messages.at(at).window = window;
    }

    std::vector<Message> messages;
};

} // namespace orvant::test
