#pragma once

#include <QStringView>
#include <span>
#include <vector>

class QMenu;
class QObject;
class QWidget;

namespace orvant::help {

// The property under which a window, menu command or button carries its help topic.
inline constexpr char kContextIdProperty[] = "helpContextId";

// Context ids of the windows; the help file "dremlo" has one topic per id.
inline constexpr int kMainWindowId = 10009;
inline constexpr int kScaleDialogId = 10200;
inline constexpr int kSetMinMaxButtonId = 10201;
inline constexpr int kServerRangesButtonId = 10090;
inline constexpr int kConnectionDialogId = 10300;
inline constexpr int kWriteDialogId = 10310;
inline constexpr int kColorsDialogId = 10400;
inline constexpr int kGraphOptionsDialogId = 10410;
inline constexpr int kAlarmLimitsDialogId = 10093;
inline constexpr int kAlarmLogWindowId = 10094;
// The about box opens the topic of Help, About, which describes it.
inline constexpr int kAboutBoxId = 10051;
// The chart carries this one only while it shows the past or a cursor: F1 there explains
// how to move through time and read values. Live, it carries none, as before.
inline constexpr int kLookingBackId = 10074;

struct ContextEntry
{
    const char* objectName;
    int id;
};

// The main window, its menus and its menu commands by object name. Its other controls
// carry no id, so F1 on them opens the window's topic.
std::span<const ContextEntry> MainWindowContexts();

// Every id the help file must answer: the main window's and the dialogs', ascending.
std::vector<int> AllContextIds();

// The id of a main-window object by its object name; 0 when it carries none.
int ContextIdForName(QStringView objectName);

// The id an object carries in its property; 0 when it has none.
int ContextIdOf(const QObject* object);

// The id F1 opens for a focused widget: its own, else that of the nearest ancestor within
// its window that has one, the window included; 0 when none has.
int ContextIdFor(const QWidget* widget);

// The id F1 opens in an open menu: the highlighted command's, else the menu's own.
int ContextIdForMenu(const QMenu& menu);

// Gives `root` and every descendant named in MainWindowContexts() its id. A menu's id
// goes to its menu action too, which the menu bar highlights.
void ApplyContextIds(QObject& root);

} // namespace orvant::help
