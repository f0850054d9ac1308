#include "app/info_panel.h"

#include "app/core/acquisition_logic.h"
#include "app/helpers/number_helpers.h"
#include "app/widgets/color_sample.h"
#include "app/widgets/status_panels.h"
#include "controls/bargraph/bar_graph.h"
#include "controls/chart/lumo_chart.h"
#include "controls/common/ole_color.h"
#include "dde/widgets/linked_label.h"

namespace orvant {

void InfoPanel::ShowVariableInfo(int k)
{
    if (k < 1 || k > kVariableCount) {
        m_ui.pnlLeft2->hide();
        m_ui.Stb->setPanelText(2, QString());
        m_ui.lblInfoVarName->clear();
        return;
    }
    VariableSlot& s = m_state.slot(k);
    m_ui.ggInfoColor->setFillColor(s.color);
    s.scaleMax = m_ui.Graph->GetMax(k);
    s.scaleMin = m_ui.Graph->GetMin(k);
    m_ui.ggInfoColor->setLimits(s.scaleMin, s.scaleMax);
    m_ui.ggInfoColor->setValue(s.value.isMarker() ? 0.0F : s.value.toSingle());
    m_ui.lblInfoMax->setText(LimitText(s.scaleMax));
    m_ui.lblInfoMin->setText(LimitText(s.scaleMin));
    m_ui.lblInfoVarName->setText(ShortItemName(s.itemName));
    m_ui.pnlLeft2->show();
    m_ui.Stb->setPanelText(2, m_ui.lblReg1.at(k)->linkItem());
}

void InfoPanel::BuildActiveList()
{
    RebuildActiveList(m_state);
    for (int i = 1; i <= kVariableCount; ++i) {
        QCheckBox* box = m_ui.chkShowItem.at(i);
        const bool active = static_cast<int>(m_state.slot(i).enabled) > 0;
        // Setting the box runs its handler, which shows or hides the chart line.
        box->setChecked(active);
        box->setVisible(active);
    }
}

void InfoPanel::ConfigureChartItems()
{
    if (m_state.activeCount > 0) {
        const int highest = m_state.activeList.at(static_cast<std::size_t>(m_state.activeCount));
        m_ui.Graph->setItemCount(highest);
        m_ui.Graph->setPointCount(m_state.pointsPerVariable);
        if (m_state.selectedVariable == 0 || m_state.selectedVariable > highest)
            m_state.selectedVariable = m_state.activeList.at(1);
        return;
    }
    m_ui.menus.mnuGraphStart->setEnabled(true);
    m_ui.menus.mnuGraphStop->setEnabled(false);
    m_state.recording = false;
    m_state.selectedVariable = 0;
}

void InfoPanel::ShowColorSamples()
{
    for (int i = 1; i <= kVariableCount; ++i) {
        const VariableSlot& s = m_state.slot(i);
        ColorSample* sample = m_ui.xLineColor.at(i);
        sample->setColor(toQColor(s.color, sample->palette()));
        sample->setVisible(s.enabled == EnabledState::On && !s.linkFailed);
    }
}

void InfoPanel::cmdLeft_Click()
{
    m_state.selectedVariable = StepSelection(m_state, -1);
    ShowVariableInfo(m_state.selectedVariable);
}

void InfoPanel::cmdRight_Click()
{
    m_state.selectedVariable = StepSelection(m_state, +1);
    ShowVariableInfo(m_state.selectedVariable);
}

} // namespace orvant
