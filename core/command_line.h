#pragma once

#include "core/app_state.h"
#include "core/message_reporter.h"

#include <QString>
#include <QStringList>

namespace orvant {

// The words after the program name joined with single blanks, so that an empty
// argument becomes an empty word.
QString JoinCommandLine(const QStringList& words);

// Reads "server topic item1 ... item6" into the state's server, topic, items and
// enabled states. A server word of 32 or more characters followed by a blank is refused
// with a message and leaves the server empty.
void ParseCommandLine(const QString& line, AppState& state, MessageReporter& reporter);

} // namespace orvant
