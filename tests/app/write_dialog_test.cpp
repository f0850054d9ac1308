// DDE, Write against real servers: rows, typed values, the ".0" rule, refused and failed
// writes, Read, the handshake, two dialogs at once, a stopped server and link-error reports.
#include "app/dialogs/write_dialog.h"
#include "dde/objects/dde_error.h"
#include "dde/widgets/linked_text_box.h"
#include "tests/app/link_dialog_fixture.h"

#include <QElapsedTimer>
#include <QGroupBox>
#include <QLabel>
#include <csignal>

namespace orvant {
namespace {

// Works the dialog as a user would, from the menu action to clicks on its controls, and checks the
// outcome on three sides: the controls, the reports collected in messages(), and the lines the
// server process prints for the pokes it received. Controls are looked up by object name and row
// number, where row i belongs to slot i and rows start at 1.
class WriteDialogTest : public test::LinkDialogTest
{
protected:
    QDialog* openWrite()
    {
        // A dialog opened earlier has the same object name, so the new one is recognised by not
        // being in this snapshot.
        const QWidgetList before = QApplication::topLevelWidgets();
        m_window->ui().menus.writeAction->trigger();
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (!before.contains(w) && w->objectName() == QLatin1String("writeDialog")) {
                auto* d = static_cast<QDialog*>(w);
                // Focus and typed keys need an active window. The result of the wait is ignored,
                // so a platform that never activates the window does not fail the test here.
                d->activateWindow();
                (void)QTest::qWaitForWindowActive(d);
                return d;
            }
        }
        // Records the failure but cannot end the calling test, which is why callers assert on the
        // returned pointer before using it.
        ADD_FAILURE() << "no write dialog";
        return nullptr;
    }

    static QLabel* name(QDialog* d, int i) { return find<QLabel>(d, "nameLabels", i); }
    static dde::LinkedLabel* current(QDialog* d, int i)
    {
        return find<dde::LinkedLabel>(d, "valueLabels", i);
    }
    static dde::LinkedTextBox* newValue(QDialog* d, int i)
    {
        return find<dde::LinkedTextBox>(d, "newValueEdits", i);
    }
    static QCheckBox* box(QDialog* d, int i) { return find<QCheckBox>(d, "writeBoxes", i); }
    static QPushButton* readButton(QDialog* d)
    {
        return find<QPushButton>(d, QStringLiteral("readButton"));
    }

    // Every poke the server printed so far, once the one naming `item` is there.
    QStringList pokesUpTo(const QString& line)
    {
        // Pass the last poke expected: the list is taken as soon as this line is there, and
        // whatever the server prints later is not in it.
        EXPECT_FALSE(m_server->waitForLine(line).isEmpty()) << line.toStdString();
        return m_server->allLines();
    }
};

TEST_F(WriteDialogTest, ShowsEnabledSlotsWithTheirCurrentValues)
{
    serve({QStringLiteral("A=12.5"), QStringLiteral("B=20"), QStringLiteral("Handshake=")});
    // The double space leaves slot 2 empty, so A is in slot 1, NOPE in slot 3 and B in slot 4.
    // NOPE is not served and its link fails, which gives the test an empty row and a failed row
    // between two good ones.
    open(QStringLiteral("A  NOPE B"));
    QDialog* d = openWrite();
    ASSERT_TRUE(d);
    EXPECT_FALSE(d->isModal());
    EXPECT_EQ(d->windowTitle(), QStringLiteral("Write DDE Variables to Server"));
    EXPECT_EQ(find<QGroupBox>(d, QStringLiteral("newValueFrame"))->title(),
              QStringLiteral("&New Value"));
    EXPECT_EQ(find<QGroupBox>(d, QStringLiteral("valueFrame"))->title(),
              QStringLiteral("Current Value"));
    EXPECT_EQ(find<QPushButton>(d, QStringLiteral("closeButton"))->text(), QStringLiteral("Close"));
    EXPECT_FALSE(readButton(d)->isVisible());
    EXPECT_EQ(name(d, 1)->text(), QStringLiteral("A"));
    EXPECT_EQ(current(d, 1)->text(), QStringLiteral("12.5"));
    EXPECT_EQ(current(d, 4)->text(), QStringLiteral("20"));
    EXPECT_EQ(box(d, 1)->checkState(), Qt::Unchecked);
    EXPECT_TRUE(box(d, 1)->isEnabled());
    EXPECT_EQ(newValue(d, 1)->text(), QStringLiteral("0"));
    for (int i : {2, 3, 5, 6}) { // empty and failed slots
        EXPECT_TRUE(name(d, i)->text().isEmpty()) << i;
        EXPECT_TRUE(current(d, i)->text().isEmpty()) << i;
        EXPECT_EQ(newValue(d, i)->text(), QStringLiteral("-")) << i << " normalised when grayed";
        // The partly checked state stands for a grayed row; an enabled row starts unchecked, with
        // 0 as its new value.
        EXPECT_EQ(box(d, i)->checkState(), Qt::PartiallyChecked) << i;
        EXPECT_FALSE(box(d, i)->isEnabled()) << i;
    }
    // The dialog's labels are linked themselves, so a change at the server has to reach an open
    // dialog without Read.
    setItem(QStringLiteral("B"), QStringLiteral("21"));
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return current(d, 4)->text() == QLatin1String("21"); }, kWait));
    EXPECT_TRUE(messages().empty());
    d->close();
    // While the dialog is open its own label is linked to B as well as the window's. The count is
    // polled because the dialog's link need not be gone when close() returns.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return m_hub.adviseCount(linkTopic(), QStringLiteral("B")) == 1; }, kWait))
        << "closing leaves only the window's link";
}

