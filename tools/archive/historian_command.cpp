/*
 * Sets up a historian database from the command line. The words are checked first, so wrong usage
 * ends with -1 before settings are read or a connection is opened. The settings are loaded even
 * when --historian names the server, because the days to keep come from there. Each message, the
 * final success included, goes out through sayError.
 */
#include "tools/archive/historian_command.h"

#include "core/app_state.h"
#include "core/settings_store.h"
#include "historian/historian_schema.h"
#include "historian/pg_connection.h"
#include "tools/common/option_words.h"
#include "tools/common/text_out.h"

namespace orvant::tools {

int historianCommand(const QStringList& args)
{
    if (args.isEmpty() || args.at(0) != QLatin1String("init")) {
        sayError(QStringLiteral("historian knows one command: init"));
        return -1;
    }
    QString server;
    // takeOption gets the index itself, since a URI given as its own word has to be stepped over;
    // otherwise the next round would reject it as an unknown option. When --historian is repeated,
    // the last one counts.
    for (qsizetype i = 1; i < args.size(); ++i) {
        const OptionWord option = takeOption(args, &i);
        if (option.name != QLatin1String("--historian")) {
            sayError(QStringLiteral("unknown option %1").arg(option.name));
            return -1;
        }
        if (!option.hasValue || option.value.isEmpty()) {
            sayError(QStringLiteral("--historian needs a value"));
            return -1;
        }
        server = option.value;
    }
    AppState state;
    GraphMarks marks;
    const SettingsStore settings;
    const auto loaded = settings.load(state, marks, QStringLiteral("Historian"));
    for (const QString& line :
         settings.loadProblemText(loaded, false).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts))
        sayError(line);
    if (server.isEmpty())
        server = state.historian.server;
    if (server.isEmpty()) {
        sayError(QStringLiteral("no historian: give --historian URI or set [Historian] Server"));
        return -1;
    }
    historian::PgConnection connection;
    if (!connection.open(server, QStringLiteral("orvant historian init"))) {
        sayError(QStringLiteral("cannot reach the historian: %1").arg(connection.errorText()));
        return 1;
    }
    // An empty text from CreateSchema means success.
    if (const QString problem = historian::CreateSchema(connection, state.historian.days);
        !problem.isEmpty()) {
        sayError(problem);
        return 1;
    }
    sayError(QStringLiteral("the historian is ready (schema version %1)")
                 .arg(historian::kSchemaVersion));
    return 0;
}

} // namespace orvant::tools
