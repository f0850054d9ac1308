#pragma once

#include <QString>

namespace orvant::tools {

// A bridge that cannot reach its source tries again after 1 s, then waits twice as long
// after each failure, up to this: a source that comes back is found within half a minute.
inline constexpr int kFirstRetrySeconds = 1;
inline constexpr int kMaxRetrySeconds = 30;

inline int nextRetrySeconds(int seconds)
{
    return seconds * 2 < kMaxRetrySeconds ? seconds * 2 : kMaxRetrySeconds;
}

// "HOST", "HOST:PORT", "[V6ADDR]" or "[V6ADDR]:PORT"; a port left out is 0.
bool parseHostAndPort(const QString& text, QString* host, int* port);

} // namespace orvant::tools
