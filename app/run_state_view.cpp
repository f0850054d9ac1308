/*
 * Turns the run state into enabled menu actions and one status text; in each Start and Stop pair
 * exactly one action is enabled.
 */
#include "app/run_state_view.h"

#include "app/widgets/status_panels.h"
#include "core/string_ids.h"
#include "core/string_table.h"

namespace orvant {

void ShowRunState(const RunState& run, MainWindowUi& ui)
{
    const MainMenus& m = ui.menus;
    m.graphStartAction->setEnabled(!run.recording());
    m.graphStopAction->setEnabled(run.recording());
    const bool linksOn = run.links() == LinkRun::On;
    m.ddeStartAction->setEnabled(!linksOn);
    m.ddeStopAction->setEnabled(linksOn);
    QString text;
    // Stopped links take precedence over stopped recording; with neither, the text stays empty and
    // hides the panel.
    if (run.linksStopped())
        text = ResText(text::kLinksStopped);
    else if (!run.recording())
        text = ResText(text::kRecordingStopped);
    ui.statusBar->setRunText(text);
}

} // namespace orvant