TEST_F(WriteDialogTest, TypedValuesAreNormalisedAndWrittenWithTheHandshake)
{
    serve({QStringLiteral("A=12.5"), QStringLiteral("B=20"), QStringLiteral("C=1"),
           QStringLiteral("Handshake=")});
    open(QStringLiteral("A B C"));
    QDialog* d = openWrite();
    ASSERT_TRUE(d);
    typeInto(newValue(d, 1), QStringLiteral("13"));
    EXPECT_EQ(newValue(d, 1)->text(), QStringLiteral("13")) << "the click selected the 0";
    typeInto(newValue(d, 2), QStringLiteral("3,5"));
    EXPECT_EQ(newValue(d, 2)->text(), QStringLiteral("3.5")) << "a typed comma is a point";
    // setText() skips the handling of typed keys, so the text stays #FF until the click on the box
    // normalises it to 255, read as hexadecimal.
    newValue(d, 3)->setText(QStringLiteral("#FF")); // pasted
    // Seventeen more digits after the 13 would make 19 characters; typing stops at 16. The next
    // line puts 13 back for the write.
    QTest::keyClicks(newValue(d, 1), QStringLiteral("99999999999999999"));
    EXPECT_EQ(newValue(d, 1)->text().size(), 16) << "at most 16 characters typed";
    newValue(d, 1)->setText(QStringLiteral("13"));
    for (int i : {1, 2, 3})
        box(d, i)->click();
    EXPECT_EQ(newValue(d, 3)->text(), QStringLiteral("255")) << "normalised when the box changes";
    QTest::mouseClick(find<QPushButton>(d, QStringLiteral("writeButton")), Qt::LeftButton);
    const QStringList pokes = pokesUpTo(QStringLiteral("Handshake\tWRITE"));
    // The whole list is compared, so order counts: rows from the top, then the handshake, which
    // tells the server that the values before it are complete. A's current value 12.5 has a
    // decimal point, so 13 gains one; C's current value 1 has none, so 255 stays as it is.
    EXPECT_EQ(pokes, (QStringList{"A\t13.0", "B\t3.5", "C\t255", "Handshake\tWRITE"}))
        << "13 after 12.5 is written as 13.0";
    // Poking the handshake must not cost the window its own link to it.
    EXPECT_EQ(m_window->ui().handshakeLabel->linkMode(), dde::LinkAutomatic);
    EXPECT_TRUE(m_window->isVisible()) << "our own WRITE does not close the window";
    EXPECT_EQ(newValue(d, 1)->linkMode(), dde::LinkNone) << "linked only while poked";
    EXPECT_TRUE(messages().empty());
}

