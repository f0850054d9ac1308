// Message boxes on the offscreen platform: which window each is centred on.
#include "app/message_box_reporter.h"
#include "core/notification_reporter.h"

#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

namespace orvant {
namespace {

struct Shown
{
    QPointer<QWidget> parent;
    QPoint centre;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
};

// Raises one message through `raise` and notes where its box showed, then closes it.
Shown showOne(const std::function<void()>& raise)
{
    Shown shown;
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr) << "no message box";
        shown = {box->parentWidget(), box->frameGeometry().center(), box->icon()};
        box->accept();
    });
    raise();
    return shown;
}

// Two windows far apart on the offscreen platform's 800 x 600 screen, so a box centred on
// one is far from the other and lies wholly on the screen.
class MessageBoxPlacement : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_main.setGeometry(0, 0, 300, 200);
        m_main.show();
        m_dialog.setGeometry(450, 350, 300, 200);
        m_dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_dialog));
    }

    static bool near(const QPoint& a, const QPoint& b) { return (a - b).manhattanLength() <= 40; }

    QWidget m_main;
    QDialog m_dialog{&m_main};
    MessageBoxReporter m_reporter{&m_main};
};

TEST_F(MessageBoxPlacement, DialogsMessagesAreCentredOnTheDialog)
{
    WindowReporter fromDialog(m_reporter, &m_dialog);
    const Shown warning =
        showOne([&] { fromDialog.warning(QStringLiteral("t"), QStringLiteral("w")); });
    EXPECT_EQ(warning.parent, &m_dialog);
    EXPECT_TRUE(near(warning.centre, m_dialog.frameGeometry().center()))
        << warning.centre.x() << "," << warning.centre.y();
    EXPECT_EQ(warning.icon, QMessageBox::Warning);

    // Through the notification reporter of the dialog as well.
    NotificationReporter notifications(fromDialog);
    const Shown info =
        showOne([&] { notifications.information(QStringLiteral("t"), QStringLiteral("i")); });
    EXPECT_EQ(info.parent, &m_dialog);
    EXPECT_EQ(info.icon, QMessageBox::Information);
}

TEST_F(MessageBoxPlacement, OtherMessagesAreCentredOnTheMainWindow)
{
    const Shown shown =
        showOne([&] { m_reporter.warning(QStringLiteral("t"), QStringLiteral("w")); });
    EXPECT_EQ(shown.parent, &m_main);
    EXPECT_TRUE(near(shown.centre, m_main.frameGeometry().center()));
}

TEST_F(MessageBoxPlacement, DialogClosedUnderItsOpenBoxEndsTheBoxSafely)
{
    auto* doomed = new QDialog(&m_main);
    doomed->show();
    WindowReporter fromDoomed(m_reporter, doomed);
    QTimer::singleShot(0, [&] { delete doomed; });
    fromDoomed.warning(QStringLiteral("t"), QStringLiteral("gone with its dialog"));
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

} // namespace
} // namespace orvant
