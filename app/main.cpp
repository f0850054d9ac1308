#include "core/app_options.h"
#include "app/export_commands.h"
#include "app/main_window.h"
#include "app/message_box_reporter.h"
#include "app/resources/app_logo.h"
#include "core/settings_store.h"
#include "core/termination_signals.h"
#include "controls/chart/lumo_chart.h"
#include "dde/objects/link_hub.h"
#include "core/string_table.h"

#include <QApplication>
#include <QTimer>

#include <csignal>
#include <cstdio>

namespace {

QString versionText()
{
    return QStringLiteral("%1.%2.%3")
        .arg(ORVANT_VERSION_MAJOR)
        .arg(ORVANT_VERSION_MINOR)
        .arg(ORVANT_VERSION_PATCH);
}

// Read from argv itself: --help, --version and usage errors are answered before any
// window system is touched, so they work without a display.
QStringList argumentsAfterProgram(int argc, char** argv)
{
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    return args;
}

// The exit status when the options alone answer the call, or -1 to go on.
int answerOptions(int argc, char** argv, orvant::AppOptions& options)
{
    if (const auto error = orvant::ParseAppOptions(argumentsAfterProgram(argc, argv), options)) {
        std::fprintf(stderr, "orvant-graphic: %s\n\n%s", qPrintable(*error), qPrintable(orvant::AppUsage()));
        return 2;
    }
    if (!options.help && !options.version)
        return -1;
    const QString text = options.help ? orvant::AppUsage()
                                      : QStringLiteral("orvant-graphic %1\n").arg(versionText());
    std::fputs(qPrintable(text), stdout);
    return 0;
}

void takeSnapshot(orvant::MainWindow& window, const orvant::AppOptions& options, int& status)
{
    QString error;
    if (!options.snapshotFile.isEmpty() &&
        !orvant::WritePicture(window.grab(), options.snapshotFile, &error, options.linkTimeoutMs)) {
        std::fprintf(stderr, "orvant-graphic: cannot write the snapshot to %s: %s\n",
                     qPrintable(options.snapshotFile), qPrintable(error));
        status = 1;
    }
    if (!options.exportFile.isEmpty() && !window.exports().writeCsv(options.exportFile, &error)) {
        std::fprintf(stderr, "orvant-graphic: cannot write %s: %s\n", qPrintable(options.exportFile),
                     qPrintable(error));
        status = 1;
    }
    window.close();
}

// Writes what the archive still holds; 1, after saying how much, when it could not.
int finishArchive(orvant::MainWindow& window)
{
    orvant::ArchiveRecorder* recorder = window.archiveRecorder();
    const QString lost = recorder ? recorder->close() : QString();
    if (lost.isEmpty())
        return 0;
    std::fprintf(stderr, "orvant-graphic: %s\n", qPrintable(lost));
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    orvant::AppOptions options;
    if (const int status = answerOptions(argc, argv, options); status >= 0)
        return status;

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("orvant-graphic"));
    QApplication::setApplicationVersion(versionText());
    // A logout, Ctrl+C or kill closes the window as the user would: links closed and
    // EXIT poked to the server. Caught from here on, before start-up links anything.
    orvant::TerminationSignals termination({SIGTERM, SIGINT, SIGHUP});

    QApplication::setWindowIcon(orvant::AppIcon());
    QGuiApplication::setDesktopFileName(QStringLiteral("orvant-graphic"));
    orvant::LoadStringTableFromEnvironment();
    orvant::dde::LinkHub hub;
    hub.setTimeoutMs(options.linkTimeoutMs);
    orvant::SettingsStore settings;
    orvant::MessageBoxReporter reporter;
    orvant::MainWindow window(hub, settings, reporter);
    reporter.setParent(&window);
    QObject::connect(&termination, &orvant::TerminationSignals::terminationRequested, &window,
                     [&window] {
                         window.close();
                         // A message box or dialog runs an event loop of its own, and one
                         // of start-up runs before the application's: end them all, and
                         // every loop that would start before the program returns.
                         QCoreApplication::exit(0);
                     });
    window.start(options.ddeCommandLine); // shows the window when it is ready
    // Closed while a start-up message was up (a signal, the server's EXIT): no event
    // loop of the application was running to end on the last window.
    if (window.unloaded())
        return 0;

    if (!options.noArchive)
        window.archiveTo(options.archiveFile);
    // The historian is fed from the archive: without one there is nothing to send.
    if (!options.noArchive && !options.noHistorian)
        window.historianTo(options.historian);
    if (window.unloaded()) // the same, while a message of the archive was up
        return finishArchive(window);

    int status = 0;
    if (!options.snapshotFile.isEmpty() || !options.exportFile.isEmpty()) {
        QTimer::singleShot(static_cast<int>(options.snapshotAfterSeconds * 1000), &window,
                           [&] { takeSnapshot(window, options, status); });
    }
    const int rc = QApplication::exec();
    if (const int archived = finishArchive(window); archived != 0)
        return archived;
    return status != 0 ? status : rc;
}
