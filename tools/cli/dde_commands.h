#pragma once

#include <QStringList>

namespace orvant::tools {

// Runs `orvant-dde` with its arguments (without the program name); returns the exit
// status: 0 success, 1 a link or bus failure, 2 wrong usage.
int runDdeCommand(const QStringList& arguments);

} // namespace orvant::tools
