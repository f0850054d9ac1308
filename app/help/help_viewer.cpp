/*
 * Shows the help document in a window of its own, with contents, index and search beside the page.
 * The constructor opens the user's collection, registers the document, builds the widgets and only
 * then looks up the first page. Contents, index, search, Home and showContext() all lead to
 * openUrl(), and each change of page comes back through followPage(), which updates the tree and
 * the title. If the document cannot be opened, m_ready stays false and a message takes the place
 * of the page.
 */
#include "app/help/help_viewer.h"

#include "app/help/context_ids.h"
#include "app/help/help_files.h"
#include "core/string_ids.h"
#include "core/string_table.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QHelpContentWidget>
#include <QHelpEngine>
#include <QHelpIndexWidget>
#include <QHelpLink>
#include <QHelpSearchEngine>
#include <QHelpSearchQueryWidget>
#include <QHelpSearchResultWidget>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QSplitter>
#include <QStyle>
#include <QTabWidget>
#include <QToolBar>
#include <QVBoxLayout>

namespace orvant::help {

namespace {

QString identifierOf(int contextId)
{
    // The document must name its topics in this form: 10200 becomes "context.10200".
    return QStringLiteral("context.%1").arg(contextId);
}

QString withoutMnemonic(QString text)
{
    return text.remove(QLatin1Char('&'));
}

} // namespace

HelpBrowser::HelpBrowser(QHelpEngine& engine, QWidget* parent)
    : QTextBrowser(parent), m_engine(engine)
{
    setObjectName(QStringLiteral("helpBrowser"));
    // Links to the web go to the desktop's browser instead of being loaded here.
    setOpenExternalLinks(true);
}

QVariant HelpBrowser::loadResource(int type, const QUrl& name)
{
    // Pages, pictures and styles inside the help document can be read only through the engine;
    // other addresses take the usual way.
    if (name.scheme() == QLatin1String("qthelp"))
        return m_engine.fileData(name);
    return QTextBrowser::loadResource(type, name);
}

HelpViewer::HelpViewer(const QString& documentFile, QWidget* parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("helpViewer"));
    // Closing destroys the viewer, so whoever keeps a pointer needs one that turns null, as
    // ContextHelp's QPointer does.
    setAttribute(Qt::WA_DeleteOnClose);
    const QString collection = UserCollectionFile(documentFile);
    // The collection file cannot be created in a folder that does not exist.
    QDir().mkpath(QFileInfo(collection).absolutePath());
    m_engine = new QHelpEngine(collection, this);
    m_engine->setReadOnly(false); // it registers the shipped document and keeps an index
    m_engine->setUsesFilterEngine(true);
    m_browser = new HelpBrowser(*m_engine, this);
    // Must come before topicUrl(), which returns nothing until m_ready is true.
    m_ready = openDocument(documentFile);
    buildWindow();
    if (m_ready) {
        m_firstPage = topicUrl(kMainWindowId);
        m_engine->searchEngine()->scheduleIndexDocumentation();
    } else {
        showMissingDocument(documentFile);
    }
}

HelpViewer::~HelpViewer() = default;

bool HelpViewer::openDocument(const QString& documentFile)
{
    // The order matters: the collection must be set up before a document can be registered in it,
    // and a missing file stops everything before that.
    return QFileInfo::exists(documentFile) && m_engine->setupData() &&
           RegisterDocument(*m_engine, documentFile);
}

void HelpViewer::buildWindow()
{
    setWindowTitle(ResText(text::kAppTitle) + QStringLiteral(" - ") +
                   withoutMnemonic(ResText(text::kHelpMenu)));
    auto* toolBar = new QToolBar(this);
    buildToolBar(toolBar);

    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(QStringLiteral("helpTabs"));
    m_tabs->addTab(buildContentsTab(), tr("Contents"));
    m_tabs->addTab(buildIndexTab(), tr("Index"));
    m_tabs->addTab(buildSearchTab(), tr("Search"));

    auto* splitter = new QSplitter(Qt::Horizontal, this);
    splitter->addWidget(m_tabs);
    splitter->addWidget(m_browser);
    // Only the page grows when the window is widened; the tabs keep their width.
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({260, 560});

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(toolBar);
    layout->addWidget(splitter);
    resize(860, 600);
    // The signal comes for links, Back and Forward as well, so no caller has to update the tree or
    // title itself.
    connect(m_browser, &QTextBrowser::sourceChanged, this, [this] { followPage(); });
}

void HelpViewer::buildToolBar(QToolBar* toolBar)
{
    toolBar->setObjectName(QStringLiteral("helpToolBar"));
    toolBar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    QAction* back = toolBar->addAction(style()->standardIcon(QStyle::SP_ArrowBack), tr("Back"),
                                       m_browser, &QTextBrowser::backward);
    back->setObjectName(QStringLiteral("helpBackAction"));
    back->setShortcut(QKeySequence::Back);
    // There is no history yet; from here on the browser's signal switches the button.
    back->setEnabled(false);
    connect(m_browser, &QTextBrowser::backwardAvailable, back, &QAction::setEnabled);
    QAction* forward = toolBar->addAction(style()->standardIcon(QStyle::SP_ArrowForward),
                                          tr("Forward"), m_browser, &QTextBrowser::forward);
    forward->setObjectName(QStringLiteral("helpForwardAction"));
    forward->setShortcut(QKeySequence::Forward);
    forward->setEnabled(false);
    connect(m_browser, &QTextBrowser::forwardAvailable, forward, &QAction::setEnabled);
    // m_firstPage is read at the click, not here, because the constructor fills it only after the
    // window is built.
    QAction* home = toolBar->addAction(style()->standardIcon(QStyle::SP_DirHomeIcon), tr("Home"),
                                       this, [this] { openUrl(m_firstPage); });
    home->setObjectName(QStringLiteral("helpHomeAction"));
}

