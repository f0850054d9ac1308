#pragma once

namespace orvant {

// A link to a source or server that fails is tried again after 1 s, then twice as long
// after each failure, up to this: a peer that comes back is found within half a minute.
inline constexpr int kFirstRetrySeconds = 1;
inline constexpr int kMaxRetrySeconds = 30;

inline int nextRetrySeconds(int seconds)
{
    return seconds * 2 < kMaxRetrySeconds ? seconds * 2 : kMaxRetrySeconds;
}

} // namespace orvant
