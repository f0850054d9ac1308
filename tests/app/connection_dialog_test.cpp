// DDE, Connection against real servers: what the dialog shows and tests, how its boxes
// and change flags behave, what OK stores and re-links, discovery, a stopped server and
// link-error reports.
#include "app/dialogs/connection_dialog.h"
#include "app/info_panel.h"
#include "controls/chart/lumo_chart.h"
#include "tests/app/link_dialog_fixture.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QSettings>
#include <QStringListModel>
#include <csignal>

namespace orvant {
namespace {

using test::ChildProcess;

// Tests that work the connection dialog from inside its modal loop. The widget helpers take the
// slot number, 1 to 6, and find the widgets by object name, so renaming a child of the dialog
// breaks them.
class ConnectionDialogTest : public test::LinkDialogTest
{
protected:
    // DDE, Connection; `drive` runs inside the dialog's modal loop once it has loaded.
    // A dialog still open afterwards is cancelled.
    void withDialog(const std::function<void(QDialog*)>& drive)
    {
        bool ran = false;
        // Queued before the menu action is triggered, because the trigger returns only after the
        // dialog has closed. The timer may fire before the dialog is ready, hence the wait inside
        // it.
        QTimer::singleShot(0, [&] {
            QDialog* d = nullptr;
            (void)QTest::qWaitFor(
                [&] {
                    d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
                    // An earlier OK leaves `dialogResult` at 1, so for a dialog opened after one
                    // the name alone is not enough: -1 shows that the new dialog has reset the
                    // result.
                    return d && d->objectName() == QLatin1String("connectionDialog") &&
                           m_window->state().dialogResult == -1;
                },
                kWait);
            if (!d)
                return;
            // A window system activates a dialog as it opens; the offscreen platform may
            // leave the main window active, and waiting for the dialog's window to become
            // active proves nothing, as a transient dialog counts as active while its
            // parent is.
            if (QApplication::activeWindow() != d)
                QApplication::setActiveWindow(d);
            ran = true;
            drive(d);
            // Also reached when an ASSERT in `drive` fails, as that only leaves the lambda.
            // Without the reject the modal loop would go on and the trigger below would not
            // return.
            if (d->isVisible())
                d->reject();
        });
        m_window->ui().menus.connectionAction->trigger();
        ASSERT_TRUE(ran) << "the dialog did not open";
    }

    static QLineEdit* item(QDialog* d, int i) { return find<QLineEdit>(d, "itemEdits", i); }
    static QCheckBox* box(QDialog* d, int i) { return find<QCheckBox>(d, "itemBoxes", i); }
    static dde::LinkedLabel* value(QDialog* d, int i)
    {
        return find<dde::LinkedLabel>(d, "testValueLabels", i);
    }
    static QLineEdit* server(QDialog* d)
    {
        return find<QLineEdit>(d, QStringLiteral("serverEdit"));
    }
    static QLineEdit* topic(QDialog* d) { return find<QLineEdit>(d, QStringLiteral("topicEdit")); }

