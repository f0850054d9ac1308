#pragma once

#include "app/main_window.h"
#include "core/string_table.h"
#include "dde/objects/link_hub.h"
#include "dde/widgets/linked_label.h"
#include "tests/app/serve_process.h"
#include "tests/support/recording_reporter.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>
#include <utility>

namespace orvant::test {

// Records messages; a message box runs the event loop, so `whileOpen` runs once while the
// next warning is "open", as the notifications that the box lets through would.
class OpenBoxReporter : public RecordingReporter
{
public:
    std::function<void()> whileOpen;
    void warning(const QString& title, const QString& text) override
    {
        RecordingReporter::warning(title, text);
        if (auto during = std::exchange(whileOpen, nullptr))
            during();
    }
};

// A real main window, started against real server processes on the test bus, whose
// reporter records every message the dialogs raise.
class LinkDialogTest : public ::testing::Test
{
protected:
    static constexpr int kWait = 10000;

    void SetUp() override
    {
        LoadStringTable(QStringLiteral("en"));
        ASSERT_TRUE(m_dir.isValid());
        m_settings = std::make_unique<SettingsStore>(m_dir.filePath(QStringLiteral("t.ini")));
    }

    void TearDown() override
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w != m_window.get() && w->isVisible())
                w->close();
        m_window.reset();
    }

    MainWindow& open(const QString& items)
    {
        m_window = std::make_unique<MainWindow>(m_hub, *m_settings, m_reporter);
        m_window->show();
        m_window->start(items.isNull() ? QString() : line(items));
        return *m_window;
    }

    // `orvant-dde serve` with items A, B and C and a handshake item, for this test alone.
    // Lines written to it set items; the pokes it receives come back as "ITEM\tVALUE".
    ChildProcess& serve(QStringList items = {QStringLiteral("A=10"), QStringLiteral("B=20"),
                                             QStringLiteral("C=30"), QStringLiteral("Handshake=")})
    {
        m_serverName = uniqueServerName("D");
        m_server = std::make_unique<ChildProcess>();
        EXPECT_TRUE(m_server->start(
            QStringLiteral("orvant-dde"),
            QStringList{QStringLiteral("serve"), m_serverName, QStringLiteral("PID1")} + items));
        EXPECT_TRUE(waitForServer(m_serverName));
        return *m_server;
    }

    // The test server: Value and Other writable, Locked read-only, Busy always busy.
    ChildProcess& serveTestServer()
    {
        m_serverName = uniqueServerName("W");
        m_server = std::make_unique<ChildProcess>();
        EXPECT_TRUE(startTestServer(*m_server, m_serverName, QStringLiteral("PID1")));
        return *m_server;
    }

    bool waitForServer(const QString& name)
    {
        return QTest::qWaitFor([&] { return m_hub.isServerRunning(name); }, kWaitMs);
    }

    void setItem(const QString& item, const QString& value)
    {
        m_server->write(item + QLatin1Char(' ') + value);
    }

    QString line(const QString& items) const
    {
        return m_serverName + QStringLiteral(" PID1 ") + items;
    }
    QString linkTopic() const { return m_serverName + QStringLiteral("|PID1"); }

    template <typename W> static W* find(QWidget* parent, const QString& name)
    {
        W* w = parent->findChild<W*>(name);
        EXPECT_NE(w, nullptr) << name.toStdString();
        return w;
    }
    template <typename W> static W* find(QWidget* parent, const char* name, int i)
    {
        return find<W>(parent, QStringLiteral("%1%2").arg(QLatin1String(name)).arg(i));
    }

    static void click(QWidget* parent, const char* button)
    {
        QTest::mouseClick(find<QPushButton>(parent, QLatin1String(button)), Qt::LeftButton);
    }

    // Types into a field as the user does: a click into it unless it has the focus
    // already, then the keys. What they replace is up to the field: it selects its whole
    // text when it gets the focus.
    static void typeInto(QLineEdit* edit, const QString& text)
    {
        if (!edit->hasFocus()) {
            // A click into a window that is not active activates it first; the offscreen
            // platform leaves that to the caller.
            if (!edit->isActiveWindow())
                QApplication::setActiveWindow(edit->window());
            QTest::mouseClick(edit, Qt::LeftButton);
        }
        if (text.isEmpty())
            QTest::keyClick(edit, Qt::Key_Backspace);
        else
            QTest::keyClicks(edit, text);
    }

    // Moves the focus on as Tab does, so the field that had it sees it leave.
    static void leave(QWidget* field)
    {
        field->window()->activateWindow();
        QTest::keyClick(field, Qt::Key_Tab);
    }

    std::vector<RecordingReporter::Message>& messages() { return m_reporter.messages; }

    QTemporaryDir m_dir;
    dde::LinkHub m_hub;
    std::unique_ptr<SettingsStore> m_settings;
    OpenBoxReporter m_reporter;
    std::unique_ptr<ChildProcess> m_server;
    QString m_serverName;
    std::unique_ptr<MainWindow> m_window;
};

} // namespace orvant::test
