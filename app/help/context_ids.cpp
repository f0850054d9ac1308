/*
 * Ties help topics to the main window's objects and finds the topic for a widget or menu. The
 * table maps object names to ids, ApplyContextIds() stores them as a property on the live objects,
 * and the lookups for F1 read only that property. Objects must therefore exist and be named before
 * the ids are applied. An id of 0 means "none" throughout.
 */
#include "app/help/context_ids.h"

#include <QAction>
#include <QMenu>
#include <QWidget>
#include <algorithm>
#include <array>

namespace orvant::help {

namespace {

// The count must be changed with the list: an entry too many does not compile, while a count too
// high leaves entries with a null name and id 0.
constexpr std::array<ContextEntry, 34> kMainWindow{{
    {"mainWindow", kMainWindowId},
    {"fileMenu", 10001},
    {"graphicMenu", 10002},
    {"ddeMenu", 10003},
    {"optionsMenu", 10004},
    {"helpMenu", 10005},
    {"exitAction", 10010},
    {"exportAction", 10060},
    {"pictureAction", 10061},
    {"gridAction", 10021},
    {"bipolarAction", 10022},
    {"graphStartAction", 10023},
    {"graphStopAction", 10024},
    {"graphClearAction", 10025},
    {"tiledAction", 10026},
    {"noMinMaxAction", 10027},
    {"absoluteMinMaxAction", 10028},
    {"scrollMinMaxAction", 10029},
    {"pauseAction", 10070},
    {"liveAction", 10071},
    {"zoomToFitAction", 10072},
    {"clockTimeAction", 10073},
    {"ddeStartAction", 10032},
    {"ddeStopAction", 10033},
    {"saveAction", 10042},
    {"helpContentsAction", 10050},
    {"aboutAction", kAboutBoxId},
    // A command that opens a dialog shares the dialog's topic.
    {"scaleAction", kScaleDialogId},
    {"connectionAction", kConnectionDialogId},
    {"writeAction", kWriteDialogId},
    {"colorsAction", kColorsDialogId},
    {"graphOptionsAction", kGraphOptionsDialogId},
    {"alarmLimitsAction", kAlarmLimitsDialogId},
    {"alarmLogAction", kAlarmLogWindowId},
}};

// Ids that only the dialogs carry (the dialogs set them on themselves), and the one the
// chart takes while it shows the past.
constexpr std::array<int, 3> kDialogOnly{kSetMinMaxButtonId, kServerRangesButtonId, kLookingBackId};

} // namespace

std::span<const ContextEntry> MainWindowContexts()
{
    return kMainWindow;
}

std::vector<int> AllContextIds()
{
    std::vector<int> ids;
    for (const ContextEntry& e : MainWindowContexts())
        ids.push_back(e.id);
    ids.insert(ids.end(), kDialogOnly.begin(), kDialogOnly.end());
    // unique() removes only neighbours that are equal, so the list must be sorted first.
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    return ids;
}

int ContextIdForName(QStringView objectName)
{
    for (const ContextEntry& e : MainWindowContexts())
        if (objectName == QLatin1String(e.objectName))
            return e.id;
    return 0;
}

int ContextIdOf(const QObject* object)
{
    if (!object)
        return 0;
    bool ok = false;
    // A property that was never set does not convert, which leaves `ok` false; zero and negative
    // values count as none too.
    const int id = object->property(kContextIdProperty).toInt(&ok);
    return ok && id > 0 ? id : 0;
}

int ContextIdFor(const QWidget* widget)
{
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        // The window is asked for its own id before the loop stops at it.
        if (const int id = ContextIdOf(w))
            return id;
        if (w->isWindow())
            break; // a dialog without an id does not borrow its owner's
    }
    return 0;
}

int ContextIdForMenu(const QMenu& menu)
{
    // With no command highlighted, the null action yields 0 and the menu's own id is used.
    if (const int id = ContextIdOf(menu.activeAction()))
        return id;
    return ContextIdOf(&menu);
}

void ApplyContextIds(QObject& root)
{
    auto apply = [](QObject* object) {
        const int id = ContextIdForName(object->objectName());
        // Objects not in the table keep whatever id they already carry.
        if (id == 0)
            return;
        object->setProperty(kContextIdProperty, id);
        if (auto* menu = qobject_cast<QMenu*>(object))
            menu->menuAction()->setProperty(kContextIdProperty, id);
    };
    apply(&root);
    // findChildren() goes through all levels but leaves out the root, hence the separate call
    // above. Objects added later need another call, as ExportCommands::install() makes.
    for (QObject* child : root.findChildren<QObject*>())
        apply(child);
}

} // namespace orvant::help
