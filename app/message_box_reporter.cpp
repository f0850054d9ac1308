#include "app/message_box_reporter.h"

#include <QMessageBox>

namespace orvant {

void MessageBoxReporter::information(const QString& title, const QString& text)
{
    QMessageBox box(QMessageBox::Information, title, text, QMessageBox::Ok, m_parent);
    box.exec();
}

void MessageBoxReporter::warning(const QString& title, const QString& text)
{
    QMessageBox box(QMessageBox::Warning, title, text, QMessageBox::Ok, m_parent);
    box.exec();
}

} // namespace orvant