TEST_F(WriteDialogTest, NormalisedValueLongerThanTheTypingLimitIsWrittenWhole)
{
    serve();
    open(QStringLiteral("A"));
    QDialog* d = openWrite();
    ASSERT_TRUE(d);
    // Exactly 16 characters, the most that can be typed. Normalising rounds to 15 significant
    // digits and gives 20 characters, so the text outgrows the typing limit. Cut to 16 it would
    // read 1.23456789012346, without the exponent.
    typeInto(newValue(d, 1), QStringLiteral("1234567890123456"));
    box(d, 1)->click();
    EXPECT_EQ(newValue(d, 1)->text(), QStringLiteral("1.23456789012346E+15"));
    QTest::mouseClick(find<QPushButton>(d, QStringLiteral("writeButton")), Qt::LeftButton);
    EXPECT_FALSE(m_server->waitForLine(QStringLiteral("A\t1.23456789012346E+15")).isEmpty())
        << "not cut to 16 characters, which would be another number";
}

TEST_F(WriteDialogTest, NoWriteForUncheckedRowsNorHandshakeWhenNotAutomatic)
{
    serve();
    open(QStringLiteral("A B"));
    (void)m_window->ui().handshakeLabel->setLinkMode(dde::LinkNone);
    QDialog* d = openWrite();
    ASSERT_TRUE(d);
    // Only row 2 is filled in and checked; row 1 keeps its unchecked box.
    newValue(d, 2)->setText(QStringLiteral("5"));
    box(d, 2)->click();
    QTest::mouseClick(find<QPushButton>(d, QStringLiteral("writeButton")), Qt::LeftButton);
    // Rows are written from the top, so a poke for the unchecked A would already be in the list
    // when B's line arrives.
    EXPECT_EQ(pokesUpTo(QStringLiteral("B\t5")), QStringList{QStringLiteral("B\t5")});
}

TEST_F(WriteDialogTest, RefusedWritePassedOverFailedWriteReportedAndReadRecovers)
{
    // This server's three items answer a poke differently: Value takes it, Locked refuses it as
    // read-only and Busy fails it. Busy is last, so its report also shows that the refusal before
    // it did not end the write.
    serveTestServer();
    open(QStringLiteral("Value Locked Busy"));
    QDialog* d = openWrite();
    ASSERT_TRUE(d);
    EXPECT_EQ(current(d, 2)->text(), QStringLiteral("locked"));
    for (int i : {1, 2, 3}) {
        newValue(d, i)->setText(QStringLiteral("7"));
        box(d, i)->click();
    }
    QTest::mouseClick(find<QPushButton>(d, QStringLiteral("writeButton")), Qt::LeftButton);
    ASSERT_EQ(messages().size(), 1u) << "285 from the read-only item is passed over";
    EXPECT_EQ(messages()[0].title, linkTopic() + QStringLiteral("|Busy"));
    EXPECT_EQ(messages()[0].text, QStringLiteral("DDE Write-Error!\r\nDestination is busy"));
    EXPECT_EQ(messages()[0].window, d) << "centred on the dialog that wrote";
    // A failed write turns the row off: grayed box, error text, link cut. Read appears as the way
    // to bring it back, unlike the refused row, which keeps its check mark.
    EXPECT_EQ(box(d, 3)->checkState(), Qt::PartiallyChecked);
    EXPECT_FALSE(box(d, 3)->isEnabled());
    EXPECT_EQ(current(d, 3)->text(), QStringLiteral("DDE-Error!"));
    EXPECT_EQ(current(d, 3)->linkMode(), dde::LinkNone);
    EXPECT_TRUE(readButton(d)->isVisible());
    // The failure in row 3 does not undo or hold back the write in row 1.
    EXPECT_FALSE(m_server->waitForLine(QStringLiteral("poke Value 7")).isEmpty());
    EXPECT_EQ(box(d, 2)->checkState(), Qt::Checked) << "a refused row stays as it was";

    // Read links the failed row again and then hides and disables itself, as no failed row is
    // left. Busy's value is an empty text, so an empty label here means that the error text was
    // replaced.
    QTest::mouseClick(readButton(d), Qt::LeftButton);
    EXPECT_FALSE(readButton(d)->isVisible());
    EXPECT_FALSE(readButton(d)->isEnabled());
    EXPECT_EQ(current(d, 3)->linkMode(), dde::LinkAutomatic);
    EXPECT_TRUE(current(d, 3)->text().isEmpty()) << "the current value again";
    EXPECT_EQ(box(d, 3)->checkState(), Qt::Unchecked);
    EXPECT_TRUE(box(d, 3)->isEnabled());
    EXPECT_EQ(messages().size(), 1u);
}