    // The carriage return and line feed belong to the expected text: number 285 gives "DDE
    // Read-Error! 285", the line break, then the description.
    QString readError(int number, const QString& description) const
    {
        return QStringLiteral("DDE Read-Error! %1\r\n%2").arg(number).arg(description);
    }
    const QString k285 =
        QStringLiteral("Foreign application won't perform DDE method or operation");
    const QString k286 = QStringLiteral("Timeout while waiting for DDE response");
};

TEST_F(ConnectionDialogTest, LoadsTheConnectionAndTestsTheEnabledItems)
{
    serve();
    open(QStringLiteral("A B"));
    withDialog([&](QDialog* d) {
        EXPECT_EQ(d->windowTitle(), QStringLiteral("DDE Connection"));
        EXPECT_EQ(find<QPushButton>(d, QStringLiteral("testButton"))->text(),
                  QStringLiteral("T&est"));
        EXPECT_EQ(find<QPushButton>(d, QStringLiteral("cancelButton"))->text(),
                  QStringLiteral("Cancel"));
        EXPECT_EQ(find<QPushButton>(d, QStringLiteral("okButton"))->text(), QStringLiteral("OK"));
        EXPECT_TRUE(find<QPushButton>(d, QStringLiteral("okButton"))->isDefault());
        EXPECT_EQ(find<QLabel>(d, QStringLiteral("enableLabel"))->text(),
                  QStringLiteral("en&able"));
        EXPECT_EQ(find<QLabel>(d, QStringLiteral("valuesLabel"))->text(),
                  QStringLiteral("DDE-Values"));
        EXPECT_EQ(server(d)->text(), m_serverName);
        EXPECT_EQ(topic(d)->text(), QStringLiteral("PID1"));
        EXPECT_EQ(server(d)->maxLength(), 32);
        // There is no wait here: loading has already tested the enabled items by the time the
        // driver runs. The later change of B does need one, as it arrives from the server on its
        // own.
        EXPECT_EQ(value(d, 1)->text(), QStringLiteral("10"));
        EXPECT_EQ(value(d, 2)->text(), QStringLiteral("20"));
        EXPECT_EQ(value(d, 1)->linkMode(), dde::LinkAutomatic);
        setItem(QStringLiteral("B"), QStringLiteral("21"));
        EXPECT_TRUE(
            QTest::qWaitFor([&] { return value(d, 2)->text() == QLatin1String("21"); }, kWait))
            << "a test value follows its item";
        // Slots 3 to 6 have no item name, and a box without a name is disabled as well as
        // unchecked, so it cannot be ticked.
        for (int i = 3; i <= 6; ++i) {
            EXPECT_EQ(box(d, i)->checkState(), Qt::Unchecked) << i;
            EXPECT_FALSE(box(d, i)->isEnabled()) << i;
            EXPECT_TRUE(value(d, i)->text().isEmpty()) << i;
        }
    });
    // Cancel stores nothing and closes every test link.
    EXPECT_NE(m_window->state().dialogResult, 1);
    // The window's own label holds one link on B. A count of 2 would mean that the dialog's test
    // link outlived the cancel.
    EXPECT_EQ(m_hub.adviseCount(linkTopic(), QStringLiteral("B")), 1) << "only the window's link";
    EXPECT_TRUE(messages().empty());
}

// Test shows each item's unit beside its value, as the server gives it; an item the server
// says nothing about shows its value alone, also when it takes a row that had a unit.
TEST_F(ConnectionDialogTest, TestShowsTheUnitTheServerGives)
{
    // A gets a unit and a description through separate `--info` arguments, B gets neither, so both
    // kinds of row appear in one test.
    serve({QStringLiteral("A=10"), QStringLiteral("B=20"), QStringLiteral("--info"),
           QStringLiteral("A:unit=m3/h"), QStringLiteral("--info"),
           QStringLiteral("A:description=Feed flow")});
    open(QStringLiteral("A B"));
    withDialog([&](QDialog* d) {
        find<QPushButton>(d, QStringLiteral("testButton"))->click();
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return value(d, 1)->unit() == QLatin1String("m3/h"); }, kWait));
        // `text` stays the bare value from the server; the unit is joined to it in `paintedText`
        // alone, after a no-break space. Code that reads the value must not find the unit in it.
        EXPECT_EQ(value(d, 1)->text(), QStringLiteral("10"));
        EXPECT_EQ(value(d, 1)->paintedText(), QStringLiteral("10\u00A0m3/h"));
        EXPECT_EQ(value(d, 1)->toolTip(), QStringLiteral("Feed flow"));
        EXPECT_EQ(value(d, 2)->paintedText(), QStringLiteral("20"));

        // Row 1 showed m3/h for A and now takes B, which has no unit. A unit kept from the first
        // test would paint 20 with m3/h behind it.
        item(d, 1)->setText(QStringLiteral("B"));
        find<QPushButton>(d, QStringLiteral("testButton"))->click();
        ASSERT_TRUE(QTest::qWaitFor([&] { return value(d, 1)->shownText() == QLatin1String("20"); },
                                    kWait));
        EXPECT_EQ(value(d, 1)->paintedText(), QStringLiteral("20"));
    });
    EXPECT_TRUE(messages().empty());
}

