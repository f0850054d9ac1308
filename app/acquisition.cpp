/*
 * Values enter through onValueArrived, which passes the text to the model and applies it to the
 * shared run state. Each timer tick reads that state back, records one entry per slot in the model
 * and gives the same values to the chart. Before a value, an item description or a tick is taken
 * in, followSeries brings the model's series keys up to date, so that nothing is filed under the
 * item a slot held before. Slots count from 1 while the tick and text arrays count from 0, hence
 * the i - 1 in the loops.
 */
#include "app/acquisition.h"

#include "app/info_panel.h"
#include "controls/bargraph/bar_graph.h"
#include "controls/chart/lumo_chart.h"
#include "core/acquisition_logic.h"
#include "dde/objects/dde_error.h"
#include "dde/widgets/linked_label.h"
#include "core/string_ids.h"
#include "core/string_table.h"

#include <QDateTime>

#include <algorithm>

namespace orvant {

using recording::SampleKind;

void Acquisition::onSampleTick()
{
    if (!TickFeedsChart(m_state))
        return;
    // Comes before latestText and recordTick, so that both work on the series of the present
    // items.
    followSeries();
    if (TickWarmsUp(m_state)) {
        LabelTexts texts;
        for (int i = 1; i <= kVariableCount; ++i)
            texts.at(static_cast<std::size_t>(i - 1)) = m_model.latestText(i);
        if (WarmUpStep(m_state, texts)) {
            // The chart's own mode: limits that are not symmetric may have switched it off
            // while the user's choice stays on.
            AutoScale(m_state, m_ui.chart->biPolar(), displayRanges());
            applyScales();
            m_info.showVariableInfo(m_state.selectedVariable);
        }
    }
    const recording::TickEntries entries = tickEntries();
    // One clock reading serves both the record and the chart, so the tick has the same time in
    // each.
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    m_model.recordTick(now, entries);
    // With its time, so that clock time and cursors can read it.
    m_ui.chart->setNewValuesAt(now, entries[0].value, entries[1].value, entries[2].value,
                               entries[3].value, entries[4].value, entries[5].value);
}

DisplayRanges Acquisition::displayRanges() const
{
    DisplayRanges ranges;
    for (int i = 1; i <= kVariableCount; ++i) {
        const ItemInfo& info = m_model.itemInfo(i);
        // A range needs both ends: a slot whose server gave only one keeps the default entry.
        if (info.low && info.high)
            ranges.at(std::size_t(i - 1)) = DisplayRange{*info.low, *info.high};
    }
    return ranges;
}

recording::TickEntries Acquisition::tickEntries() const
{
    const TickValues values = ValuesForTick(m_state);
    recording::TickEntries entries;
    for (int i = 1; i <= kVariableCount; ++i) {
        const auto k = static_cast<std::size_t>(i - 1);
        const VariableSlot& s = m_state.slot(i);
        recording::TickEntry& e = entries.at(k);
        e.value = values.at(k);
        e.readNumber = s.readNumber;
        // A slot that is not recorded still gets its entry, since the chart takes a value for
        // every slot on each tick.
        e.recorded = s.enabled == EnabledState::On && !s.itemName.isEmpty();
        // The chart repeats a value its link no longer updates; the record does not.
        const bool linkDown = s.serverLost || s.linkFailed || m_state.run.linksStopped();
        // The outage is tested first. A slot with serverLost set and a value of 12.5 is entered as
        // Outage, with the 12.5 still there for the chart; with the link up, 12.5 gives Value and
        // a marker gives NoValue.
        e.kind = linkDown ? SampleKind::Outage
                 : e.value.isMarker() ? SampleKind::NoValue
                                      : SampleKind::Value;
    }
    return entries;
}

bool Acquisition::followSeries(int index)
{
    const VariableSlot& s = m_state.slot(index);
    recording::SeriesKey key;
    // A slot that is Off gets the empty key. The test is against Off, while tickEntries asks for
    // On: a slot in neither state would keep its series but record nothing.
    if (s.enabled != EnabledState::Off)
        key = {m_state.serverName, m_state.topicName, s.itemName};
    return m_model.setSeries(index, key);
}

bool Acquisition::followSeries()
{
    bool started = false;
    // The call stands left of the ||, so it runs for every slot. The other way round, the slots
    // after the first change would be skipped and keep their old keys.
    for (int i = 1; i <= kVariableCount; ++i)
        started = followSeries(i) || started;
    if (started)
        redrawChart();
    return started;
}

void Acquisition::redrawChart()
{
    LumoChart& chart = *m_ui.chart;
    chart.clearLines();
    const int rows = m_model.windowTicks();
    // Starts at the oldest row the chart has a point for: with 500 ticks in the window and 300
    // points it draws rows 200 to 499, with 120 ticks it draws from row 0.
    for (int row = std::max(0, rows - chart.pointCount()); row < rows; ++row) {
        const auto v = [&](int slot) { return m_model.shownValue(slot, row); };
        chart.setNewValuesAt(m_model.windowTime(row), v(1), v(2), v(3), v(4), v(5), v(6));
    }
}

void Acquisition::onValueArrived(int index, const QString& text)
{
    // A re-pointed link delivers its first value before the window's re-link sequence
    // runs: the value belongs to the new item's series.
    if (followSeries(index))
        redrawChart();
    // Done before the outcome is known, so the model also receives a text that is then neither
    // stored nor clears the slot.
    m_model.receive(index, text);
    const NotificationOutcome out =
        ApplyValueText(m_state, index, text, m_options.bipolar());
    if (!out.stored && !out.cleared)
        return;
    if (out.scaleChanged) {
        const VariableSlot& s = m_state.slot(index);
        m_ui.chart->SetMinMax(index, s.scaleMin, s.scaleMax);
    }
    if (index == m_state.selectedVariable) {
        m_ui.infoBar->setValue(out.value);
        // The rest of the panel follows the scale, not the value.
        if (out.scaleChanged)
            m_info.showVariableInfo(m_state.selectedVariable);
    }
}

void Acquisition::onItemInfoArrived(int index, const ItemInfo& info)
{
    // The answer comes after the link's first value, but a slot whose item changed since
    // the last tick may not follow its new series yet.
    if (followSeries(index))
        redrawChart();
    m_model.setItemInfo(index, info);
}

void Acquisition::onValueLinkError(int index, int linkErr)
{
    const QString text = ResText(text::kErrorNumber) + QString::number(linkErr) +
                         QStringLiteral("\r\n\"") + dde::errorDescription(linkErr) +
                         QLatin1Char('"');
    m_reporter.warning(m_ui.valueLabels.at(index)->linkItem(), text);
}

void Acquisition::applyScales()
{
    // Recording is off while the limits change and then returns to what it was, so that rescaling
    // a stopped run does not start it.
    const bool wasRecording = m_state.run.recording();
    m_state.run.setRecording(false);
    // The active slots are listed from index 1; with activeCount at 0 the chart's limits stay as
    // they are.
    for (int k = 1; k <= m_state.activeCount; ++k) {
        const int j = m_state.activeList.at(static_cast<std::size_t>(k));
        m_ui.chart->SetMinMax(j, m_state.slot(j).scaleMin, m_state.slot(j).scaleMax);
    }
    m_state.run.setRecording(wasRecording);
}

void Acquisition::startRecording()
{
    m_state.run.setRecording(true);
}

void Acquisition::stopRecording()
{
    m_state.run.setRecording(false);
}

void Acquisition::clearRecording()
{
    // Both are emptied together: samples left in the model would come back with the next
    // redrawChart.
    m_model.clearWindow();
    m_ui.chart->clearLines();
}

bool Acquisition::startLinks()
{
    for (int i = 1; i <= kVariableCount; ++i) {
        const VariableSlot& s = m_state.slot(i);
        // A slot whose link has already failed is passed over, so it cannot keep the others from
        // starting.
        if (s.enabled != EnabledState::On || s.linkFailed)
            continue;
        dde::LinkedLabel* label = m_ui.valueLabels.at(i);
        const dde::DdeError err = label->setLinkMode(dde::LinkAutomatic);
        if (!err.ok()) {
            m_reporter.warning(label->linkItem(), ResText(text::kReadError) +
                                                      QStringLiteral("\r\n") + err.description);
            return false;
        }
    }
    m_timer.setInterval(m_state.sampleInterval);
    m_state.run.setLinks(LinkRun::On);
    m_state.run.setRecording(true);
    return true;
}

void Acquisition::stopLinks()
{
    // Goes through every slot, enabled or not, so that a link opened before its slot was switched
    // off is closed as well.
    for (int i = 1; i <= kVariableCount; ++i)
        (void)m_ui.valueLabels.at(i)->setLinkMode(dde::LinkNone);
    m_state.run.setLinks(LinkRun::Stopped);
    m_state.run.setRecording(false);
}

} // namespace orvant
