/*
 * Drives a real main window with F1, menu commands and Help button clicks, and checks which page
 * the help viewer then shows. An object carries its context id as a dynamic property; the id is
 * looked up from the focused control or the open menu, and it picks a page in the help collection.
 * The first tests check that lookup on bare objects, without a main window. The others call open()
 * before anything else, because contextHelp() and viewer() search the window it creates. The page
 * is then awaited with viewerShows() before the viewer is read.
 */
#include "app/help/context_ids.h"
#include "app/main_window_ui.h"
#include "controls/chart/lumo_chart.h"
#include "tests/app/help/help_fixture.h"

#include <QDialog>
#include <QHelpEngine>
#include <QHelpLink>
#include <QHelpSearchEngine>
#include <QHelpSearchResult>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <functional>
#include <set>

namespace orvant {
namespace {

using help::kContextIdProperty;
using test::HelpFixture;

// The help's context ids: the main window, its menus and commands, and the dialogs and the one
// other button that carry their own.
const std::set<int> kHelpIds = {10001, 10002, 10003, 10004, 10005, 10009, 10010, 10021, 10022,
                                10023, 10024, 10025, 10026, 10027, 10028, 10029, 10032, 10033,
                                10042, 10050, 10051, 10060, 10061, 10070, 10071, 10072, 10073,
                                10074, 10090, 10093, 10094, 10200, 10201, 10300, 10310, 10400, 10410};

// The set comparison finds ids that are missing or extra but swallows repeats, so the sizes are
// compared as well: an id listed twice gives equal sets and one element too many.
TEST(ContextIds, EveryHelpIdIsKnownOnce)
{
    const std::vector<int> ids = help::AllContextIds();
    EXPECT_EQ(std::set<int>(ids.begin(), ids.end()), kHelpIds);
    EXPECT_EQ(ids.size(), kHelpIds.size());
}

// Zero is the answer for "no id", whether the name is unknown, the property is missing or the
// pointer is null.
TEST(ContextIds, UnknownNamesAndPropertiesCarryNone)
{
    EXPECT_EQ(help::ContextIdForName(u"exitButton"), 0) << "the Exit button carries no id";
    EXPECT_EQ(help::ContextIdForName(u"chart"), 0);
    EXPECT_EQ(help::ContextIdForName(u""), 0);
    QObject plain;
    EXPECT_EQ(help::ContextIdOf(&plain), 0);
    EXPECT_EQ(help::ContextIdOf(nullptr), 0);
    // Text that is no number has to count as no id, not as an error.
    plain.setProperty(kContextIdProperty, QStringLiteral("not a number"));
    EXPECT_EQ(help::ContextIdOf(&plain), 0);
    // A property set to 0 reads the same as one that was never set, so 0 cannot be used as a real
    // id.
    plain.setProperty(kContextIdProperty, 0);
    EXPECT_EQ(help::ContextIdOf(&plain), 0);
    plain.setProperty(kContextIdProperty, 10400);
    EXPECT_EQ(help::ContextIdOf(&plain), 10400);
}

// The ids are added from the outside in, and the same button is asked again after each step: 10300
// from the window, then 10201 from the frame, then 10200 of its own. Each nearer id must win over
// those further out.
TEST(ContextIds, FocusedControlWithoutIdTakesTheNearestAncestors)
{
    QWidget window;
    window.setProperty(kContextIdProperty, 10300);
    auto* frame = new QWidget(&window);
    auto* button = new QPushButton(frame);
    EXPECT_EQ(help::ContextIdFor(button), 10300);
    frame->setProperty(kContextIdProperty, 10201);
    EXPECT_EQ(help::ContextIdFor(button), 10201);
    button->setProperty(kContextIdProperty, 10200);
    EXPECT_EQ(help::ContextIdFor(button), 10200);
    EXPECT_EQ(help::ContextIdFor(nullptr), 0);

    // The dialog is a child object of the window but a window in its own right. The search has to
    // stop at the dialog, otherwise the button would get 10300 from a window the user is not
    // looking at.
    QDialog ownedWithoutId(&window);
    auto* inDialog = new QPushButton(&ownedWithoutId);
    EXPECT_EQ(help::ContextIdFor(inDialog), 0) << "the owner window's id is not borrowed";
}

// The same menu is asked with nothing highlighted, with a command that has an id and with one that
// has none. The first and the last must both give the menu's own 10002.
TEST(ContextIds, OpenMenuTakesTheHighlightedCommandElseItsOwn)
{
    QMenu menu;
    menu.setProperty(kContextIdProperty, 10002);
    QAction* grid = menu.addAction(QStringLiteral("Grid"));
    grid->setProperty(kContextIdProperty, 10021);
    QAction* plain = menu.addAction(QStringLiteral("no id"));
    EXPECT_EQ(help::ContextIdForMenu(menu), 10002);
    menu.setActiveAction(grid);
    EXPECT_EQ(help::ContextIdForMenu(menu), 10021);
    menu.setActiveAction(plain);
    EXPECT_EQ(help::ContextIdForMenu(menu), 10002);
}

using MainWindowIds = HelpFixture;

// The table names objects; a renamed control would silently lose its help.
TEST_F(MainWindowIds, EveryCommandAndMenuOfTheWindowCarriesItsId)
{
    MainWindow& w = open();
    const MainMenus& m = w.ui().menus;
    // Widgets, menus and actions are all QObjects, so one table can hold them together with the id
    // each must carry.
    const std::pair<QObject*, int> expected[] = {
        {&w, 10009},
        {m.fileMenu, 10001},
        {m.graphicMenu, 10002},
        {m.ddeMenu, 10003},
        {m.optionsMenu, 10004},
        {m.helpMenu, 10005},
        {m.exitAction, 10010},
        {m.gridAction, 10021},
        {m.bipolarAction, 10022},
        {m.graphStartAction, 10023},
        {m.graphStopAction, 10024},
        {m.graphClearAction, 10025},
        {m.tiledAction, 10026},
        {m.noMinMaxAction, 10027},
        {m.absoluteMinMaxAction, 10028},
        {m.scrollMinMaxAction, 10029},
        {m.ddeStartAction, 10032},
        {m.ddeStopAction, 10033},
        {m.saveAction, 10042},
        {m.helpContentsAction, 10050},
        {m.aboutAction, 10051},
        {m.scaleAction, 10200},
        {m.connectionAction, 10300},
        {m.writeAction, 10310},
        {m.colorsAction, 10400},
        {m.graphOptionsAction, 10410},
        {w.exports().exportAction(), 10060},
        {w.exports().pictureAction(), 10061},
    };
    for (const auto& [object, id] : expected)
        EXPECT_EQ(help::ContextIdOf(object), id) << object->objectName().toStdString();
    // A menu is reached from the menu bar or from another menu through its menuAction(), so that
    // action has to give the same id as the menu itself.
    for (QMenu* menu : {m.fileMenu, m.graphicMenu, m.ddeMenu, m.optionsMenu, m.helpMenu})
        EXPECT_EQ(help::ContextIdOf(menu->menuAction()), help::ContextIdOf(menu));
    // All other controls of the window carry none.
    const MainWindowUi& ui = w.ui();
    // The list type is spelled out because the pointers have different widget classes, from which
    // no common element type could be deduced.
    for (QWidget* control : std::initializer_list<QWidget*>{
             ui.exitButton, ui.bipolarBox, ui.tiledBox, ui.selectNextButton,
             ui.selectPreviousButton, ui.showLineBoxes[1], ui.infoPanel, ui.topPanel})
        EXPECT_EQ(help::ContextIdOf(control), 0) << control->objectName().toStdString();
}

// Found in the menus themselves, so that a command added without help fails here: every
// command of the window's menus, and every menu, has an id whose topic has a page.
TEST_F(MainWindowIds, EveryMenuCommandHasATopicWithAPage)
{
    MainWindow& w = open();
    // Asking for a topic creates the viewer, whose help engine the check below needs in order to
    // look up topics and page contents.
    contextHelp().showTopic(help::kMainWindowId);
    ASSERT_TRUE(viewerShows(QStringLiteral("main_window.html")));
    help::HelpViewer& help = *viewer();
    int commands = 0;
    // The check calls itself for the commands of a submenu, which a lambda held in an auto
    // variable could not do; hence the std::function captured by reference.
    std::function<void(QAction*, const QString&)> check = [&](QAction* action,
                                                              const QString& path) {
        if (action->isSeparator())
            return;
        // The name is used in failure messages and shows the way to the command: "&Grid" inside
        // "&Graphic" is reported as "Graphic, Grid".
        const QString name = path + action->text().remove(QLatin1Char('&'));
        const int id = help::ContextIdOf(action);
        EXPECT_NE(id, 0) << name.toStdString() << " has no help id";
        const QUrl page = help.topicUrl(id);
        EXPECT_TRUE(page.isValid()) << name.toStdString() << ": no topic for " << id;
        // A valid URL shows that the id is mapped to a topic, but not that the page was packed
        // into the document. An empty page body reveals a mapping that leads nowhere.
        EXPECT_FALSE(help.engine().fileData(page).isEmpty()) << name.toStdString();
        // Menus are counted along with their commands, while separators have already returned
        // above.
        ++commands;
        if (QMenu* menu = action->menu())
            for (QAction* inner : menu->actions())
                check(inner, name + QStringLiteral(", "));
    };
    for (QAction* top : w.menuBar()->actions())
        check(top, QString());
    // At least 27 entries must have been visited. Without this bound an empty menu bar would pass,
    // since the checks above would not run at all.
    EXPECT_GE(commands, 5 + 22) << "five menus and their commands";
}

// Read from the real window's menus, so that a shortcut added without help fails here:
// each is in the first column of the key table on the main window's page, as are the
// keys of the chart and the window that are no menu's.
TEST_F(MainWindowIds, EveryShortcutOfTheMenusIsInTheKeyTable)
{
    MainWindow& w = open();
    contextHelp().showTopic(help::kMainWindowId);
    ASSERT_TRUE(viewerShows(QStringLiteral("main_window.html")));
    // The page is read as HTML source and not as displayed text, because the table is found by its
    // tags.
    const QString page = QString::fromUtf8(viewer()->engine().fileData(viewer()->currentUrl()));
    // The first section() keeps what follows the heading, the second cuts that at the end of the
    // first table. If the heading is missing the result is empty, which the assertion on the
    // listed keys reports.
    const QString table =
        page.section(QStringLiteral("<h2>Keys</h2>"), 1).section(QStringLiteral("</table>"), 0, 0);
    std::set<QString> listed;
    // The cell must directly follow the start of its row, so keys mentioned in the description
    // column do not count as listed.
    const QRegularExpression firstCell(QStringLiteral("<tr><td>([^<]+)</td>"));
    // One cell may name several keys: "Left, Right" gives the two entries "Left" and "Right".
    for (const auto& match : firstCell.globalMatch(table))
        for (const QString& key : match.captured(1).split(QStringLiteral(", ")))
            listed.insert(key.trimmed());
    ASSERT_FALSE(listed.empty()) << "no key table on the main window's page";

    int shortcuts = 0;
    for (QAction* top : w.menuBar()->actions()) {
        // An entry of the menu bar without a menu has no commands to look through.
        if (!top->menu())
            continue;
        for (QAction* action : top->menu()->actions()) {
            for (const QKeySequence& key : action->shortcuts()) {
                // The portable form, such as "Ctrl+S", is the same on every platform and in every
                // language, so it can be compared with the text of the page.
                const QString text = key.toString(QKeySequence::PortableText);
                EXPECT_TRUE(listed.count(text))
                    << text.toStdString() << " (" << action->text().toStdString()
                    << ") is not in the key table";
                ++shortcuts;
            }
        }
    }
    // A lower bound again, so that the test cannot pass by finding no shortcuts.
    EXPECT_GE(shortcuts, 16);
    // No menu action has to own these keys, so the loop above may not meet them and they are
    // looked up by name.
    for (const char* key : {"F1", "Esc", "Home", "PgUp", "PgDn", "Left", "Right"})
        EXPECT_TRUE(listed.count(QLatin1String(key))) << key << " is not in the key table";
}

// The help's own search and index find the export, which once had no page at all.
TEST_F(MainWindowIds, SearchAndIndexFindExportAndPicture)
{
    open();
    contextHelp().showTopic(help::kMainWindowId);
    ASSERT_TRUE(viewerShows(QStringLiteral("main_window.html")));
    QHelpEngine& engine = viewer()->engine();
    QHelpSearchEngine* search = engine.searchEngine();
    // The viewer schedules an indexing run of its own; a search before the last run ends
    // finds nothing, so every run that started must have finished.
    QSignalSpy started(search, &QHelpSearchEngine::indexingStarted);
    // Both spies must exist before the run requested below, or its signals would be missed and the
    // counts would not match.
    QSignalSpy indexed(search, &QHelpSearchEngine::indexingFinished);
    search->reindexDocumentation();
    // Before any run has ended both counts can be equal at zero, so at least one finished run is
    // required too. With two runs started and one finished the wait goes on.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !indexed.isEmpty() && indexed.count() == started.count(); }, kWait));
    const auto found = [&](const QString& words) {
        // The spy is created before the search begins, so that a quick answer is not lost.
        QSignalSpy done(search, &QHelpSearchEngine::searchingFinished);
        search->search(words);
        std::set<QString> pages;
        // A search that does not end in time gives an empty set, which then fails the checks on
        // its pages.
        if (!done.wait(kWait))
            return pages;
        // The hits are fetched from 0 up to their full count, so a page ranked low is found as
        // well. The set merges several hits on one page.
        for (const QHelpSearchResult& r : search->searchResults(0, search->searchResultCount()))
            pages.insert(r.url().fileName());
        return pages;
    };
    const std::set<QString> exportPages = found(QStringLiteral("export"));
    EXPECT_TRUE(exportPages.count(QStringLiteral("file_export_data.html")));
    EXPECT_TRUE(exportPages.count(QStringLiteral("command_line.html")));
    EXPECT_TRUE(found(QStringLiteral("picture")).count(QStringLiteral("file_save_picture.html")));

    // The index is separate from the full text search: these words must be keywords that lead to
    // at least one topic.
    for (const char* keyword : {"Export data", "Save picture", "CSV"}) {
        const QList<QHelpLink> links = engine.documentsForKeyword(QLatin1String(keyword));
        EXPECT_FALSE(links.isEmpty()) << keyword;
    }
}

using F1 = HelpFixture;

// The box has no id of its own, so the search climbs to the window and takes the window's id.
TEST_F(F1, ControlWithoutIdOpensItsWindowsTopic)
{
    MainWindow& w = open();
    w.ui().bipolarBox->setFocus();
    QTest::keyClick(w.ui().bipolarBox, Qt::Key_F1);
    ASSERT_TRUE(viewerShows(QStringLiteral("main_window.html")));
    EXPECT_TRUE(viewer()->isVisible());
    EXPECT_TRUE(viewer()->hasDocument());
}

TEST_F(F1, WindowWithoutAnyIdOpensNothing)
{
    open();
    QWidget bare;
    auto* button = new QPushButton(QStringLiteral("no help"), &bare);
    bare.show();
    bare.activateWindow();
    // The bare window must be active before the focus is set, since otherwise the key would not be
    // pressed in the situation under test.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&bare));
    button->setFocus();
    QTest::keyClick(button, Qt::Key_F1);
    // Nothing announces that no viewer will come, so the test gives one a fixed time to appear
    // before it checks that there is none.
    QTest::qWait(100);
    EXPECT_EQ(viewer(), nullptr);
}

// The viewer stays open from one case to the next, and every case expects a different page, so a
// page left over from the previous case cannot satisfy the check. The last case highlights nothing
// and must give the topic of the menu itself.
TEST_F(F1, HighlightedMenuCommandOpensItsTopicAndClosesTheMenu)
{
    MainWindow& w = open();
    QMenu* graphic = w.ui().menus.graphicMenu;
    const struct
    {
        QAction* highlighted;
        const char* page;
    } cases[] = {
        {w.ui().menus.gridAction, "graphic_grid.html"},
        {w.ui().menus.graphClearAction, "graphic_clear.html"},
        {w.ui().menus.scrollMinMaxAction, "graphic_scroll_min_max.html"},
        {nullptr, "graphic_menu.html"},
    };
    for (const auto& c : cases) {
        graphic->popup(w.mapToGlobal(QPoint(40, 40)));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(graphic));
        graphic->setActiveAction(c.highlighted);
        // The key goes to the menu, because an open popup receives the keyboard input instead of
        // the window below it.
        QTest::keyClick(graphic, Qt::Key_F1);
        EXPECT_TRUE(viewerShows(QLatin1String(c.page)))
            << c.page
            << " shown: " << (viewer() ? viewer()->currentUrl().toString().toStdString() : "none");
        // An open popup holds mouse and keyboard, so the viewer could not be used until the menu
        // is gone.
        EXPECT_FALSE(graphic->isVisible()) << c.page;
    }
}

TEST_F(F1, HelpContentsOpensTheMainWindowsTopicWhereverTheFocusIs)
{
    MainWindow& w = open();
    w.ui().selectNextButton->setFocus();
    w.ui().menus.helpContentsAction->trigger();
    ASSERT_TRUE(viewerShows(QStringLiteral("main_window.html")));
    viewer()->close();
    // The first viewer must be gone before the second half, or its page, which is the same one,
    // would satisfy the last check without Ctrl+F1 having done anything.
    ASSERT_TRUE(QTest::qWaitFor([&] { return viewer() == nullptr; }, kWait));

    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    w.ui().tiledBox->setFocus();
    QTest::keyClick(w.ui().tiledBox, Qt::Key_F1, Qt::ControlModifier);
    EXPECT_TRUE(viewerShows(QStringLiteral("main_window.html"))) << "Ctrl+F1";
}

// The first topic is shown directly and the second is asked for with F1 from the main window. Both
// must land in one viewer, whose history then holds the grid page followed by the main window's
// page.
TEST_F(F1, OneViewerIsRaisedAndFollowsBackAndForward)
{
    MainWindow& w = open();
    contextHelp().showTopic(10021);
    ASSERT_TRUE(viewerShows(QStringLiteral("graphic_grid.html")));
    help::HelpViewer* first = viewer();
    w.activateWindow();
    w.ui().exitButton->setFocus();
    QTest::keyClick(w.ui().exitButton, Qt::Key_F1);
    ASSERT_TRUE(viewerShows(QStringLiteral("main_window.html")));
    EXPECT_EQ(viewer(), first) << "asked again, the same viewer shows the new topic";
    // The same pointer alone does not rule out a second viewer beside it, so the top level windows
    // are counted; each comparison adds 0 or 1.
    int viewers = 0;
    for (QWidget* top : QApplication::topLevelWidgets())
        viewers += qobject_cast<help::HelpViewer*>(top) != nullptr;
    EXPECT_EQ(viewers, 1);

    viewer()->browser().backward();
    EXPECT_EQ(viewer()->currentUrl().fileName(), QStringLiteral("graphic_grid.html"));
    viewer()->browser().forward();
    EXPECT_EQ(viewer()->currentUrl().fileName(), QStringLiteral("main_window.html"));
}

// The viewer first shows another page, so that the move to the first page can be seen. An unknown
// id is reported by the result false, yet the viewer still changes its page.
TEST_F(F1, UnknownIdShowsTheFirstPage)
{
    open();
    contextHelp().showTopic(10021);
    ASSERT_TRUE(viewerShows(QStringLiteral("graphic_grid.html")));
    EXPECT_FALSE(viewer()->showContext(12345));
    EXPECT_EQ(viewer()->currentUrl().fileName(), QStringLiteral("main_window.html"));
}

// A dialog as the dialogs are built: the dialog and its Help button carry its id, one
// other button its own, and Help sends F1.
struct ScalingLikeDialog
{
    // The dialog is a plain member although it has a parent, so this object must be destroyed
    // before the parent, which would otherwise delete a dialog it did not allocate.
    explicit ScalingLikeDialog(QWidget* parent) : dialog(parent)
    {
        dialog.setProperty(kContextIdProperty, help::kScaleDialogId);
        setMinMax = new QPushButton(QStringLiteral("&Set to Min/Max Values since start"), &dialog);
        setMinMax->setProperty(kContextIdProperty, help::kSetMinMaxButtonId);
        helpButton = new QPushButton(QStringLiteral("&Help"), &dialog);
        helpButton->setProperty(kContextIdProperty, help::kScaleDialogId);
        // No topic is passed along: the F1 that is sent is answered like one typed by the user,
        // from the control that has the focus.
        QObject::connect(helpButton, &QPushButton::clicked, [] { help::PostHelpKey(); });
        auto* layout = new QVBoxLayout(&dialog);
        layout->addWidget(setMinMax);
        layout->addWidget(helpButton);
    }

