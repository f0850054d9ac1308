#pragma once

#include <QString>

namespace orvant {

// Where the core helpers send the messages a user must see. The windows show them in
// message boxes; tests record them. Keeps the core library free of widgets.
class MessageReporter
{
public:
    virtual ~MessageReporter() = default;
    virtual void information(const QString& title, const QString& text) = 0;
    virtual void warning(const QString& title, const QString& text) = 0;
};

} // namespace orvant