// The dialog opens ready to type a server over the one shown, and every field that gets
// the focus from a click selects its text, so typing replaces it.
TEST_F(ConnectionDialogTest, OpensWithTheServerSelectedAndAClickSelectsAField)
{
    serve();
    open(QStringLiteral("A B"));
    withDialog([&](QDialog* d) {
        ASSERT_EQ(QApplication::focusWidget(), server(d));
        // Had the server name not been selected on opening, these keys would have been added to it
        // and the field would not read just Qz.
        QTest::keyClicks(server(d), QStringLiteral("Qz"));
        EXPECT_EQ(server(d)->text(), QStringLiteral("Qz"));
        QTest::mouseClick(topic(d), Qt::LeftButton);
        QTest::keyClicks(topic(d), QStringLiteral("LINE1"));
        EXPECT_EQ(topic(d)->text(), QStringLiteral("LINE1"));
        QTest::mouseClick(item(d, 2), Qt::LeftButton);
        QTest::keyClicks(item(d, 2), QStringLiteral("C"));
        EXPECT_EQ(item(d, 2)->text(), QStringLiteral("C"));
    });
    EXPECT_NE(m_window->state().dialogResult, 1);
}

TEST_F(ConnectionDialogTest, OkWithFailingItemsStaysOpenThenSucceedsWithoutThem)
{
    serve();
    open(QStringLiteral("A B C"));
    withDialog([&](QDialog* d) {
        typeInto(item(d, 2), QStringLiteral("NOPE2"));
        typeInto(item(d, 3), QStringLiteral("NOPE3")); // the focus goes from field to field
        // Enter presses OK while the edited field still has the focus.
        QTest::keyClick(item(d, 3), Qt::Key_Return);
        ASSERT_TRUE(d->isVisible()) << "OK stays while a checked item fails";
        ASSERT_EQ(messages().size(), 2u);
        EXPECT_EQ(messages()[0].title, linkTopic() + QStringLiteral("|NOPE2"));
        EXPECT_EQ(messages()[0].text, readError(285, k285));
        EXPECT_TRUE(messages()[0].warning);
        EXPECT_EQ(messages()[0].window, d) << "centred on the dialog";
        EXPECT_EQ(messages()[1].title, linkTopic() + QStringLiteral("|NOPE3"));
        // A failed test unticks and disables the box. That is what lets the second OK through:
        // item 1 is the only one still checked, and it links.
        for (int i : {2, 3}) {
            EXPECT_EQ(value(d, i)->text(), QStringLiteral("DDE-Error!")) << i;
            EXPECT_EQ(box(d, i)->checkState(), Qt::Unchecked) << i;
            EXPECT_FALSE(box(d, i)->isEnabled()) << i;
        }
        click(d, "okButton");
        EXPECT_FALSE(d->isVisible());
    });
    EXPECT_EQ(messages().size(), 2u) << "the second OK raises nothing";
    const AppState& s = m_window->state();
    EXPECT_EQ(s.dialogResult, 1);
    // The failed name is stored although its slot is off, so it is not lost to the user. The slot
    // counts as switched off, not as failed, because its box was unchecked when OK went through.
    EXPECT_EQ(s.slot(2).itemName, QStringLiteral("NOPE2"));
    EXPECT_EQ(s.slot(2).enabled, EnabledState::Off);
    EXPECT_EQ(s.slot(1).enabled, EnabledState::On);
    for (const VariableSlot& slot : s.vars)
        EXPECT_FALSE(slot.linkFailed);
    const MainWindowUi& ui = m_window->ui();
    EXPECT_EQ(ui.valueLabels[1]->linkMode(), dde::LinkAutomatic);
    EXPECT_EQ(ui.valueLabels[2]->linkMode(), dde::LinkNone);
    EXPECT_TRUE(ui.variableFrames[2]->title().isEmpty());
    // Three slots have names but only slot 1 is enabled, and the chart counts enabled slots.
    EXPECT_EQ(ui.chart->itemCount(), 1);
}

