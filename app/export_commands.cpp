#include "app/export_commands.h"

#include "app/acquisition.h"
#include "app/help/context_ids.h"
#include "controls/chart/lumo_chart.h"
#include "core/csv_export.h"
#include "core/file_writing.h"
#include "dde/objects/link_hub.h"
#include "core/string_table.h"

#include <QAction>
#include <QBuffer>
#include <QFileDialog>
#include <QMenu>
#include <QPixmap>
#include <algorithm>

namespace orvant {

namespace {

// "&Export data ..." as a dialog title: "Export data".
QString titleOf(const QString& caption)
{
    QString title = caption;
    title.remove(QLatin1Char('&'));
    if (title.endsWith(QLatin1String("...")))
        title.chop(3);
    return title.trimmed();
}

} // namespace

ExportCommands::ExportCommands(const AppState& state, MainWindowUi& ui, Acquisition& acquisition,
                               MessageReporter& reporter)
    : m_state(state), m_ui(ui), m_reporter(reporter), m_model(acquisition.model())
{
}

void ExportCommands::install(QWidget* window, const dde::LinkHub& hub)
{
    m_window = window;
    m_hub = &hub;
    QMenu* file = m_ui.menus.fileMenu;
    m_exportAction = new QAction(ResText(210), file);
    m_exportAction->setObjectName(QStringLiteral("exportAction"));
    m_exportAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_E));
    m_pictureAction = new QAction(ResText(211), file);
    m_pictureAction->setObjectName(QStringLiteral("pictureAction"));
    QAction* exit = m_ui.menus.exitAction;
    file->insertAction(exit, m_exportAction);
    file->insertAction(exit, m_pictureAction);
    file->insertSeparator(exit);
    help::ApplyContextIds(*file); // the window's ids were given before these commands came
    connect(m_exportAction, &QAction::triggered, this, &ExportCommands::exportData);
    connect(m_pictureAction, &QAction::triggered, this, &ExportCommands::savePicture);
}

QByteArray ExportCommands::csvText() const
{
    if (m_pausedSpan) {
        if (std::optional<QByteArray> span = m_pausedSpan())
            return *span;
    }
    const int rows = m_model.windowTicks();
    const int first = std::max(0, rows - m_ui.chart->pointCount());
    std::vector<QDateTime> times;
    for (int row = first; row < rows; ++row)
        times.push_back(QDateTime::fromMSecsSinceEpoch(m_model.windowTime(row), Qt::UTC));
    std::vector<CsvColumn> columns;
    for (int k = 1; k <= m_state.activeCount; ++k) {
        const int slot = m_state.activeList.at(std::size_t(k));
        // Only what the slot's present series recorded goes under its item's name.
        CsvColumn column{m_state.slot(slot).itemName, {}};
        for (int row = first; row < rows; ++row)
            column.values.push_back(m_model.recordedValue(slot, row).value_or(Value::marker()));
        columns.push_back(std::move(column));
    }
    return BuildCsv(times, columns);
}

int ExportCommands::waitMs() const
{
    return m_hub ? m_hub->timeoutMs() : kDefaultWriteWaitMs;
}

bool ExportCommands::writeCsv(const QString& path, QString* error) const
{
    return WriteWholeFile(path, csvText(), error, waitMs());
}

bool WritePicture(const QPixmap& picture, const QString& path, QString* error, int waitMs)
{
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!picture.save(&buffer, "PNG")) {
        *error = QStringLiteral("the picture could not be made");
        return false;
    }
    return WriteWholeFile(path, png, error, waitMs);
}

bool ExportCommands::writePicture(const QString& path, QString* error) const
{
    return WritePicture(m_ui.chart->grab(), path, error, waitMs());
}

QString ExportCommands::askFileName(const QString& caption, const QString& filter,
                                    const QString& suffix)
{
    QFileDialog dialog(m_window, titleOf(caption));
    dialog.setObjectName(QStringLiteral("exportFileDialog"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilter(filter);
    dialog.setDefaultSuffix(suffix);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}

void ExportCommands::reportFailure(const QString& path, const QString& reason)
{
    m_reporter.warning(ResText(167), ResText(212) + path + QStringLiteral("\r\n") + reason);
}

void ExportCommands::exportData()
{
    const QString path =
        askFileName(ResText(210), QStringLiteral("CSV (*.csv)"), QStringLiteral("csv"));
    if (!path.isEmpty())
        exportDataTo(path);
}

void ExportCommands::exportDataTo(const QString& path)
{
    QString error;
    if (!writeCsv(path, &error))
        reportFailure(path, error);
}

void ExportCommands::savePicture()
{
    const QString path =
        askFileName(ResText(211), QStringLiteral("PNG (*.png)"), QStringLiteral("png"));
    if (!path.isEmpty())
        savePictureTo(path);
}

void ExportCommands::savePictureTo(const QString& path)
{
    QString error;
    if (!writePicture(path, &error))
        reportFailure(path, error);
}

} // namespace orvant
