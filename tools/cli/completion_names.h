#pragma once

#include <QStringList>

namespace orvant::tools {

// The hidden command behind the shell's completion: `complete servers`,
// `complete topics SERVER`, `complete items SERVER TOPIC` print the running servers, a
// server's topics or a topic's items, one a line, found as the connection dialog finds
// them. Never asks longer than one short time-out, so a hung server cannot freeze a Tab.
// Returns the exit status; 2 for wrong usage.
int runCompleteCommand(const QStringList& args);

} // namespace orvant::tools
