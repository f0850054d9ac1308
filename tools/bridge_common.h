#pragma once

#include <QString>
#include <cstdio>

namespace orvant::tools {

// A bridge that cannot reach its source tries again after 1 s, then waits twice as long
// after each failure, up to this: a source that comes back is found within half a minute.
inline constexpr int kFirstRetrySeconds = 1;
inline constexpr int kMaxRetrySeconds = 30;

inline int nextRetrySeconds(int seconds)
{
    return seconds * 2 < kMaxRetrySeconds ? seconds * 2 : kMaxRetrySeconds;
}

// One whole line at once, flushed: a journal or a pipe shows it as it happens.
void say(FILE* stream, const QString& text);

} // namespace orvant::tools
