#pragma once

#include <QTextBrowser>
#include <QUrl>
#include <QWidget>

class QHelpEngine;
class QLineEdit;
class QTabWidget;
class QToolBar;

namespace orvant::help {

// Shows the pages of a help collection; its links and pictures are read from the engine.
class HelpBrowser : public QTextBrowser
{
    Q_OBJECT
public:
    HelpBrowser(QHelpEngine& engine, QWidget* parent);

    QVariant loadResource(int type, const QUrl& name) override;

private:
    QHelpEngine& m_engine;
};

// The help window: contents, index and full-text search beside the page, with back and
// forward. Opens at the topic of a context id.
class HelpViewer : public QWidget
{
    Q_OBJECT
public:
    // documentFile: the shipped help document (.qch); it is read through the user's own
    // collection (UserCollectionFile).
    explicit HelpViewer(const QString& documentFile, QWidget* parent = nullptr);
    ~HelpViewer() override;

    // Shows the topic of a context id; false (and the first page) when the help has none.
    bool showContext(int contextId);
    // The topic's page of a context id; empty when the help has none.
    QUrl topicUrl(int contextId) const;

    bool hasDocument() const { return m_ready; }
    QUrl currentUrl() const;
    QHelpEngine& engine() { return *m_engine; }
    HelpBrowser& browser() { return *m_browser; }

private:
    bool openDocument(const QString& documentFile);
    void buildWindow();
    QWidget* buildContentsTab();
    QWidget* buildIndexTab();
    QWidget* buildSearchTab();
    void buildToolBar(QToolBar* toolBar);
    void openUrl(const QUrl& url);
    void showMissingDocument(const QString& documentFile);
    void followPage();

    QHelpEngine* m_engine = nullptr;
    HelpBrowser* m_browser = nullptr;
    QTabWidget* m_tabs = nullptr;
    QLineEdit* m_indexFilter = nullptr;
    QUrl m_firstPage;
    bool m_ready = false;
};

} // namespace orvant::help
