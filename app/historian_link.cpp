#include "app/historian_link.h"

#include "app/widgets/status_panels.h"
#include "core/string_ids.h"
#include "core/string_table.h"

namespace orvant {

HistorianLink::HistorianLink(StatusPanels& status, MessageReporter& notifications,
                             QObject* parent)
    : QObject(parent), m_status(status), m_notifications(notifications)
{
}

HistorianLink::~HistorianLink()
{
    // Ends the thread before this object goes: it posts to it.
    m_forwarder.reset();
}

void HistorianLink::start(const historian::ForwarderOptions& options)
{
    m_forwarder.reset();
    m_status.setHistorianText(historian::StateText({}));
    // Posted to this object's thread; the destructor ends the forwarder first.
    m_forwarder = std::make_unique<historian::Forwarder>(
        options,
        [this](const QString& message) {
            QMetaObject::invokeMethod(this, [this, message] {
                m_notifications.warning(ResText(text::kErrorTitle), message);
            });
        },
        [this](const historian::ForwarderState& state) {
            QMetaObject::invokeMethod(
                this, [this, state] { m_status.setHistorianText(historian::StateText(state)); });
        });
    m_forwarder->start();
}

} // namespace orvant
