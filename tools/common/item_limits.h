#pragma once

#include <QtGlobal>

namespace orvant::tools {

// Items the tools create because someone outside names them (a line of standard input,
// an MQTT topic): bounded, so that the server's table and its Items reply stay small.
inline constexpr qsizetype kMaxCreatedItems = 4096;

} // namespace orvant::tools
