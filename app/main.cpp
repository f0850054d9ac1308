#include "core/app_options.h"
#include "app/main_window.h"
#include "app/message_box_reporter.h"
#include "core/settings_store.h"
#include "controls/chart/lumo_chart.h"
#include "dde/objects/link_hub.h"
#include "core/string_table.h"

#include <QApplication>
#include <QTimer>

#include <cstdio>

namespace {

void takeSnapshot(orvant::MainWindow& window, const orvant::AppOptions& options, int& status)
{
    if (!options.snapshotFile.isEmpty() && !window.grab().save(options.snapshotFile, "PNG")) {
        std::fprintf(stderr, "orvant-graphic: cannot write the snapshot to %s\n",
                     qPrintable(options.snapshotFile));
        status = 1;
    }
    QString error;
    if (!options.exportFile.isEmpty() && !window.exports().writeCsv(options.exportFile, &error)) {
        std::fprintf(stderr, "orvant-graphic: cannot write %s: %s\n", qPrintable(options.exportFile),
                     qPrintable(error));
        status = 1;
    }
    window.close();
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("orvant-graphic"));
    QApplication::setApplicationVersion(QStringLiteral("%1.%2.%3")
                                            .arg(ORVANT_VERSION_MAJOR)
                                            .arg(ORVANT_VERSION_MINOR)
                                            .arg(ORVANT_VERSION_PATCH));
    orvant::AppOptions options;
    if (const auto error = orvant::ParseAppOptions(app.arguments().mid(1), options)) {
        std::fprintf(stderr, "orvant-graphic: %s\n\n%s", qPrintable(*error), qPrintable(orvant::AppUsage()));
        return 2;
    }
    if (options.help || options.version) {
        const QString text = options.help ? orvant::AppUsage()
                                          : QStringLiteral("orvant-graphic %1\n").arg(app.applicationVersion());
        std::fputs(qPrintable(text), stdout);
        return 0;
    }

    orvant::LoadStringTableFromEnvironment();
    orvant::dde::LinkHub hub;
    hub.setTimeoutMs(options.linkTimeoutMs);
    orvant::SettingsStore settings;
    orvant::MessageBoxReporter reporter;
    orvant::MainWindow window(hub, settings, reporter);
    reporter.setParent(&window);
    window.show();
    window.start(options.ddeCommandLine);

    int status = 0;
    if (!options.snapshotFile.isEmpty() || !options.exportFile.isEmpty()) {
        QTimer::singleShot(static_cast<int>(options.snapshotAfterSeconds * 1000), &window,
                           [&] { takeSnapshot(window, options, status); });
    }
    const int rc = QApplication::exec();
    return status != 0 ? status : rc;
}