TEST_F(ConnectionDialogTest, GrayedBoxKeptByOkTurnedUncheckedByTestOrEdit)
{
    serve();
    open(QStringLiteral("A NOPE C"));
    // The server has no NOPE, so the window's own link failed on opening. This state is what the
    // dialog shows as a partially checked box.
    ASSERT_EQ(m_window->state().slot(2).enabled, EnabledState::LinkFailed);
    withDialog([&](QDialog* d) {
        EXPECT_EQ(box(d, 2)->checkState(), Qt::PartiallyChecked);
        EXPECT_TRUE(value(d, 2)->text().isEmpty()) << "a grayed item is not tested on load";
        click(d, "okButton");
    });
    EXPECT_TRUE(messages().empty());
    // The slot keeps two separate things: `enabled` holds the grayed state across OK, while
    // `linkFailed` is false afterwards. OK neither tests a grayed item nor links it.
    EXPECT_EQ(m_window->state().slot(2).enabled, EnabledState::LinkFailed) << "stored back as 2";
    EXPECT_FALSE(m_window->state().slot(2).linkFailed);
    EXPECT_EQ(m_window->ui().valueLabels[2]->linkMode(), dde::LinkNone);

    // Test unticks the box in this dialog only. The dialog is then cancelled, so the next one
    // starts from the grayed state again.
    withDialog([&](QDialog* d) {
        click(d, "testButton");
        ASSERT_EQ(messages().size(), 1u) << "Test tries the grayed item too";
        EXPECT_EQ(messages()[0].text, readError(285, k285));
        EXPECT_EQ(box(d, 2)->checkState(), Qt::Unchecked);
        EXPECT_FALSE(box(d, 2)->isEnabled());
    });
    withDialog([&](QDialog* d) {
        // Editing and failing both end in an unchecked box, but an edited name leaves it enabled
        // so that the user can tick it, while a failed test disables it.
        typeInto(item(d, 2), QStringLiteral("B"));
        leave(item(d, 2));
        EXPECT_EQ(box(d, 2)->checkState(), Qt::Unchecked) << "an edited item is no longer grayed";
        EXPECT_TRUE(box(d, 2)->isEnabled());
        EXPECT_TRUE(value(d, 2)->text().isEmpty());
    });
    EXPECT_EQ(m_window->state().slot(2).enabled, EnabledState::LinkFailed)
        << "Cancel stored nothing";
}

TEST_F(ConnectionDialogTest, CheckedBoxLosingFocusTestsItsItem)
{
    serve();
    open(QStringLiteral("A"));
    withDialog([&](QDialog* d) {
        typeInto(item(d, 2), QStringLiteral("B"));
        leave(item(d, 2));
        // Leaving the item field must land on its own box, which the new name has just enabled;
        // the Space key and the next `leave` rely on that.
        ASSERT_EQ(QApplication::focusWidget(), box(d, 2));
        QTest::keyClick(box(d, 2), Qt::Key_Space);
        EXPECT_TRUE(value(d, 2)->text().isEmpty()) << "nothing opens until the box is left";
        leave(box(d, 2));
        // The value is read straight after leaving the box, without a wait, so the test has to be
        // finished when the focus change returns.
        EXPECT_EQ(value(d, 2)->text(), QStringLiteral("20"));
        typeInto(item(d, 3), QStringLiteral("NOPE"));
        leave(item(d, 3));
        QTest::keyClick(box(d, 3), Qt::Key_Space);
        leave(box(d, 3));
        ASSERT_EQ(messages().size(), 1u);
        EXPECT_EQ(messages()[0].title, linkTopic() + QStringLiteral("|NOPE"));
        EXPECT_FALSE(box(d, 3)->isEnabled());
    });
}

