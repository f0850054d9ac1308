#pragma once

#include "core/retry_delay.h"

#include <QString>

namespace orvant::tools {

// A bridge that cannot reach its source backs off as every link of the programs does.
using orvant::kFirstRetrySeconds;
using orvant::kMaxRetrySeconds;
using orvant::nextRetrySeconds;

// "HOST", "HOST:PORT", "[V6ADDR]" or "[V6ADDR]:PORT"; a port left out is 0.
bool parseHostAndPort(const QString& text, QString* host, int* port);

} // namespace orvant::tools
