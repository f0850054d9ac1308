#pragma once

#include "core/message_reporter.h"

#include <QList>
#include <QString>

namespace orvant {

// The link-error report of a dialog's linked controls. A notification can arrive while a
// report is open (the message box runs the event loop): it is counted instead of stacking
// another box, and one more report per item says how many followed once the first closes.
class LinkErrorReports
{
public:
    explicit LinkErrorReports(MessageReporter& reporter) : m_reporter(reporter) {}

    void report(const QString& item, int number);

private:
    struct Pending
    {
        QString item;
        int number = 0;
        int count = 0;
    };
    void show(const QString& item, int number, int followed);

    MessageReporter& m_reporter;
    bool m_open = false;
    QList<Pending> m_pending;
};

} // namespace orvant