TEST_F(ConnectionDialogTest, OkRelinksTheWindowToAnotherServerAndItRecordsAtOnce)
{
    serve();
    open(QStringLiteral("A"));
    const QString otherName = test::uniqueServerName("E");
    // A second server with its own topic and items, so that a value or title left over from the
    // first connection cannot pass for a new one. It offers Handshake too, because the window
    // links that item as well.
    test::ServeProcess other(
        otherName, QStringLiteral("LINE1"),
        {QStringLiteral("T=1.5"), QStringLiteral("P=7"), QStringLiteral("Handshake=")});
    ASSERT_TRUE(other.start());
    // Recording is stopped first so that `recording()` being true after OK can only come from the
    // dialog's relinking.
    m_window->acquisition().stopRecording();
    withDialog([&](QDialog* d) {
        // The server comes first on purpose. Changing it checks the items named at that moment,
        // which is item 1 only; P is named later, so its box stays unchecked and needs the click
        // further down.
        typeInto(server(d), otherName);
        leave(server(d));
        typeInto(topic(d), QStringLiteral("LINE1"));
        leave(topic(d));
        typeInto(item(d, 1), QStringLiteral("T"));
        leave(item(d, 1));
        typeInto(item(d, 2), QStringLiteral("P"));
        leave(item(d, 2));
        EXPECT_EQ(box(d, 1)->checkState(), Qt::Checked) << "a new server checks every named item";
        EXPECT_EQ(box(d, 2)->checkState(), Qt::Unchecked) << "named after the server changed";
        QTest::mouseClick(box(d, 2), Qt::LeftButton);
        click(d, "okButton");
    });
    EXPECT_TRUE(messages().empty());
    const AppState& s = m_window->state();
    EXPECT_EQ(s.serverName, otherName);
    EXPECT_EQ(s.topicName, QStringLiteral("LINE1"));
    EXPECT_FALSE(s.noConnection);
    EXPECT_EQ(s.warmUpTicks, 0);
    EXPECT_TRUE(s.run.recording()) << "the run menus are rebuilt";
    EXPECT_EQ(s.activeCount, 2);
    const MainWindowUi& ui = m_window->ui();
    EXPECT_EQ(ui.valueLabels[1]->linkTopic(), otherName + QStringLiteral("|LINE1"));
    EXPECT_EQ(ui.valueLabels[1]->text(), QStringLiteral("1.5"));
    EXPECT_EQ(ui.valueLabels[2]->text(), QStringLiteral("7"));
    EXPECT_EQ(ui.variableFrames[2]->title(), QStringLiteral("P"));
    EXPECT_EQ(ui.chart->itemCount(), 2);
    EXPECT_EQ(m_window->windowTitle(),
              QStringLiteral("Orvant Graphic Tool - (%1|LINE1)").arg(otherName));
    // The handshake link has to move along with the values, otherwise the window would go on
    // talking to the old server.
    EXPECT_EQ(ui.handshakeLabel->linkTopic(), otherName + QStringLiteral("|LINE1"));
    EXPECT_EQ(ui.handshakeLabel->linkMode(), dde::LinkAutomatic);
    // `s` refers to the window's live state, so the wait sees the new value as soon as it is
    // stored. A copy taken after OK would still hold 7.
    other.set(QStringLiteral("P"), QStringLiteral("8"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return s.slot(2).value == Value::fromDouble(8); }, kWait))
        << "values of the new connection arrive";
}

TEST_F(ConnectionDialogTest, EmptiedServerSetsNoConnectionAtOnceAndCancelKeepsIt)
{
    serve();
    open(QStringLiteral("A B"));
    ASSERT_FALSE(m_window->state().noConnection);
    withDialog([&](QDialog* d) {
        typeInto(server(d), QString());
        leave(server(d));
        // The flag is set in the window's state as soon as the field is left, not on OK, which is
        // why Cancel cannot take it back.
        EXPECT_TRUE(m_window->state().noConnection);
        for (int i : {1, 2}) {
            EXPECT_TRUE(value(d, i)->text().isEmpty()) << i;
            EXPECT_EQ(value(d, i)->linkMode(), dde::LinkNone) << i;
            // The links are closed but the boxes stay checked, so OK still tries both items. With
            // the boxes cleared OK would have nothing to fail on and would close.
            EXPECT_EQ(box(d, i)->checkState(), Qt::Checked) << i;
        }
        click(d, "okButton");
        ASSERT_TRUE(d->isVisible()) << "no topic, no link: OK stays";
        ASSERT_EQ(messages().size(), 2u);
        EXPECT_EQ(messages()[0].title, QStringLiteral("|A")) << "titled with the empty link topic";
        EXPECT_EQ(
            messages()[0].text,
            readError(282, QStringLiteral("No foreign application responded to a DDE initiate")));
        click(d, "cancelButton");
    });
    EXPECT_TRUE(m_window->state().noConnection);
    // Only the flag changed: the stored server name is still the old one, as names are written by
    // OK alone.
    EXPECT_EQ(m_window->state().serverName, m_serverName);
}

