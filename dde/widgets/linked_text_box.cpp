#include "dde/widgets/linked_text_box.h"

#include "dde/transport/protocol.h"

namespace orvant::dde {

LinkedTextBox::LinkedTextBox(LinkHub& hub, QWidget* parent)
    : QLineEdit(parent), m_link(new DdeLink(hub, this))
{
    // A linked value may be as long as the protocol allows; QLineEdit's default would cut it.
    setMaxLength(kMaxValueBytes);
    m_link->setOwnerResolver([this] { return static_cast<QObject*>(window()); });
    connect(m_link, &DdeLink::valueArrived, this, &QLineEdit::setText);
    connect(m_link, &DdeLink::linkError, this, &LinkedTextBox::linkError);
    connect(this, &QLineEdit::textChanged, this, &LinkedTextBox::changed);
}

} // namespace orvant::dde
