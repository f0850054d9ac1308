#pragma once

namespace orvant::tools {

// Exit status of a bridge whose configuration is wrong (a refused login, a bad CA file, a
// bad map file): trying again cannot help, so a service manager must not restart it.
// The value is the one sysexits.h and systemd call CONFIG.
inline constexpr int kExitConfiguration = 78;

} // namespace orvant::tools