TEST_F(WriteDialogTest, ServerThatEndsDuringTheWriteIsReportedAsGone)
{
    serveTestServer();
    open(QStringLiteral("Quit"));
    QDialog* d = openWrite();
    ASSERT_TRUE(d);
    // The new value is left at its initial 0; poking the item is what matters, because the server
    // ends while handling it.
    box(d, 1)->click();
    QElapsedTimer write;
    write.start();
    QTest::mouseClick(find<QPushButton>(d, QStringLiteral("writeButton")), Qt::LeftButton);
    // A server that is gone must be told apart from one that is silent. The write has to return
    // before the time-out runs out, and the loop below checks that no report, the first or a later
    // one, speaks of a time-out.
    EXPECT_LT(write.elapsed(), m_hub.timeoutMs()) << "nothing timed out";
    ASSERT_FALSE(messages().empty());
    EXPECT_EQ(messages()[0].title, linkTopic() + QStringLiteral("|Quit"));
    EXPECT_EQ(messages()[0].text,
              QStringLiteral("DDE Write-Error!\r\n") + dde::serverWentAway().description);
    for (const auto& message : messages())
        EXPECT_FALSE(message.text.contains(dde::errorDescription(dde::ErrTimeout)))
            << message.text.toStdString();
}

TEST_F(WriteDialogTest, TwoDialogsEachKeepTheConnectionTheyWereOpenedWith)
{
    serve();
    open(QStringLiteral("A"));
    QDialog* first = openWrite();
    ASSERT_TRUE(first);
    // Changes the slot behind the open dialog. The second dialog reads B from it, while the first
    // must go on with the A it was opened with.
    m_window->state().slot(1).itemName = QStringLiteral("B");
    QDialog* second = openWrite();
    ASSERT_TRUE(second);
    EXPECT_NE(first, second);
    EXPECT_EQ(name(first, 1)->text(), QStringLiteral("A"));
    EXPECT_EQ(name(second, 1)->text(), QStringLiteral("B"));
    second->close();
    setItem(QStringLiteral("A"), QStringLiteral("11"));
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return current(first, 1)->text() == QLatin1String("11"); }, kWait))
        << "the first dialog's link outlives the second dialog";
    // The slot names B by now, so a write that looked the item up again would poke B instead of A.
    newValue(first, 1)->setText(QStringLiteral("4"));
    box(first, 1)->click();
    QTest::mouseClick(find<QPushButton>(first, QStringLiteral("writeButton")), Qt::LeftButton);
    EXPECT_FALSE(m_server->waitForLine(QStringLiteral("A\t4")).isEmpty());
}