TEST_F(ConnectionDialogTest, OverlongServerNameIsShownWholeAndRefusedNotCut)
{
    const QString longName(40, QLatin1Char('S'));
    serve();
    open(QStringLiteral("A"));
    // Set after the window has opened, so its labels were linked under the valid name. OK must
    // therefore drop a working link, which the last check confirms.
    m_window->state().serverName = longName; // as a hand-edited settings file can give it
    withDialog([&](QDialog* d) {
        // QLineEdit cuts a text longer than its maximum length, and the dialog normally sets that
        // to 32. All 40 characters showing means that a longer stored name has to be let in.
        EXPECT_EQ(server(d)->text(), longName);
        ASSERT_FALSE(messages().empty());
        EXPECT_EQ(messages()[0].title, longName);
        EXPECT_EQ(messages()[0].text, QStringLiteral("Server name is too long!\r\n"));
        EXPECT_EQ(box(d, 1)->checkState(), Qt::Unchecked) << "its test failed on loading";
        // The failed test on loading has unchecked the only item, so OK has nothing left to test
        // and closes, storing the long name again.
        click(d, "okButton");
    });
    EXPECT_EQ(m_window->state().serverName, longName) << "stored as it was, not cut short";
    EXPECT_TRUE(m_window->state().noConnection);
    EXPECT_EQ(m_window->ui().valueLabels[1]->linkMode(), dde::LinkNone);
}

TEST_F(ConnectionDialogTest, OfferRunningServersTheirTopicsAndItems)
{
    serve({QStringLiteral("PID1.PV=1"), QStringLiteral("PID1.SP=2"), QStringLiteral("Handshake=")});
    open(QString());
    withDialog([&](QDialog* d) {
        QCompleter* servers = server(d)->completer();
        ASSERT_NE(servers, nullptr);
        const QString offered = m_serverName.toUpper();
        // The running servers are found while the dialog is open, so the list fills later. `match`
        // stops after one hit here: a size of 1 means that the name is present, not that it is
        // listed once.
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                return servers->model()
                           ->match(servers->model()->index(0, 0), Qt::DisplayRole, offered, 1,
                                   Qt::MatchExactly)
                           .size() == 1;
            },
            kWait));
        // Typed in lower case while the list holds the name in upper case, so both the popup and
        // the completion have to ignore case.
        typeInto(server(d), m_serverName.left(3).toLower());
        EXPECT_EQ(server(d)->text(), m_serverName.left(3).toLower())
            << "offers never replace typing";
        EXPECT_TRUE(servers->popup()->isVisible()) << "offered as the user types";
        bool found = false;
        // `setCurrentRow` returns false once the row is past the last completion, which ends the
        // loop. Other servers may be running, so the name can stand in any row.
        for (int row = 0; servers->setCurrentRow(row); ++row)
            found = found || servers->currentCompletion() == offered;
        EXPECT_TRUE(found) << "the running server is offered as the user types";

        // The field still has the focus: the user types on to the end of the name.
        typeInto(server(d), m_serverName.mid(3));
        // The field now mixes the typed lower-case start with the rest of the name as it is. The
        // topics below must be found for that spelling as well.
        EXPECT_EQ(server(d)->text(), m_serverName.left(3).toLower() + m_serverName.mid(3));
        leave(server(d));
        QCompleter* topics = topic(d)->completer();
        EXPECT_TRUE(QTest::qWaitFor([&] { return topics->model()->rowCount() == 1; }, kWait));
        EXPECT_EQ(topics->model()->index(0, 0).data().toString(), QStringLiteral("PID1"));

        // The topic is really PID1; its items have to be found under the lower-case spelling too.
        typeInto(topic(d), QStringLiteral("pid1"));
        leave(topic(d));
        auto* items = qobject_cast<QStringListModel*>(item(d, 4)->completer()->model());
        ASSERT_NE(items, nullptr);
        EXPECT_TRUE(QTest::qWaitFor([&] { return items->rowCount() == 3; }, kWait));
        EXPECT_EQ(items->stringList(), (QStringList{"Handshake", "PID1.PV", "PID1.SP"}));
        typeInto(item(d, 4), QStringLiteral("sp"));
        // The match is inside the name: "sp" finds PID1.SP although the name does not start with
        // it. The prefix is set directly so that the check does not depend on the popup.
        item(d, 4)->completer()->setCompletionPrefix(QStringLiteral("sp"));
        EXPECT_EQ(item(d, 4)->completer()->currentCompletion(), QStringLiteral("PID1.SP"));
    });
}

