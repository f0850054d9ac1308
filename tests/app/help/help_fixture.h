#pragma once

#include "app/help/context_help.h"
#include "app/help/help_viewer.h"
#include "app/main_window.h"
#include "dde/objects/link_hub.h"
#include "tests/support/recording_reporter.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

namespace orvant::test {

// The real main window without a connection, its settings and the help's own collection
// in a temporary folder, so tests never share a help index with the user or each other.
class HelpFixture : public ::testing::Test
{
protected:
    static constexpr int kWait = 10000;

    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_oldCache = qgetenv("XDG_CACHE_HOME");
        qputenv("XDG_CACHE_HOME", m_dir.filePath(QStringLiteral("cache")).toLocal8Bit());
        m_settings =
            std::make_unique<SettingsStore>(m_dir.filePath(QStringLiteral("GraphicTool.ini")));
    }

    void TearDown() override
    {
        while (QWidget* modal = QApplication::activeModalWidget())
            modal->close();
        m_window.reset();
        qputenv("XDG_CACHE_HOME", m_oldCache);
    }

    MainWindow& open(const QString& commandLine = {})
    {
        m_window = std::make_unique<MainWindow>(m_hub, *m_settings, m_reporter);
        m_window->show();
        m_window->start(commandLine);
        m_window->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(m_window.get()));
        return *m_window;
    }

    help::ContextHelp& contextHelp() { return *m_window->findChild<help::ContextHelp*>(); }
    help::HelpViewer* viewer() { return contextHelp().viewer(); }

    // Waits until the viewer shows the page; false when it never does.
    bool viewerShows(const QString& page)
    {
        return QTest::qWaitFor(
            [&] { return viewer() && viewer()->currentUrl().fileName() == page; }, kWait);
    }

    QTemporaryDir m_dir;
    QByteArray m_oldCache;
    dde::LinkHub m_hub;
    std::unique_ptr<SettingsStore> m_settings;
    RecordingReporter m_reporter;
    std::unique_ptr<MainWindow> m_window;
};

} // namespace orvant::test