    QDialog dialog;
    // Both buttons are children of the dialog, which deletes them.
    QPushButton* setMinMax;
    QPushButton* helpButton;
};

// The button and its dialog carry different ids, so the page shows which was taken. The dialog is
// opened with show(), which returns at once and lets the test press the key.
TEST_F(F1, FocusedControlWithItsOwnIdOpensItsTopic)
{
    MainWindow& w = open();
    ScalingLikeDialog d(&w);
    d.dialog.show();
    d.setMinMax->setFocus();
    QTest::keyClick(d.setMinMax, Qt::Key_F1);
    EXPECT_TRUE(viewerShows(QStringLiteral("scaling_set_min_max.html")));
}

TEST_F(F1, HelpButtonOfAModalDialogOpensItsTopicInAViewerThatStaysUsable)
{
    MainWindow& w = open();
    // Held by pointer so that the dialog can be destroyed in the middle of the test, while the
    // viewer is still open.
    auto d = std::make_unique<ScalingLikeDialog>(&w);
    // No tab has the index -1, so this value remains if the page does not appear and the click is
    // skipped.
    int tabAfterClick = -1;
    // exec() below does not return until the dialog closes, so the steps are queued here and run
    // inside the dialog's own event loop.
    QTimer::singleShot(0, &w, [&] {
        // The offscreen platform leaves activation to the caller; a window manager would
        // activate the modal dialog.
        QApplication::setActiveWindow(&d->dialog);
        EXPECT_EQ(QApplication::activeWindow(), &d->dialog);
        // The focus starts on the button with a different id. The click has to move it to the Help
        // button, or F1 would open the other button's page.
        d->setMinMax->setFocus();
        QTest::mouseClick(d->helpButton, Qt::LeftButton);
        EXPECT_EQ(QApplication::focusWidget(), d->helpButton);
        if (viewerShows(QStringLiteral("scaling_dialog.html"))) {
            // Clicks reach the viewer while the dialog is modal.
            QTabBar* tabs = viewer()->findChild<QTabWidget*>(QStringLiteral("helpTabs"))->tabBar();
            // Through the window system, which drops input to windows a modal dialog blocks.
            const QPoint searchTab = tabs->mapTo(viewer(), tabs->tabRect(2).center());
            // The viewer is a top level window, so a point mapped to it is also a point of its
            // window handle. A click sent straight to the tab bar would skip the modal check.
            QTest::mouseClick(viewer()->windowHandle(), Qt::LeftButton, {}, searchTab);
            tabAfterClick = tabs->currentIndex();
        }
        // This must be reached on every path, or exec() would not return. The steps above
        // therefore use EXPECT and an if, since a failed ASSERT would leave the lambda early.
        d->dialog.accept();
    });
    d->dialog.exec();
    EXPECT_EQ(tabAfterClick, 2);
    d.reset();
    ASSERT_NE(viewer(), nullptr) << "the viewer outlives the dialog it was opened from";
    EXPECT_TRUE(viewer()->isVisible());
    // A viewer with a parent would be deleted together with it, so having none is what lets it
    // outlive the dialog.
    EXPECT_EQ(viewer()->parentWidget(), nullptr);
    EXPECT_EQ(viewer()->currentUrl().fileName(), QStringLiteral("scaling_dialog.html"));
}

// While the view is paused, F1 from any control of the window explains looking back, not
// only from the chart; live again, the window's own topic.
TEST_F(F1, WhilePausedEveryControlOfTheWindowOpensLookingBack)
{
    MainWindow& w = open();
    w.history().pause();
    const MainWindowUi& ui = w.ui();
    for (QWidget* control : std::initializer_list<QWidget*>{
             ui.selectNextButton, ui.tiledBox, ui.showLineBoxes[2], ui.exitButton, ui.chart}) {
        // Each round goes back to another page first; otherwise the looking back page of the
        // previous round would satisfy the check without F1 having any effect.
        contextHelp().showTopic(10021);
        ASSERT_TRUE(viewerShows(QStringLiteral("graphic_grid.html")));
        // The viewer may have become the active window when it showed the page, so the main window
        // is activated again before the key is pressed.
        w.activateWindow();
        control->setFocus();
        QTest::keyClick(control, Qt::Key_F1);
        EXPECT_TRUE(viewerShows(QStringLiteral("looking_back.html")))
            << control->objectName().toStdString() << " shows "
            << viewer()->currentUrl().fileName().toStdString();
    }
    // A highlighted menu command still opens its own topic.
    QMenu* graphic = w.ui().menus.graphicMenu;
    graphic->popup(w.mapToGlobal(QPoint(40, 40)));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(graphic));
    graphic->setActiveAction(w.ui().menus.gridAction);
    QTest::keyClick(graphic, Qt::Key_F1);
    EXPECT_TRUE(viewerShows(QStringLiteral("graphic_grid.html")));

    // Going live must undo the override: the same button that led to the looking back page now
    // leads to the window's own.
    w.history().goLive();
    w.activateWindow();
    ui.selectNextButton->setFocus();
    QTest::keyClick(ui.selectNextButton, Qt::Key_F1);
    EXPECT_TRUE(viewerShows(QStringLiteral("main_window.html")));
}

// The viewer has no parent, so it does not go away with the window by itself. Left open, it would
// be a remaining window that keeps the application running.
TEST_F(F1, ClosingTheMainWindowClosesTheViewer)
{
    MainWindow& w = open();
    contextHelp().showTopic(help::kMainWindowId);
    ASSERT_TRUE(viewerShows(QStringLiteral("main_window.html")));
    w.close();
    EXPECT_TRUE(QTest::qWaitFor([&] { return viewer() == nullptr; }, kWait));
}

} // namespace
} // namespace orvant
