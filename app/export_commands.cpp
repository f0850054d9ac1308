/*
 * Writes the chart's ticks as CSV and its picture as PNG. Live data is built and written at once
 * on the calling thread, while a span of the past becomes a job for a worker thread, whose result
 * finishSpanExport() writes back on this object's thread. m_worker is both the running thread and
 * the sign that an export is being built, so a second one is turned away. Every path ends in
 * WriteWholeFile(), then a warning on failure or, for data, a note in the status bar.
 */
#include "app/export_commands.h"

#include "app/acquisition.h"
#include "app/help/context_ids.h"
#include "app/widgets/status_panels.h"
#include "controls/chart/lumo_chart.h"
#include "core/csv_export.h"
#include "core/file_writing.h"
#include "core/item_info_fields.h"
#include "core/string_ids.h"
#include "core/string_table.h"
#include "dde/objects/link_hub.h"

#include <QAction>
#include <QBuffer>
#include <QFileDialog>
#include <QFileInfo>
#include <QLocale>
#include <QMenu>
#include <QPixmap>
#include <QThread>
#include <algorithm>
#include <memory>

namespace orvant {

namespace {

// "&Export data ..." as a dialog title: "Export data".
QString titleOf(const QString& caption)
{
    QString title = caption;
    title.remove(QLatin1Char('&'));
    if (title.endsWith(QLatin1String("...")))
        title.chop(3);
    // Chopping the dots off "Export data ..." leaves a blank at the end, which goes here.
    return title.trimmed();
}

// How long the status bar says that a file was exported, as long as "Settings saved".
constexpr int kExportedNoteMs = 4000;

// The records of a CSV below its header line. A quoted name may hold a line end.
qint64 csvRowCount(const QByteArray& csv)
{
    // A quote doubled inside a quoted name flips the flag twice and so changes nothing. With a
    // header line and one record whose quoted name holds a line end, three line ends are met, two
    // are counted, and the result is 1.
    qint64 lines = 0;
    bool quoted = false;
    for (const char c : csv) {
        if (c == '"')
            quoted = !quoted;
        else if (c == '\n' && !quoted)
            ++lines;
    }
    // Empty text has no header to take off and gives 0, not -1.
    return std::max<qint64>(0, lines - 1);
}

} // namespace

// Only references are kept, so the state, the widgets, the reporter and the acquisition must
// outlive this object. The two actions stay null until install().
ExportCommands::ExportCommands(const AppState& state, MainWindowUi& ui, Acquisition& acquisition,
                               MessageReporter& reporter)
    : m_state(state), m_ui(ui), m_reporter(reporter), m_model(acquisition.model())
{
}

ExportCommands::~ExportCommands()
{
    // A running QThread must not be deleted, so the job is waited out. Its result is dropped,
    // because finishSpanExport() is not called any more.
    if (m_worker) {
        m_worker->wait();
        delete m_worker;
    }
}

void ExportCommands::install(QWidget* window, const dde::LinkHub& hub)
{
    m_window = window;
    m_hub = &hub;
    QMenu* file = m_ui.menus.fileMenu;
    // The File menu owns both actions; the members only point to them.
    m_exportAction = new QAction(ResText(text::kExportData), file);
    m_exportAction->setObjectName(QStringLiteral("exportAction"));
    m_exportAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_E));
    m_pictureAction = new QAction(ResText(text::kSavePicture), file);
    m_pictureAction->setObjectName(QStringLiteral("pictureAction"));
    QAction* exit = m_ui.menus.exitAction;
    // Each insertion goes directly before Exit, so the order becomes Export data, Save picture,
    // separator, Exit.
    file->insertAction(exit, m_exportAction);
    file->insertAction(exit, m_pictureAction);
    file->insertSeparator(exit);
    help::ApplyContextIds(*file); // the window's ids were given before these commands came
    connect(m_exportAction, &QAction::triggered, this, &ExportCommands::exportData);
    connect(m_pictureAction, &QAction::triggered, this, &ExportCommands::savePicture);
}

QByteArray ExportCommands::csvText() const
{
    // Only the newest ticks that fit the chart are taken: with 500 ticks and 200 points, rows 300
    // to 499; with 50 ticks, rows 0 to 49.
    const int rows = m_model.windowTicks();
    const int first = std::max(0, rows - m_ui.chart->pointCount());
    std::vector<QDateTime> times;
    for (int row = first; row < rows; ++row)
        times.push_back(QDateTime::fromMSecsSinceEpoch(m_model.windowTime(row), Qt::UTC));
    std::vector<CsvColumn> columns;
    // The active list is read from entry 1 up to and including activeCount, and the columns keep
    // its order.
    for (int k = 1; k <= m_state.activeCount; ++k) {
        const int slot = m_state.activeList.at(std::size_t(k));
        // Only what the slot's present series recorded goes under its item's name.
        CsvColumn column{NameWithUnit(m_state.slot(slot).itemName, m_model.itemInfo(slot).unit),
                         {}};
        // A tick without a recorded value gets the marker, so each column stays as long as the
        // list of times.
        for (int row = first; row < rows; ++row)
            column.values.push_back(m_model.recordedValue(slot, row).value_or(Value::marker()));
        columns.push_back(std::move(column));
    }
    return BuildCsv(times, columns);
}

