/*
 * Lets one message through to the target at a time and queues what arrives while it is open. The
 * outermost call shows its message and then drains the queue; calls nested inside the target's
 * event loop only update entries and return.
 */
#include "core/notification_reporter.h"

#include "core/string_ids.h"
#include "core/string_table.h"

namespace orvant {

void NotificationReporter::information(const QString& title, const QString& text)
{
    raise(false, title, text);
}

void NotificationReporter::warning(const QString& title, const QString& text)
{
    raise(true, title, text);
}

NotificationReporter::Waiting* NotificationReporter::waitingFor(const QString& title)
{
    for (Waiting& waiting : m_waiting) {
        if (waiting.title == title)
            return &waiting;
    }
    return nullptr;
}

void NotificationReporter::raise(bool warning, const QString& title, const QString& text)
{
    if (m_showing) {
        Waiting* waiting = waitingFor(title);
        if (!waiting) {
            // The entry is appended before its address is taken, since growing the list may move
            // its elements.
            m_waiting.append({title, false, QString(), 0, title == m_shownTitle});
            waiting = &m_waiting.last();
        }
        ++waiting->count;
        waiting->warning = waiting->warning || warning;
        waiting->text = text;
        return;
    }
    m_showing = true;
    show(warning, title, text);
    while (!m_waiting.isEmpty()) {
        // Taken out as a copy, because showing it can add entries to the list.
        const Waiting next = m_waiting.takeFirst();
        // With three counted, an entry that followed its own title reports 3 more; otherwise one
        // of them is the message now shown, leaving 2.
        const int more = next.followsOwn ? next.count : next.count - 1;
        show(next.warning, next.title,
             more == 0
                 ? next.text
                 : next.text + QStringLiteral("\r\n\r\n") + QString::number(more) + ResText(text::kMoreLikeThis));
    }
    m_showing = false;
}

void NotificationReporter::show(bool warning, const QString& title, const QString& text)
{
    m_shownTitle = title;
    if (warning)
        m_target.warning(title, text);
    else
        m_target.information(title, text);
}

} // namespace orvant
