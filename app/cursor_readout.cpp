#include "app/cursor_readout.h"

#include "app/info_panel.h"
#include "app/main_window_ui.h"
#include "controls/chart/lumo_chart.h"
#include "core/item_info_fields.h"
#include "core/number_helpers.h"
#include "core/string_ids.h"
#include "core/string_table.h"
#include "dde/widgets/linked_label.h"
#include "recording/recording_model.h"

namespace orvant {

using recording::Sample;

namespace {

std::optional<double> valueOf(const std::optional<Sample>& sample)
{
    if (!sample || !sample->hasValue())
        return std::nullopt;
    return sample->value;
}

// As recorded, with the places the live value shows (see ItemNumberText).
QString valueText(const std::optional<Sample>& sample, const ItemInfo& info,
                  const QString& latestText)
{
    const std::optional<double> value = valueOf(sample);
    return value ? ItemNumberText(*value, CommaToPoint(*value), info, latestText)
                 : ResText(text::kNoValueAtCursor);
}

QString differenceText(const std::optional<Sample>& first, const std::optional<Sample>& second,
                       const ItemInfo& firstInfo, const ItemInfo& info,
                       const QString& latestText)
{
    const std::optional<double> from = valueOf(first);
    const std::optional<double> to = valueOf(second);
    // Across a change of unit the two numbers do not measure the same thing.
    if (!from || !to || firstInfo.unit != info.unit)
        return ResText(text::kCursorDifference).arg(ResText(text::kNoValueAtCursor));
    // In general form at single precision, as the chart and the bar show values: a
    // difference of two decimal readings would otherwise show the binary rounding
    // (0.200000000000001).
    const double difference = *to - *from;
    const QString number =
        ItemNumberText(difference, CommaToPoint(float(difference)), info, latestText);
    return ResText(text::kCursorDifference)
        .arg(info.unit.isEmpty() ? number : number + QChar(0x00A0) + info.unit);
}

} // namespace

CursorReadout::CursorReadout(LumoChart& chart, HistoryView& history,
                             const recording::RecordingModel& model, InfoPanel& info,
                             MainWindowUi& ui, QObject* parent)
    : QObject(parent), m_chart(chart), m_history(history), m_model(model), m_info(info), m_ui(ui)
{
    connect(&chart, &LumoChart::cursorsChanged, this, &CursorReadout::onCursorsChanged);
    // A slot that follows a new item shows that item's value at the cursor.
    connect(&model, &recording::RecordingModel::seriesStarted, this, &CursorReadout::refresh);
}

void CursorReadout::refresh()
{
    read(0);
    read(1);
    show();
}

void CursorReadout::onCursorsChanged()
{
    // A cursor that stayed keeps what it read: no flicker while the other moves.
    for (int cursor : {0, 1})
        if (m_chart.cursor(cursor) != m_times[std::size_t(cursor)])
            read(cursor);
    show();
}

void CursorReadout::read(int cursor)
{
    const auto c = std::size_t(cursor);
    const quint64 request = ++m_requests[c];
    m_read[c].reset();
    m_times[c] = m_chart.cursor(cursor);
    if (const std::optional<qint64> time = m_times[c])
        m_history.readSamplesAt(*time, this, [this, cursor, request](const auto& readings) {
            take(cursor, request, readings);
        });
}

void CursorReadout::take(int cursor, quint64 request, const HistoryView::ReadingsAt& readings)
{
    const auto c = std::size_t(cursor);
    if (request != m_requests[c])
        return;
    m_read[c] = readings;
    show();
}

void CursorReadout::show()
{
    showValues();
    showDifferences();
}

void CursorReadout::showValues()
{
    for (int slot = 1; slot <= kVariableCount; ++slot) {
        const auto k = std::size_t(slot - 1);
        dde::LinkedLabel* label = m_ui.valueLabels.at(slot);
        // A slot that records nothing has nothing to show at a cursor.
        if (!m_chart.cursor(0) || m_model.seriesKey(slot).isEmpty()) {
            label->showLinkText();
            label->setUnit(m_model.itemInfo(slot).unit);
        } else if (m_read[0]) {
            const ItemInfo& then = m_read[0]->infos.at(k);
            label->showInstead(
                valueText(m_read[0]->samples.at(k), then, m_model.latestText(slot)));
            label->setUnit(then.unit);
        } else {
            label->showInstead(QString()); // until the archive answers
        }
    }
}

void CursorReadout::showDifferences()
{
    if (!m_chart.cursor(0) || !m_chart.cursor(1)) {
        m_info.showCursorDifferences(std::nullopt);
        return;
    }
    if (!m_read[0] || !m_read[1])
        return; // the last difference stays until both answers are in
    InfoPanel::CursorDifferences differences;
    for (int slot = 1; slot <= kVariableCount; ++slot) {
        const auto k = std::size_t(slot - 1);
        differences.at(std::size_t(slot)) =
            differenceText(m_read[0]->samples.at(k), m_read[1]->samples.at(k),
                           m_read[0]->infos.at(k), m_read[1]->infos.at(k),
                           m_model.latestText(slot));
    }
    m_info.showCursorDifferences(differences);
}

} // namespace orvant