int ExportCommands::waitMs() const
{
    // Before install() there is no hub, and the default wait applies.
    return m_hub ? m_hub->timeoutMs() : kDefaultWriteWaitMs;
}

bool ExportCommands::writeCsv(const QString& path, QString* error) const
{
    // An empty std::function throws when called, so the source is tested first. The job runs right
    // here and blocks the caller until the span is read. `error` must not be null.
    if (std::optional<SpanCsvJob> job = m_pausedSpan ? m_pausedSpan(m_maxSpanRows) : std::nullopt) {
        const SpanCsv csv = (*job)();
        if (csv.tooLarge || !csv.error.isEmpty()) {
            *error = refusal(csv);
            return false;
        }
        return WriteWholeFile(path, csv.text, error, waitMs());
    }
    return WriteWholeFile(path, csvText(), error, waitMs());
}

QString ExportCommands::refusal(const SpanCsv& csv) const
{
    if (csv.tooLarge)
        return ResText(text::kExportTooLarge).arg(QLocale().toString(m_maxSpanRows));
    return csv.error;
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
    // grab() paints the widget itself, so windows lying over the chart do not get into the
    // picture.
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
    // A name typed without a suffix gets this one: with "csv", "run1" comes back as "run1.csv".
    dialog.setDefaultSuffix(suffix);
    // An empty name tells the caller that the user cancelled.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}

void ExportCommands::reportFailure(const QString& path, const QString& reason)
{
    m_reporter.warning(ResText(text::kErrorTitle), ResText(text::kFileNotWritten) + path + QStringLiteral("\r\n") + reason);
}

void ExportCommands::exportData()
{
    // Tested before the dialog so that nobody picks a file in vain; exportDataTo() tests again
    // because it can be called directly.
    if (m_worker)
        return;
    const QString path =
        askFileName(ResText(text::kExportData), QStringLiteral("CSV (*.csv)"), QStringLiteral("csv"));
    if (!path.isEmpty())
        exportDataTo(path);
}

void ExportCommands::exportDataTo(const QString& path)
{
    if (m_worker)
        return; // one export at a time
    // The source is asked only now, after the file was chosen, so the chart's state at this moment
    // decides between a span and the live ticks.
    if (std::optional<SpanCsvJob> job = m_pausedSpan ? m_pausedSpan(m_maxSpanRows) : std::nullopt) {
        startSpanExport(path, std::move(*job));
        return;
    }
    QString error;
    const QByteArray csv = csvText();
    if (WriteWholeFile(path, csv, &error, waitMs()))
        noteExported(path, csvRowCount(csv));
    else
        reportFailure(path, error);
}

void ExportCommands::noteExported(const QString& path, qint64 rows)
{
    // Only exactly one row takes the singular text; 0 rows takes the plural one.
    const QString text = ResText(rows == 1 ? text::kExportedOneRow : text::kExportedRows);
    // Both values go into one arg() call, so a percent sign in the file name is not taken for a
    // placeholder.
    m_ui.statusBar->showNote(text.arg(QLocale().toString(rows), QFileInfo(path).fileName()),
                             kExportedNoteMs);
}

void ExportCommands::startSpanExport(const QString& path, SpanCsvJob job)
{
    // Reading a day of the archive takes seconds: the window goes on meanwhile.
    auto csv = std::make_shared<SpanCsv>();
    // The worker fills the shared result and this object reads it only after the thread has
    // finished, so no lock is needed.
    m_worker = QThread::create([job = std::move(job), csv] { *csv = job(); });
    m_worker->setObjectName(QStringLiteral("span export"));
    // With `this` as context the call is queued to this object's thread, where widgets may be
    // touched. It is connected before start(), so even a very short job is noticed.
    connect(m_worker, &QThread::finished, this,
            [this, path, csv] { finishSpanExport(path, *csv); });
    if (m_exportAction)
        m_exportAction->setEnabled(false);
    m_worker->start();
}

void ExportCommands::finishSpanExport(const QString& path, const SpanCsv& csv)
{
    m_worker->deleteLater();
    // Cleared before the file is written, so isExporting() is already false during the write and
    // its messages, while the menu command stays disabled until the end.
    m_worker = nullptr;
    QString error;
    if (csv.tooLarge || !csv.error.isEmpty())
        reportFailure(path, refusal(csv));
    else if (WriteWholeFile(path, csv.text, &error, waitMs()))
        noteExported(path, csvRowCount(csv.text));
    else
        reportFailure(path, error);
    if (m_exportAction)
        m_exportAction->setEnabled(true);
    // Sent last, when the command is enabled again.
    emit spanExportFinished();
}

void ExportCommands::savePicture()
{
    const QString path =
        askFileName(ResText(text::kSavePicture), QStringLiteral("PNG (*.png)"), QStringLiteral("png"));
    if (!path.isEmpty())
        savePictureTo(path);
}

void ExportCommands::savePictureTo(const QString& path)
{
    QString error;
    // Only a failure is reported; a written picture gets no note.
    if (!writePicture(path, &error))
        reportFailure(path, error);
}

} // namespace orvant
