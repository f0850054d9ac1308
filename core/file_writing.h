#pragma once

#include <QByteArray>
#include <QString>

namespace orvant {

// The longest a write waits for a pipe's reader unless told otherwise: the default link
// time-out, the longest any command may hold the window.
inline constexpr int kDefaultWriteWaitMs = 5000;

// Writes `data` as the whole content of `path`; false with the reason otherwise.
//
// A new file or a regular one is written through a temporary file renamed into place, so
// an earlier file stays as it was unless the new content was written completely.
// A target that exists and is not a regular file (a FIFO, a character device such as
// /dev/null, /dev/stdout) is written in place and never replaced. Waiting there for a
// reader (a FIFO nobody has opened yet, a pipe that is full) keeps the event loop
// running, with the user's input held back, and gives up after `waitMs`.
bool WriteWholeFile(const QString& path, const QByteArray& data, QString* error,
                    int waitMs = kDefaultWriteWaitMs);

} // namespace orvant
