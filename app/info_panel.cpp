/*
 * Keeps the selected variable's display and the per-slot widgets in step with the shared
 * application state, whose slots count from 1. The active list must be rebuilt from the slots
 * before the chart is configured, since the item count and the fallback selection are read from
 * it. A step through the selection is stored in the state first and then shown, which also
 * refreshes the cursor difference.
 */
#include "app/info_panel.h"

#include "app/widgets/color_sample.h"
#include "app/widgets/status_panels.h"
#include "controls/bargraph/bar_graph.h"
#include "controls/chart/lumo_chart.h"
#include "controls/common/ole_color.h"
#include "core/acquisition_logic.h"
#include "core/item_info_fields.h"
#include "core/number_helpers.h"
#include "dde/widgets/linked_label.h"

namespace orvant {

void InfoPanel::showVariableInfo(int k)
{
    if (k < 1 || k > kVariableCount) {
        m_ui.selectPanel->hide();
        m_ui.statusBar->setPanelText(2, QString());
        m_ui.infoNameLabel->clear();
        showCursorDifference(k);
        return;
    }
    VariableSlot& s = m_state.slot(k);
    m_ui.infoBar->setFillColor(m_options.lineColor(k));
    // The chart's limits go into the slot as well as the bar, so showing a variable also changes
    // the shared state.
    s.scaleMax = m_ui.chart->GetMax(k);
    s.scaleMin = m_ui.chart->GetMin(k);
    m_ui.infoBar->setLimits(s.scaleMin, s.scaleMax);
    m_ui.infoBar->setValue(s.value.isMarker() ? 0.0F : s.value.toSingle());
    m_ui.infoMaxLabel->setText(LimitText(s.scaleMax));
    m_ui.infoMinLabel->setText(LimitText(s.scaleMin));
    const ItemInfo& info = m_model.itemInfo(k);
    m_ui.infoNameLabel->setText(NameWithUnit(ShortItemName(s.itemName), info.unit));
    m_ui.infoNameLabel->setToolTip(info.description);
    m_ui.selectPanel->show();
    m_ui.statusBar->setPanelText(2, m_ui.valueLabels.at(k)->linkItem());
    showCursorDifference(k);
}

void InfoPanel::showCursorDifferences(std::optional<CursorDifferences> differences)
{
    m_differences = std::move(differences);
    showCursorDifference(m_state.selectedVariable);
}

void InfoPanel::showCursorDifference(int k)
{
    // k itself is the index, so entry 0 goes unused; a selection of 0 blanks and hides the label.
    const bool shown = m_differences && k >= 1 && k <= kVariableCount;
    m_ui.infoDifferenceLabel->setText(shown ? m_differences->at(std::size_t(k)) : QString());
    m_ui.infoDifferenceLabel->setVisible(shown);
}

void InfoPanel::buildActiveList()
{
    RebuildActiveList(m_state);
    for (int i = 1; i <= kVariableCount; ++i) {
        QCheckBox* box = m_ui.showLineBoxes.at(i);
        const bool active = static_cast<int>(m_state.slot(i).enabled) > 0;
        // Setting the box runs its handler, which shows or hides the chart line.
        box->setChecked(active);
        box->setVisible(active);
    }
}

void InfoPanel::configureChartItems()
{
    if (m_state.activeCount > 0) {
        // The last entry sits at activeCount because the list is read from index 1. If it holds
        // slots 2 and 5 in that order, the chart gets 5 items, not 2, and a selection of 0 or 6
        // moves to slot 2.
        const int highest = m_state.activeList.at(static_cast<std::size_t>(m_state.activeCount));
        m_ui.chart->setItemCount(highest);
        if (m_state.selectedVariable == 0 || m_state.selectedVariable > highest)
            m_state.selectedVariable = m_state.activeList.at(1);
        return;
    }
    // With no active slot, recording stops and selection 0 makes showVariableInfo hide the panel;
    // the chart keeps its item count.
    m_state.run.setRecording(false);
    m_state.selectedVariable = 0;
}

void InfoPanel::showColorSamples()
{
    for (int i = 1; i <= kVariableCount; ++i) {
        const VariableSlot& s = m_state.slot(i);
        ColorSample* sample = m_ui.lineSamples.at(i);
        sample->setColor(toQColor(m_options.lineColor(i), sample->palette()));
        // A failed link hides the sample even while the slot is enabled.
        sample->setVisible(s.enabled == EnabledState::On && !s.linkFailed);
    }
}

void InfoPanel::selectPrevious()
{
    m_state.selectedVariable = StepSelection(m_state, -1);
    showVariableInfo(m_state.selectedVariable);
}

void InfoPanel::selectNext()
{
    m_state.selectedVariable = StepSelection(m_state, +1);
    showVariableInfo(m_state.selectedVariable);
}

} // namespace orvant
