#pragma once

#include "core/message_reporter.h"

#include <QList>

namespace orvant {

// Raises the messages that notifications cause (a link error, a value from a server), so
// that one broken or hostile server cannot stack message boxes. A message box runs the
// event loop while it is open, and with it further notifications: without this, each
// would open its box inside the one before.
//
// One message is open at a time. What comes meanwhile waits, one entry per title (give
// each source its own; a link error carries its item name): repeats of a title are
// counted, and when the open message closes, each waiting title gets one message with
// its latest text and how many more followed.
//
// Use: hold one beside the window's or dialog's MessageReporter and send every message
// raised from a notification handler through it. Messages that answer the user's own
// command may go straight to the MessageReporter.
class NotificationReporter : public MessageReporter
{
public:
    explicit NotificationReporter(MessageReporter& target) : m_target(target) {}

    void information(const QString& title, const QString& text) override;
    void warning(const QString& title, const QString& text) override;

private:
    struct Waiting
    {
        QString title;
        bool warning = false;
        QString text;            // the latest
        int count = 0;           // messages of this title since the last one shown
        bool followsOwn = false; // came while a message of the same title was open
    };

    void raise(bool warning, const QString& title, const QString& text);
    void show(bool warning, const QString& title, const QString& text);
    Waiting* waitingFor(const QString& title);

    MessageReporter& m_target;
    bool m_showing = false;
    QString m_shownTitle;
    QList<Waiting> m_waiting;
};

} // namespace orvant
