#include "app/acquisition.h"

#include "app/archive_recorder.h"
#include "app/info_panel.h"
#include "controls/bargraph/bar_graph.h"
#include "controls/chart/lumo_chart.h"
#include "core/acquisition_logic.h"
#include "core/string_table.h"
#include "core/tick_times.h"
#include "dde/objects/dde_error.h"
#include "dde/widgets/linked_label.h"

namespace orvant {

void Acquisition::onSampleTick()
{
    if (!TickFeedsChart(m_state))
        return;
    if (TickWarmsUp(m_state)) {
        LabelTexts texts;
        for (int i = 1; i <= kVariableCount; ++i)
            texts.at(static_cast<std::size_t>(i - 1)) = m_ui.valueLabels.at(i)->text();
        if (WarmUpStep(m_state, texts)) {
            AutoScale(m_state, m_ui.chart->biPolar());
            applyScales();
            m_info.showVariableInfo(m_state.selectedVariable);
        }
    }
    const TickValues v = ValuesForTick(m_state);
    m_ui.chart->SetNewValues(v[0], v[1], v[2], v[3], v[4], v[5]);
    // Kept in UTC: the local time costs a look at the time zone every tick, and the
    // export turns it into local time once. The archive takes the same time, so that
    // both name a tick alike.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    m_times.record(now, m_ui.chart->pointCount());
    if (m_archive)
        m_archive->recordTick(now.toMSecsSinceEpoch());
}

void Acquisition::onValueChanged(int index)
{
    const NotificationOutcome out = ApplyValueText(
        m_state, index, m_ui.valueLabels.at(index)->text(), m_ui.menus.bipolarAction->isChecked());
    if (!out.stored)
        return;
    if (out.scaleChanged) {
        const VariableSlot& s = m_state.slot(index);
        m_ui.chart->SetMinMax(index, s.scaleMin, s.scaleMax);
    }
    if (index == m_state.selectedVariable) {
        m_ui.infoBar->setValue(out.value);
        m_info.showVariableInfo(m_state.selectedVariable);
    }
}

void Acquisition::onValueLinkError(int index, int linkErr)
{
    const QString text = ResText(173) + QString::number(linkErr) + QStringLiteral("\r\n\"") +
                         dde::errorDescription(linkErr) + QLatin1Char('"');
    m_reporter.warning(m_ui.valueLabels.at(index)->linkItem(), text);
}

void Acquisition::applyScales()
{
    const bool wasRecording = m_state.recording;
    m_state.recording = false;
    for (int k = 1; k <= m_state.activeCount; ++k) {
        const int j = m_state.activeList.at(static_cast<std::size_t>(k));
        m_ui.chart->SetMinMax(j, m_state.slot(j).scaleMin, m_state.slot(j).scaleMax);
    }
    m_state.recording = wasRecording;
}

void Acquisition::startRecording()
{
    m_ui.menus.graphStartAction->setEnabled(false);
    m_ui.menus.graphStopAction->setEnabled(true);
    m_state.recording = true;
}

void Acquisition::stopRecording()
{
    m_ui.menus.graphStartAction->setEnabled(true);
    m_ui.menus.graphStopAction->setEnabled(false);
    m_state.recording = false;
}

void Acquisition::clearRecording()
{
    m_ui.chart->clearLines();
    m_times.clear();
}

void Acquisition::startLinks()
{
    for (int i = 1; i <= kVariableCount; ++i) {
        const VariableSlot& s = m_state.slot(i);
        if (s.enabled != EnabledState::On || s.linkFailed)
            continue;
        dde::LinkedLabel* label = m_ui.valueLabels.at(i);
        const dde::DdeError err = label->setLinkMode(dde::LinkAutomatic);
        if (!err.ok()) {
            m_reporter.warning(label->linkItem(),
                               ResText(169) + QStringLiteral("\r\n") + err.description);
            return;
        }
    }
    m_timer.setInterval(m_state.sampleInterval);
    m_ui.menus.ddeStartAction->setEnabled(false);
    m_ui.menus.ddeStopAction->setEnabled(true);
    m_state.recording = true;
    m_state.linksStopped = false;
}

void Acquisition::stopLinks()
{
    for (int i = 1; i <= kVariableCount; ++i)
        (void)m_ui.valueLabels.at(i)->setLinkMode(dde::LinkNone);
    m_state.linksStopped = true;
    m_state.recording = false;
    m_ui.menus.ddeStartAction->setEnabled(true);
    m_ui.menus.ddeStopAction->setEnabled(false);
}

} // namespace orvant
