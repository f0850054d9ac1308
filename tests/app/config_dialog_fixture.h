#pragma once

#include "app/main_window.h"
#include "controls/chart/lumo_chart.h"
#include "core/string_table.h"
#include "dde/objects/link_hub.h"
#include "tests/app/serve_process.h"
#include "tests/app/window_fixture.h"
#include "tests/support/recording_reporter.h"

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

// Readable texts in failure messages.
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace orvant::test {

// Notes the first widget that receives a press of `key` while it lives.
class KeySpy : public QObject
{
public:
    explicit KeySpy(int key) : m_key(key) { qApp->installEventFilter(this); }
    ~KeySpy() override { qApp->removeEventFilter(this); }

    QPointer<QWidget> receiver;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress && !receiver &&
            static_cast<QKeyEvent*>(event)->key() == m_key)
            receiver = qobject_cast<QWidget*>(watched);
        return false;
    }

private:
    int m_key;
};

// The real main window against a real server with items A, B and C, English texts, and
// a way to drive the modal dialogs its commands open.
class ConfigDialogTest : public WindowFixture
{
protected:
    void SetUp() override
    {
        LoadStringTable(QStringLiteral("en"));
        WindowFixture::SetUp();
    }

    void TearDown() override
    {
        // A dialog a failed test left open would block the next test's command.
        while (QWidget* modal = QApplication::activeModalWidget())
            modal->close();
        WindowFixture::TearDown();
    }

    // Starts the server and the window on `items` (the command line's item words).
    MainWindow& open(const QString& items)
    {
        serve("CFG", {QStringLiteral("A=10"), QStringLiteral("B=20"), QStringLiteral("C=30")});
        MainWindow& window = WindowFixture::open(m_serverName + QStringLiteral(" PID1 ") + items);
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
        return window;
    }

    // Runs `driver` on the next modal dialog once its loop runs, then closes whatever the
    // driver left open, so that a failing check never leaves the test waiting.
    static void whenModal(std::function<void(QDialog*)> driver)
    {
        QTimer::singleShot(0, [driver = std::move(driver)] {
            QPointer<QDialog> dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            ASSERT_TRUE(dialog) << "no modal dialog opened";
            // The offscreen platform leaves activation to the caller.
            QApplication::setActiveWindow(dialog);
            EXPECT_EQ(QApplication::activeWindow(), dialog.data());
            driver(dialog);
            if (dialog && dialog->isVisible())
                dialog->reject();
        });
    }

    // Triggers a menu command and drives the dialog it opens; true when one opened.
    bool runCommand(QAction* action, const std::function<void(QDialog*)>& driver)
    {
        bool opened = false;
        whenModal([&](QDialog* d) {
            opened = true;
            driver(d);
        });
        action->trigger();
        QCoreApplication::processEvents(); // a timer no dialog took must not outlive the test
        return opened;
    }

    template <typename W> static W* child(QDialog* d, const QString& name)
    {
        W* w = d->findChild<W*>(name);
        EXPECT_TRUE(w) << name.toStdString();
        return w;
    }

    static QLineEdit* edit(QDialog* d, const char* name, int i = 0)
    {
        return child<QLineEdit>(d, i ? QStringLiteral("%1%2").arg(QLatin1String(name)).arg(i)
                                     : QLatin1String(name));
    }

    // Types into a box as the user does: a click into it unless it has the focus already,
    // then the keys. What they replace is up to the box: it selects its whole text when
    // it gets the focus.
    static void typeInto(QLineEdit* box, const QString& text)
    {
        if (!box->hasFocus()) {
            // A click into a window that is not active activates it first; the offscreen
            // platform leaves that to the caller.
            if (!box->isActiveWindow())
                QApplication::setActiveWindow(box->window());
            QTest::mouseClick(box, Qt::LeftButton);
        }
        QTest::keyClicks(box, text);
    }

    // `raisedBy`, when given, is the dialog whose message it must be, so that its box is
    // centred on the dialog.
    void expectOneWarning(const QString& text, const QObject* raisedBy = nullptr)
    {
        ASSERT_EQ(m_reporter.messages.size(), 1U) << text.toStdString();
        EXPECT_TRUE(m_reporter.messages[0].warning);
        if (raisedBy) {
            EXPECT_EQ(m_reporter.messages[0].window, raisedBy) << text.toStdString();
        }
        EXPECT_EQ(m_reporter.messages[0].title, QStringLiteral("Graphic Tool - Error message"));
        EXPECT_EQ(m_reporter.messages[0].text, text);
        m_reporter.messages.clear();
    }

    VariableSlot& slot(int i) { return m_window->state().slot(i); }
    LumoChart& chart() { return *m_window->ui().chart; }
};

} // namespace orvant::test
