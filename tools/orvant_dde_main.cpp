/*
 * Sets up the Qt application and returns the status of runDdeCommand(), which expects arguments
 * without the program name.
 */
#include "tools/dde_commands.h"

#include <QCoreApplication>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("orvant-dde"));
    QStringList arguments = QCoreApplication::arguments();
    arguments.removeFirst();
    return orvant::tools::runDdeCommand(arguments);
}
