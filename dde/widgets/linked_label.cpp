#include "dde/widgets/linked_label.h"

#include "core/visible_text.h"

namespace orvant::dde {

LinkedLabel::LinkedLabel(LinkHub& hub, QWidget* parent)
    : QLabel(parent), m_link(new DdeLink(hub, this))
{
    m_link->setOwnerResolver([this] { return static_cast<QObject*>(window()); });
    connect(m_link, &DdeLink::valueArrived, this, &LinkedLabel::onValueArrived);
    connect(m_link, &DdeLink::linkError, this, &LinkedLabel::linkError);
}

void LinkedLabel::setText(const QString& text)
{
    if (text == m_text)
        return;
    m_text = text;
    showText();
    emit changed();
}

void LinkedLabel::onValueArrived(const QString& value)
{
    if (value == m_text)
        return;
    m_text = value;
    // Queued behind the values already waiting, so that a burst of them is shown once.
    if (!m_showPending) {
        m_showPending = true;
        QMetaObject::invokeMethod(this, &LinkedLabel::showText, Qt::QueuedConnection);
    }
    emit changed();
}

void LinkedLabel::showText()
{
    m_showPending = false;
    QLabel::setText(visibleText(m_text));
}

} // namespace orvant::dde