TEST_F(WriteDialogTest, StoppedServerCostsOneTimeOutPerWrite)
{
    serve({QStringLiteral("A=1"), QStringLiteral("B=2"), QStringLiteral("C=3"),
           QStringLiteral("D=4"), QStringLiteral("E=5"), QStringLiteral("F=6"),
           QStringLiteral("Handshake=")});
    m_hub.setTimeoutMs(700);
    open(QStringLiteral("A B C D E F"));
    QDialog* d = openWrite();
    ASSERT_TRUE(d);
    for (int i = 1; i <= 6; ++i)
        box(d, i)->click();
    // Stopped only after the dialog is open and the boxes are checked, so the write is the first
    // thing to meet a silent server.
    m_server->signal(SIGSTOP);
    QElapsedTimer write;
    write.start();
    QTest::mouseClick(find<QPushButton>(d, QStringLiteral("writeButton")), Qt::LeftButton);
    // The limit is 2100 ms, while seven pokes that each waited 700 would take 4900. After the
    // first time-out the others have to fail without waiting, yet each still gives its own report.
    EXPECT_LT(write.elapsed(), 3 * 700) << "six rows and the handshake: one time-out";
    ASSERT_EQ(messages().size(), 7u) << "six rows and the handshake";
    EXPECT_EQ(messages()[0].text,
              QStringLiteral("DDE Write-Error!\r\nTimeout while waiting for DDE response"));
    EXPECT_EQ(messages()[6].title, linkTopic() + QStringLiteral("|Handshake"));
    EXPECT_EQ(m_window->ui().handshakeLabel->text(), QStringLiteral("Not available"));
    // Lets the server run again before TearDown, where closing the window talks to it and the
    // process has to notice that its input was closed.
    m_server->signal(SIGCONT);
}

TEST_F(WriteDialogTest, HelpSendsF1WithTheDialogsContext)
{
    serve();
    open(QStringLiteral("A"));
    QDialog* d = openWrite();
    ASSERT_TRUE(d);
    QWidget* help = find<QPushButton>(d, QStringLiteral("helpButton"));
    QTest::mouseClick(help, Qt::LeftButton);
    EXPECT_EQ(QApplication::focusWidget(), help);
    // The click leaves the focus on the button, so the button has to carry the same context id as
    // the dialog.
    EXPECT_EQ(help->property("helpContextId").toInt(), 10310);
    EXPECT_EQ(d->property("helpContextId").toInt(), 10310);
}

// The report of a linked control's link error never opens inside another: repeats are
// counted and told once, in the main window's words, another item waits its turn.
TEST_F(WriteDialogTest, LinkErrorsWhileAReportIsOpenAreCountedNotStacked)
{
    // The errors are emitted on the controls directly, so the server plays no part in them.
    serve();
    open(QStringLiteral("A B"));
    QDialog* d = openWrite();
    ASSERT_TRUE(d);
    const QString itemA = current(d, 1)->linkItem();
    const QString itemB = newValue(d, 2)->linkItem();
    ASSERT_FALSE(itemA.isEmpty());
    ASSERT_NE(itemA, itemB);
    // Counts are taken relative to this, so reports from opening the dialog would not disturb
    // them.
    const std::size_t before = messages().size();
    // Runs while the first report is open: three repeats of error 290 for A, then one 286 for B.
    m_reporter.whileOpen = [&] {
        for (int i = 0; i < 3; ++i)
            emit current(d, 1)->linkError(290);
        emit newValue(d, 2)->linkError(286);
    };
    emit current(d, 1)->linkError(290);
    // Five errors make three reports: the first 290, one that sums up its three repeats, and the
    // 286 of the other item, which waited for both.
    ASSERT_EQ(messages().size(), before + 3);
    const QString report =
        QStringLiteral("Error number : 290\r\n\"%1\"").arg(dde::errorDescription(290));
    EXPECT_EQ(messages()[before].title, itemA);
    EXPECT_EQ(messages()[before].text, report);
    EXPECT_EQ(messages()[before + 1].title, itemA);
    EXPECT_EQ(messages()[before + 1].text,
              report + QStringLiteral(
                           "\r\n\r\n3 more like this followed while the last message was open."));
    EXPECT_EQ(messages()[before + 2].title, itemB);
    EXPECT_EQ(messages()[before + 2].text,
              QStringLiteral("Error number : 286\r\n\"%1\"").arg(dde::errorDescription(286)))
        << "one error of its own: nothing counted";
    // The count starts afresh once the reports are closed, so this one has the plain text without
    // the line about repeats.
    emit current(d, 1)->linkError(290);
    ASSERT_EQ(messages().size(), before + 4) << "a closed report opens again for the next error";
    EXPECT_EQ(messages()[before + 3].text, report);
}

} // namespace
} // namespace orvant
