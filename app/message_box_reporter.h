#pragma once

#include "core/message_reporter.h"

#include <QMessageBox>

class QWidget;

namespace orvant {

// Shows each message in a modal message box, centred on the window that raised it, or on
// the given window when none is named.
class MessageBoxReporter : public MessageReporter
{
public:
    explicit MessageBoxReporter(QWidget* parent = nullptr) : m_parent(parent) {}
    void setParent(QWidget* parent) { m_parent = parent; }

    void information(const QString& title, const QString& text) override;
    void warning(const QString& title, const QString& text) override;
    void informationFrom(QObject* window, const QString& title, const QString& text) override;
    void warningFrom(QObject* window, const QString& title, const QString& text) override;

private:
    void show(QMessageBox::Icon icon, QObject* window, const QString& title, const QString& text);

    QWidget* m_parent;
};

} // namespace orvant
