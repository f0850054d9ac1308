/*
 * Checks the about box and the ways of ending the program, using a real main window. About box
 * tests hand their checks to withAboutBox, which queues them, opens the box through the menu
 * action and closes it afterwards if it is still up. The exit test connects the window to a DDE
 * server started for each round, leaves by one route, and then looks at both sides: the window's
 * links and the pokes the server recorded.
 */
#include "app/dialogs/about_dialog.h"
#include "app/main_window_ui.h"
#include "core/string_table.h"
#include "core/version_text.h"
#include "dde/widgets/linked_label.h"
#include "tests/app/help/help_fixture.h"
#include "tests/app/serve_process.h"

#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <functional>

namespace orvant {
namespace {

using test::HelpFixture;

class AboutBox : public HelpFixture
{
protected:
    // Runs `inside` on the about box that Help, About opens, once it is shown.
    void withAboutBox(const std::function<void(AboutDialog&)>& inside)
    {
        bool ran = false;
        // Queued before the trigger, which returns only once the box has closed; the callback
        // therefore runs while the box is showing. Capturing locals by reference relies on that
        // order.
        QTimer::singleShot(0, m_window.get(), [&] {
            auto* box = qobject_cast<AboutDialog*>(QApplication::activeModalWidget());
            if (box && QTest::qWaitForWindowExposed(box)) {
                // A failed ASSERT in `inside` returns from that function only, so `ran` is still
                // set and the box still gets closed.
                inside(*box);
                ran = true;
            }
            // `inside` may have closed the box already. If not, it is rejected here, as trigger()
            // would otherwise keep waiting.
            if (box && box->isVisible())
                box->reject();
        });
        m_window->ui().menus.aboutAction->trigger();
        EXPECT_TRUE(ran) << "Help, About opened no about box";
    }
};

TEST_F(AboutBox, ShowsTitleVersionOfThisBuildAndLogo)
{
    open();
    EXPECT_TRUE(m_window->ui().menus.aboutAction->isEnabled());
    EXPECT_EQ(m_window->ui().menus.aboutAction->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_A));
    withAboutBox([](AboutDialog& box) {
        EXPECT_EQ(box.windowTitle(), ResText(131));
        EXPECT_EQ(box.versionLabel()->text(),
                  VersionLine(ORVANT_VERSION_MAJOR, ORVANT_VERSION_MINOR, ORVANT_VERSION_PATCH));
        // Checked apart from VersionLine, so an error in that function cannot hide by appearing on
        // both sides of the comparison.
        EXPECT_TRUE(box.versionLabel()->text().startsWith(ResText(134)));
        const auto* logo = box.findChild<QLabel*>(QStringLiteral("logoLabel"));
        ASSERT_NE(logo, nullptr);
        const QImage picture = logo->pixmap().toImage();
        ASSERT_FALSE(picture.isNull());
        // A blank pixmap of one colour is not null, so two pixels are compared to show that
        // something was painted.
        EXPECT_NE(picture.pixelColor(32, 32), picture.pixelColor(0, 0)) << "the logo is drawn";
        EXPECT_TRUE(box.okButton()->isDefault());
    });
}

TEST_F(AboutBox, PlacedAtTheTopLeftOfTheChartArea)
{
    MainWindow& w = open();
    // Counted from the outer edge: the window's borders, menu bar and panels add up.
    const QRect outer = w.frameGeometry();
    const QSize client = w.ui().client->size();
    // Outer size minus client size gives all borders and bars together. With a left edge at 100,
    // widths of 808 outside and 800 inside, and an info panel 150 wide, x is 100 + 8 + 150 = 258;
    // y is built likewise from the top panel.
    const QPoint chartArea(
        outer.left() + outer.width() - client.width() + w.ui().infoPanel->width(),
        outer.top() + outer.height() - client.height() + w.ui().topPanel->height());
    withAboutBox([&](AboutDialog& box) { EXPECT_EQ(box.frameGeometry().topLeft(), chartArea); });
}

TEST_F(AboutBox, OkEnterAndEscEachCloseIt)
{
    open();
    // Return and Escape go to the box itself, not to a button, so closing depends on the dialog's
    // own key handling.
    const std::function<void(AboutDialog&)> closers[] = {
        [](AboutDialog& box) { QTest::mouseClick(box.okButton(), Qt::LeftButton); },
        [](AboutDialog& box) { QTest::keyClick(&box, Qt::Key_Return); },
        [](AboutDialog& box) { QTest::keyClick(&box, Qt::Key_Escape); },
    };
    for (const auto& close : closers) {
        bool closed = false;
        withAboutBox([&](AboutDialog& box) {
            close(box);
            // Recorded before withAboutBox gets to its own reject(), which would otherwise hide a
            // closer that did nothing.
            closed = QTest::qWaitFor([&] { return !box.isVisible(); }, 2000);
        });
        EXPECT_TRUE(closed);
    }
}

// The box says "Press F1 in any window for help on it": so F1 there opens its topic.
TEST_F(AboutBox, F1OpensTheTopicOfTheAboutBox)
{
    open();
    withAboutBox([&](AboutDialog& box) {
        const auto* notice = box.findChild<QLabel*>(QStringLiteral("copyrightLabel"));
        ASSERT_NE(notice, nullptr);
        EXPECT_TRUE(notice->text().contains(QStringLiteral("F1 in any window")));
        // Sent to the button, so F1 must work from a control inside the box and while the box is
        // modal.
        QTest::keyClick(box.okButton(), Qt::Key_F1);
        EXPECT_TRUE(viewerShows(QStringLiteral("help_about.html")));
        EXPECT_TRUE(box.isVisible()) << "help leaves the box open";
    });
    // withAboutBox has closed the box by now, so the viewer must not depend on it for its
    // lifetime.
    EXPECT_NE(viewer(), nullptr) << "the viewer outlives the box";
}

// File, Exit, its key and the Exit button all end the tool through the normal shutdown:
// links closed and EXIT poked into the handshake item once.
class ExitCommands : public HelpFixture
{
};

TEST_F(ExitCommands, CloseTheWindowThroughTheNormalShutdown)
{
    const struct
    {
        const char* name;
        std::function<void(MainWindow&)> exit;
    } ways[] = {
        {"File, Exit", [](MainWindow& w) { w.ui().menus.exitAction->trigger(); }},
        {"Ctrl+X", [](MainWindow& w) { QTest::keyClick(&w, Qt::Key_X, Qt::ControlModifier); }},
        {"Exit button",
         [](MainWindow& w) { QTest::mouseClick(w.ui().exitButton, Qt::LeftButton); }},
    };
    for (const auto& way : ways) {
        // A fresh name per round keeps each window connected to its own server and its own list of
        // pokes.
        const QString server = test::uniqueServerName("X");
        test::ServeProcess srv(server, QStringLiteral("PID1"),
                               {QStringLiteral("A=1"), QStringLiteral("Handshake=")});
        ASSERT_TRUE(srv.start()) << way.name;
        MainWindow& w = open(server + QStringLiteral(" PID1 A"));
        // The handshake link must be up before leaving, since EXIT is poked into that item.
        ASSERT_EQ(w.ui().handshakeLabel->linkMode(), dde::LinkAutomatic) << way.name;
        way.exit(w);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !w.isVisible(); }, kWait)) << way.name;
        EXPECT_TRUE(w.unloaded()) << way.name;
        EXPECT_EQ(w.ui().valueLabels[1]->linkMode(), dde::LinkNone) << way.name;
        // The poke can be recorded after the window has hidden, so it is waited for and not read
        // at once.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return srv.pokes().contains(QStringLiteral("Handshake\tEXIT")); }, kWait))
            << way.name;
        // The wait ends at the first EXIT; the count then rules out a second one recorded by that
        // time.
        EXPECT_EQ(srv.pokes().count(QStringLiteral("Handshake\tEXIT")), 1) << way.name;
        // Destroys the window while its server still exists, since `srv` ends with this round.
        m_window.reset();
    }
}

} // namespace
} // namespace orvant
