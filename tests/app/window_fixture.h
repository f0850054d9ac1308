#pragma once

#include "app/main_window.h"
#include "core/settings_store.h"
#include "dde/objects/link_hub.h"
#include "tests/app/serve_process.h"
#include "tests/support/recording_reporter.h"

#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

namespace orvant::test {

// The real main window with its settings in a temporary folder and, when a test asks for
// one, a `serve` process of its own on the private bus.
class WindowFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_settings = std::make_unique<SettingsStore>(settingsFile());
    }

    // The window goes first: closing it still talks to the server.
    void TearDown() override
    {
        m_window.reset();
        m_server.reset();
    }

    QString settingsFile() const { return m_dir.filePath(QStringLiteral("GraphicTool.ini")); }

    // Ticks come from the test alone: the timer's first tick is a minute away. Before open().
    void tickOnlyByHand(int points = 0)
    {
        QSettings ini(settingsFile(), QSettings::IniFormat);
        ini.setValue(QStringLiteral("Graph/Interval"), QStringLiteral(" 60000"));
        if (points > 0)
            ini.setValue(QStringLiteral("Graph/Points"), QStringLiteral(" %1").arg(points));
        ini.sync();
    }

    // A server on topic PID1 with `items`, named for this test alone.
    ServeProcess& serve(const char* prefix, const QStringList& items)
    {
        m_serverName = uniqueServerName(prefix);
        m_server = std::make_unique<ServeProcess>(m_serverName, QStringLiteral("PID1"), items);
        EXPECT_TRUE(m_server->start());
        return *m_server;
    }

    // Start-up of a new window; it shows itself once start-up is done.
    MainWindow& open(const QString& commandLine, MessageReporter* reporter = nullptr)
    {
        m_window = std::make_unique<MainWindow>(m_hub, *m_settings,
                                                reporter ? *reporter : m_reporter);
        m_window->start(commandLine);
        return *m_window;
    }

    void tick(int n = 1)
    {
        for (int i = 0; i < n; ++i)
            m_window->acquisition().onSampleTick();
    }

    MainWindowUi& ui() { return m_window->ui(); }

    QTemporaryDir m_dir;
    dde::LinkHub m_hub;
    std::unique_ptr<SettingsStore> m_settings;
    RecordingReporter m_reporter;
    std::unique_ptr<ServeProcess> m_server;
    QString m_serverName;
    std::unique_ptr<MainWindow> m_window;
};

} // namespace orvant::test
