#include "app/alarm_indicators.h"

#include "app/widgets/indexed_name.h"
#include "controls/bargraph/bar_graph.h"
#include "controls/chart/lumo_chart.h"
#include "controls/common/ole_color.h"
#include "core/string_ids.h"
#include "core/string_table.h"
#include "dde/widgets/linked_label.h"

#include <QLabel>

namespace orvant {

namespace {

// Orange first: far from the default line colours and read as a warning.
constexpr std::array<QRgb, 3> kAlarmColors{0xFFFF8000, 0xFF800000, 0xFF000000};

} // namespace

QColor AlarmColor(const DisplayOptions& options)
{
    for (const QRgb candidate : kAlarmColors) {
        bool taken = false;
        for (int slot = 1; slot <= kVariableCount; ++slot)
            taken = taken || toQColor(options.lineColor(slot), {}).rgb() == candidate;
        if (!taken)
            return QColor::fromRgb(candidate);
    }
    return QColor::fromRgb(kAlarmColors.front());
}

AlarmIndicators::AlarmIndicators(AppState& state, MainWindowUi& ui, const AlarmMonitor& monitor,
                                 const DisplayOptions& options)
    : m_state(state), m_ui(ui), m_monitor(monitor), m_options(options)
{
}

void AlarmIndicators::refresh()
{
    const QColor colour = AlarmColor(m_options);
    if (colour != m_shownColor) {
        m_shownColor = colour;
        for (QLabel* word : m_words)
            if (word)
                word->setStyleSheet(QString()); // restyled below
        m_shownInAlarm.fill(false);
        for (int slot = 1; slot <= kVariableCount; ++slot)
            if (m_words.at(slot))
                m_ui.valueLabels.at(slot)->setStyleSheet(QString());
    }
    for (int slot = 1; slot <= kVariableCount; ++slot)
        showSlot(slot, colour);
    const int selected = m_state.selectedVariable;
    const bool selectedInAlarm =
        selected >= 1 && selected <= kVariableCount && m_monitor.activeAlarm(selected);
    m_ui.infoBar->setHighlight(selectedInAlarm ? std::optional(colour) : std::nullopt);
}

QString AlarmIndicators::wordShown(int slot) const
{
    const QLabel* word = m_words.at(slot);
    return word && word->isVisible() ? word->text() : QString();
}

void AlarmIndicators::showSlot(int slot, const QColor& colour)
{
    const AlarmLimits& limits = m_monitor.book().limits(slot - 1);
    m_ui.chart->setAlarmLimits(slot, limits.low, limits.high);
    dde::LinkedLabel* value = m_ui.valueLabels.at(slot);
    const bool inAlarm = m_monitor.activeAlarm(slot) != nullptr;
    // Only a label that is or was in alarm is touched: the others look as they always have.
    if (inAlarm == m_shownInAlarm.at(std::size_t(slot)) &&
        (!inAlarm || !m_words.at(slot)->styleSheet().isEmpty()))
        return;
    m_shownInAlarm.at(std::size_t(slot)) = inAlarm;
    value->setStyleSheet(inAlarm ? QStringLiteral("QLabel { border: 2px solid %1; }")
                                       .arg(colour.name())
                                 : QString());
    QLabel* word = wordLabel(slot);
    if (word->styleSheet().isEmpty())
        word->setStyleSheet(
            QStringLiteral("QLabel { background: %1; color: white; padding: 0 2px; }")
                .arg(colour.name()));
    word->adjustSize();
    word->move(value->width() - word->width() - 2, (value->height() - word->height()) / 2);
    word->setVisible(inAlarm);
}

QLabel* AlarmIndicators::wordLabel(int slot)
{
    if (!m_words.at(slot)) {
        auto* word = new QLabel(ResText(text::kAlarmWord), m_ui.valueLabels.at(slot));
        word->setObjectName(indexed("alarmWordLabels", slot));
        QFont bold = word->font();
        bold.setBold(true);
        word->setFont(bold);
        m_words.at(slot) = word;
    }
    return m_words.at(slot);
}

} // namespace orvant
