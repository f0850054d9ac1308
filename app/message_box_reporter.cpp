#include "app/message_box_reporter.h"

#include <QPointer>
#include <QWidget>

namespace orvant {

void MessageBoxReporter::information(const QString& title, const QString& text)
{
    show(QMessageBox::Information, nullptr, title, text);
}

void MessageBoxReporter::warning(const QString& title, const QString& text)
{
    show(QMessageBox::Warning, nullptr, title, text);
}

void MessageBoxReporter::informationFrom(QObject* window, const QString& title, const QString& text)
{
    show(QMessageBox::Information, window, title, text);
}

void MessageBoxReporter::warningFrom(QObject* window, const QString& title, const QString& text)
{
    show(QMessageBox::Warning, window, title, text);
}

void MessageBoxReporter::show(QMessageBox::Icon icon, QObject* window, const QString& title,
                              const QString& text)
{
    auto* parent = qobject_cast<QWidget*>(window);
    if (!parent)
        parent = m_parent;
    // Held by its parent: a window closed while its box is open (the server's EXIT closes
    // them all) takes the box along, which ends the box's loop.
    QPointer<QMessageBox> box = new QMessageBox(icon, title, text, QMessageBox::Ok, parent);
    box->exec();
    delete box.data();
}

} // namespace orvant
