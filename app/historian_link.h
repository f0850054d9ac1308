#pragma once

#include "core/message_reporter.h"
#include "historian/forwarder.h"

#include <QObject>
#include <memory>

namespace orvant {

class StatusPanels;

// The window's side of the forwarder: its state in the status bar, its messages through
// the notification reporter (they never stack). The forwarder's thread only posts to this
// object; the window never waits on the network.
class HistorianLink : public QObject
{
    Q_OBJECT
public:
    HistorianLink(StatusPanels& status, MessageReporter& notifications, QObject* parent = nullptr);
    ~HistorianLink() override;

    void start(const historian::ForwarderOptions& options);

private:
    StatusPanels& m_status;
    MessageReporter& m_notifications;
    std::unique_ptr<historian::Forwarder> m_forwarder;
};

} // namespace orvant