QWidget* HelpViewer::buildContentsTab()
{
    QHelpContentWidget* contents = m_engine->contentWidget();
    contents->setObjectName(QStringLiteral("helpContents"));
    connect(contents, &QHelpContentWidget::linkActivated, this, &HelpViewer::openUrl);
    // The engine builds the contents in the background, so a page may be shown before its entry
    // exists. The page is therefore looked up again once the tree is complete.
    connect(m_engine->contentModel(), &QHelpContentModel::contentsCreated, this, [this, contents] {
        // Opens the top two levels.
        contents->expandToDepth(1);
        followPage();
    });
    return contents;
}

QWidget* HelpViewer::buildIndexTab()
{
    auto* page = new QWidget(this);
    m_indexFilter = new QLineEdit(page);
    m_indexFilter->setObjectName(QStringLiteral("helpIndexFilter"));
    m_indexFilter->setPlaceholderText(tr("Type a word to look for"));
    QHelpIndexWidget* index = m_engine->indexWidget();
    index->setObjectName(QStringLiteral("helpIndex"));
    connect(m_indexFilter, &QLineEdit::textChanged, index,
            [index](const QString& text) { index->filterIndices(text); });
    // Return in the filter opens the current entry, so the keyboard can stay in the line.
    connect(m_indexFilter, &QLineEdit::returnPressed, index,
            &QHelpIndexWidget::activateCurrentItem);
    connect(index, &QHelpIndexWidget::documentActivated, this,
            [this](const QHelpLink& link) { openUrl(link.url); });
    // When a keyword leads to several pages, the first is opened without asking.
    connect(index, &QHelpIndexWidget::documentsActivated, this,
            [this](const QList<QHelpLink>& links) {
                if (!links.isEmpty())
                    openUrl(links.first().url);
            });
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(m_indexFilter);
    layout->addWidget(index);
    return page;
}

QWidget* HelpViewer::buildSearchTab()
{
    auto* page = new QWidget(this);
    QHelpSearchEngine* search = m_engine->searchEngine();
    QHelpSearchQueryWidget* query = search->queryWidget();
    query->setObjectName(QStringLiteral("helpSearchQuery"));
    QHelpSearchResultWidget* results = search->resultWidget();
    results->setObjectName(QStringLiteral("helpSearchResults"));
    // The query widget only announces that a search is wanted; this connection starts it, and the
    // engine fills its own result widget.
    connect(query, &QHelpSearchQueryWidget::search, search,
            [search, query] { search->search(query->searchInput()); });
    connect(results, &QHelpSearchResultWidget::requestShowLink, this, &HelpViewer::openUrl);
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(query);
    layout->addWidget(results, 1);
    return page;
}

QUrl HelpViewer::topicUrl(int contextId) const
{
    // Without a registered document there is nothing to look up.
    if (!m_ready)
        return {};
    // If several pages carry the identifier, the first one is taken.
    const QList<QHelpLink> links = m_engine->documentsForIdentifier(identifierOf(contextId));
    return links.isEmpty() ? QUrl() : links.first().url;
}

bool HelpViewer::showContext(int contextId)
{
    const QUrl url = topicUrl(contextId);
    // An id without a topic shows the main window's topic, yet the result is still false. When the
    // document is missing both addresses are invalid, and openUrl() leaves the message standing.
    openUrl(url.isValid() ? url : m_firstPage);
    return url.isValid();
}

QUrl HelpViewer::currentUrl() const
{
    return m_browser->source();
}

void HelpViewer::openUrl(const QUrl& url)
{
    // An invalid address is ignored, and a page already shown is not loaded again.
    if (url.isValid() && url != m_browser->source())
        m_browser->setSource(url);
}

// Keeps the contents tree and the title on the page shown, however it was reached.
void HelpViewer::followPage()
{
    QHelpContentWidget* contents = m_engine->contentWidget();
    const QModelIndex item = contents->indexOf(m_browser->source());
    // The entry is not found while the tree is still being built or when the page is not in the
    // contents; the old selection then stays. Selecting an entry does not activate it, so this
    // does not start another page change.
    if (item.isValid())
        contents->setCurrentIndex(item);
    const QString title = m_browser->documentTitle();
    const QString base = ResText(text::kAppTitle) + QStringLiteral(" - ") +
                         withoutMnemonic(ResText(text::kHelpMenu));
    // A page without a title leaves just the base, with no colon after it.
    setWindowTitle(title.isEmpty() ? base : base + QStringLiteral(": ") + title);
}

void HelpViewer::showMissingDocument(const QString& documentFile)
{
    // The path and the engine's error are escaped because characters such as < or & would
    // otherwise be read as HTML.
    m_browser->setHtml(tr("<h2>The help is not available</h2>"
                          "<p>The help file <b>dremlo</b> was not found as <tt>%1</tt>, or it "
                          "could not be opened (%2).</p>"
                          "<p>Build the tool again, or install it with <tt>cmake --install</tt>, "
                          "which puts the help beside the program.</p>")
                           .arg(documentFile.toHtmlEscaped(), m_engine->error().toHtmlEscaped()));
}

} // namespace orvant::help