TEST_F(ConnectionDialogTest, StoppedServerCostsOneTimeOutPerCommand)
{
    serve({QStringLiteral("A=1"), QStringLiteral("B=2"), QStringLiteral("C=3"),
           QStringLiteral("D=4"), QStringLiteral("E=5"), QStringLiteral("F=6")});
    // A short time-out that can be told apart by its sum: one wait is about 700 ms, the limit is
    // 2100 ms, and six waits in a row would take 4200 ms.
    m_hub.setTimeoutMs(700);
    open(QStringLiteral("A B C D E F"));
    m_window->acquisition().stopLinks(); // the dialog's links then go to the server itself
    // SIGSTOP freezes the process without ending it, so requests get no answer and run into the
    // time-out, error 286, instead of failing at once.
    m_server->signal(SIGSTOP);
    QElapsedTimer load;
    // Started before `withDialog`, because the loading to be measured happens before the driver
    // runs. All six items are still reported, though only one wait is spent.
    load.start();
    withDialog([&](QDialog* d) {
        EXPECT_LT(load.elapsed(), 3 * 700) << "loading tests six items: one time-out";
        ASSERT_EQ(messages().size(), 6u);
        for (const auto& m : messages())
            EXPECT_EQ(m.text, readError(286, k286));
        messages().clear();
        QElapsedTimer test;
        test.start();
        click(d, "testButton");
        EXPECT_LT(test.elapsed(), 3 * 700) << "Test: one time-out";
        EXPECT_EQ(messages().size(), 6u);
        EXPECT_TRUE(box(d, 6)->isEnabled() == false);
    });
    // The process must run again before the test ends, since a stopped one cannot react to an
    // ordinary request to quit.
    m_server->signal(SIGCONT);
}

TEST_F(ConnectionDialogTest, HelpSendsF1WithTheDialogsContext)
{
    serve();
    open(QStringLiteral("A"));
    // Installed on the application, so it sees key presses for any object. It returns false to let
    // them through, and a later F1 press overwrites the context noted before.
    struct F1Spy : QObject
    {
        QVariant context;
        bool eventFilter(QObject* watched, QEvent* e) override
        {
            if (e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() == Qt::Key_F1)
                context = watched->property("helpContextId");
            return false;
        }
    } spy;
    qApp->installEventFilter(&spy);
    withDialog([&](QDialog* d) {
        EXPECT_EQ(d->property("helpContextId").toInt(), 10300);
        click(d, "helpButton");
        // The key may arrive after the click has returned, so the wait has to be inside the
        // driver, while the dialog is still there to receive it.
        EXPECT_TRUE(QTest::qWaitFor([&] { return spy.context.isValid(); }, kWait));
    });
    qApp->removeEventFilter(&spy);
    EXPECT_EQ(spy.context.toInt(), 10300);
}

