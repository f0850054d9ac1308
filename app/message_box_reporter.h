#pragma once

#include "core/message_reporter.h"

class QWidget;

namespace orvant {

// Shows each message in a modal message box over the given window.
class MessageBoxReporter : public MessageReporter
{
public:
    explicit MessageBoxReporter(QWidget* parent = nullptr) : m_parent(parent) {}
    void setParent(QWidget* parent) { m_parent = parent; }

    void information(const QString& title, const QString& text) override;
    void warning(const QString& title, const QString& text) override;

private:
    QWidget* m_parent;
};

} // namespace orvant
