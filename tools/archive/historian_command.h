#pragma once

#include <QStringList>

namespace orvant::tools {

// `orvant-dde historian init [--historian URI]`: creates the historian's tables in the
// database URI (else [Historian] Server of the settings), keeping [Historian] Days. 0 done
// or already there, 1 the server refused or is unreachable, -1 wrong usage.
int historianCommand(const QStringList& args);

inline constexpr char kHistorianSynopsis[] = "historian init [--historian URI]";
inline constexpr char kHistorianHelp[] =
    "Creates the historian's tables, functions and the samples view in the PostgreSQL\n"
    "database URI (a libpq connection string or URI, else [Historian] Server of the\n"
    "settings), run once by an administrator with the right to create them. Samples are\n"
    "kept [Historian] Days (365). A historian made by a newer version is left as it is.\n"
    "Passwords come from ~/.pgpass, PGPASSFILE, PGPASSWORD or a service file, never from\n"
    "the command line. Exit status 1 when the server cannot be reached or refuses.";

} // namespace orvant::tools
