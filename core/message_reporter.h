#pragma once

#include <QString>

class QObject;

namespace orvant {

// Where the core helpers send the messages a user must see. The windows show them in
// message boxes; tests record them. Keeps the core library free of widgets.
class MessageReporter
{
public:
    virtual ~MessageReporter() = default;
    virtual void information(const QString& title, const QString& text) = 0;
    virtual void warning(const QString& title, const QString& text) = 0;

    // A message that a window of its own raised (a dialog): a reporter that shows message
    // boxes centres them on that window. Others report it as any message.
    virtual void informationFrom(QObject* window, const QString& title, const QString& text)
    {
        (void)window;
        information(title, text);
    }
    virtual void warningFrom(QObject* window, const QString& title, const QString& text)
    {
        (void)window;
        warning(title, text);
    }
};

// The messages of one window, passed on to the reporter of the application as coming from
// that window. A dialog reports through one, and so does whatever reports on its behalf.
class WindowReporter final : public MessageReporter
{
public:
    WindowReporter(MessageReporter& target, QObject* window) : m_target(target), m_window(window) {}

    void information(const QString& title, const QString& text) override
    {
        m_target.informationFrom(m_window, title, text);
    }
    void warning(const QString& title, const QString& text) override
    {
        m_target.warningFrom(m_window, title, text);
    }

private:
    MessageReporter& m_target;
    QObject* m_window;
};

} // namespace orvant
