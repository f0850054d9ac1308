#pragma once

#include "dde/objects/dde_error.h"

#include <QSet>
#include <QString>
#include <functional>

namespace orvant {

// The link steps of one command (Test, OK, Write, ...). A server that let one step time
// out is not asked again within the command: its later steps fail at once with the
// time-out, so a hung server costs the command one time-out however many links it has.
class LinkAttempts
{
public:
    dde::DdeError run(const QString& linkTopic, const std::function<dde::DdeError()>& step);

private:
    QSet<QString> m_silentServers; // folded server names
};

} // namespace orvant