// A test value's link errors while its report is open make one follow-up, not more boxes.
TEST_F(ConnectionDialogTest, LinkErrorsOfATestValueWhileItsReportIsOpenAreCounted)
{
    serve();
    open(QStringLiteral("A B"));
    withDialog([&](QDialog* d) {
        const std::size_t before = messages().size();
        // These two errors are raised from within the first report. Three errors thus give two
        // messages: the report itself, then one that repeats it with the count of 2.
        m_reporter.whileOpen = [&] {
            emit value(d, 2)->linkError(286);
            emit value(d, 2)->linkError(286);
        };
        emit value(d, 2)->linkError(286);
        ASSERT_EQ(messages().size(), before + 2);
        const QString report = QStringLiteral("Error number : 286\r\n\"%1\"").arg(k286);
        EXPECT_EQ(messages()[before].title, value(d, 2)->linkItem());
        EXPECT_EQ(messages()[before].text, report);
        EXPECT_EQ(messages()[before + 1].text,
                  report + QStringLiteral("\r\n\r\n2 more like this followed while the last "
                                          "message was open."));
    });
}

} // namespace
} // namespace orvant

namespace orvant {
namespace {

// Ticks come from the test alone: the timer's first tick is a minute away.
class RecordingAcrossConnectionsTest : public ConnectionDialogTest
{
protected:
    // The base class comes first because it sets up `m_dir`. The settings must be written before a
    // test calls `open`, so that the window starts with them.
    void SetUp() override
    {
        ConnectionDialogTest::SetUp();
        QSettings ini(m_dir.filePath(QStringLiteral("t.ini")), QSettings::IniFormat);
        ini.setValue(QStringLiteral("Graph/Interval"), QStringLiteral(" 60000"));
        ini.setValue(QStringLiteral("Graph/Points"), QStringLiteral(" 20"));
    }

    // Calls the sampling handler directly, so each call records one sample and the number of
    // samples does not depend on how fast the test runs.
    void tick(int n)
    {
        for (int i = 0; i < n; ++i)
            m_window->acquisition().onSampleTick();
    }
    // Positions run from 1 to 20 with the newest sample last: after two ticks they stand at 19 and
    // 20, and 18 is still empty.
    Value drawn(int slot, int position) const { return m_window->ui().chart->sample(slot, position); }
};

// After the item of slot 1 changes from A to C, nothing recorded from A is drawn or
// exported under C's name: the slot starts a new series.
TEST_F(RecordingAcrossConnectionsTest, ItemChangedThroughTheDialogStartsANewSeries)
{
    serve();
    open(QStringLiteral("A"));
    tick(3);
    ASSERT_EQ(drawn(1, 20), Value::fromDouble(10));
    withDialog([&](QDialog* d) {
        typeInto(item(d, 1), QStringLiteral("C"));
        leave(item(d, 1));
        click(d, "okButton");
    });
    ASSERT_TRUE(messages().empty());
    ASSERT_EQ(m_window->state().slot(1).itemName, QStringLiteral("C"));
    // The three samples of A stood at 18 to 20. The whole range is checked, so that a sample moved
    // elsewhere instead of dropped is found too.
    for (int position = 1; position <= 20; ++position)
        EXPECT_TRUE(drawn(1, position).isMarker()) << "A's sample at " << position;

    tick(2);
    EXPECT_EQ(drawn(1, 20), Value::fromDouble(30));
    EXPECT_EQ(drawn(1, 19), Value::fromDouble(30));
    EXPECT_TRUE(drawn(1, 18).isMarker());

    const QStringList lines =
        QString::fromUtf8(m_window->exports().csvText()).split('\n', Qt::SkipEmptyParts);
    // One header, three rows from the ticks under A and two from those under C. The old rows keep
    // their place in time but have nothing after the comma.
    ASSERT_EQ(lines.size(), 6) << lines.join('\n').toStdString();
    EXPECT_EQ(lines[0], QStringLiteral("time,C"));
    for (int row = 1; row <= 3; ++row)
        EXPECT_TRUE(lines[row].endsWith(QLatin1Char(','))) << "A's value under C: " << lines[row].toStdString();
    for (int row = 4; row <= 5; ++row)
        EXPECT_TRUE(lines[row].endsWith(QStringLiteral(",30"))) << lines[row].toStdString();
    // The series is tied to its item by this key, so it has to name C once the slot has changed.
    EXPECT_EQ(m_window->recording().seriesKey(1).item, QStringLiteral("C"));
}

} // namespace
} // namespace orvant
