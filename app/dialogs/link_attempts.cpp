/*
 * Answers a link step with a time-out, without calling it, once the same server has timed out in
 * an earlier step run through this object.
 */
#include "app/dialogs/link_attempts.h"

#include "dde/transport/protocol.h"

namespace orvant {

dde::DdeError LinkAttempts::run(const QString& linkTopic,
                                const std::function<dde::DdeError()>& step)
{
    const QString server = dde::foldName(dde::parseLinkTopic(linkTopic).server);
    // Without a server name the step is run each time, since nothing could be remembered for it.
    if (!server.isEmpty() && m_silentServers.contains(server))
        return dde::makeError(dde::ErrTimeout);
    dde::DdeError error = step();
    if (error.number == dde::ErrTimeout && !server.isEmpty())
        m_silentServers.insert(server);
    return error;
}

} // namespace orvant
