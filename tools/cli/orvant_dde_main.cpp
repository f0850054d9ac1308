#include "tools/cli/completion_names.h"
#include "tools/cli/dde_commands.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("orvant-dde"));
    QStringList arguments = QCoreApplication::arguments();
    arguments.removeFirst();
    // Besides the commands: the version, answered as orvant-graphic answers it, and the
    // hidden name lists behind the shell's completion.
    if (!arguments.isEmpty() && arguments.constFirst() == QLatin1String("--version")) {
        std::printf("orvant-dde %d.%d.%d\n", ORVANT_VERSION_MAJOR, ORVANT_VERSION_MINOR,
                    ORVANT_VERSION_PATCH);
        return 0;
    }
    if (!arguments.isEmpty() && arguments.constFirst() == QLatin1String("complete"))
        return orvant::tools::runCompleteCommand(arguments.mid(1));
    return orvant::tools::runDdeCommand(arguments);
}
