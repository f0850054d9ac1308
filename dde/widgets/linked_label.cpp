#include "dde/widgets/linked_label.h"

namespace orvant::dde {

LinkedLabel::LinkedLabel(LinkHub& hub, QWidget* parent)
    : QLabel(parent), m_link(new DdeLink(hub, this))
{
    m_link->setOwnerResolver([this] { return static_cast<QObject*>(window()); });
    connect(m_link, &DdeLink::valueArrived, this, &LinkedLabel::setText);
    connect(m_link, &DdeLink::linkError, this, &LinkedLabel::linkError);
}

void LinkedLabel::setText(const QString& text)
{
    if (text == QLabel::text())
        return;
    QLabel::setText(text);
    emit changed();
}

} // namespace orvant::dde
