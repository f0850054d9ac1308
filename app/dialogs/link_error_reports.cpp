/*
 * Shows link errors one box at a time: the first call stays in its loop while calls that arrive
 * during an open box queue their error and return.
 */
#include "app/dialogs/link_error_reports.h"

#include "core/link_dialog_rules.h"
#include "dde/objects/dde_error.h"

namespace orvant {

void LinkErrorReports::report(const QString& item, int number)
{
    if (m_open) {
        for (Pending& p : m_pending) {
            if (p.item == item) {
                // The latest number replaces the earlier one: errors 5, 6 and 7 of a waiting item
                // become one entry with number 7 and count 3.
                p.number = number;
                ++p.count;
                return;
            }
        }
        m_pending.append({item, number, 1});
        return;
    }
    m_open = true;
    show(item, number, 0);
    while (!m_pending.isEmpty()) {
        // Taken off before showing, because a call made during show() may change the list. A new
        // error of this item then starts a fresh entry.
        const Pending next = m_pending.takeFirst();
        show(next.item, next.number, next.count);
    }
    m_open = false;
}

void LinkErrorReports::show(const QString& item, int number, int followed)
{
    QString text = LinkErrorReportText(number, dde::errorDescription(number));
    if (followed > 0)
        text += QStringLiteral("\r\n(%1 link errors of this item while the last report was open)")
                    .arg(followed);
    m_reporter.warning(item, text);
}

} // namespace orvant
