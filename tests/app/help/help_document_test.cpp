/*
 * Checks the content of the built help document without any window. The fixture opens the
 * generated collection for each test and keeps the namespace of its one document, through which
 * the pages are listed; the tests then compare ids, contents, links and keywords with what the
 * program itself reports. The last test needs no engine: it checks which document file is chosen
 * for a language.
 */
#include "app/help/context_ids.h"
#include "app/help/help_files.h"
#include "core/app_options.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHelpContentWidget>
#include <QHelpEngine>
#include <QHelpLink>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <map>
#include <set>

namespace orvant {
namespace {

// The collection the build generated, read as the program reads it.
class HelpDocument : public ::testing::Test
{
protected:
    // A failed assertion here ends the set-up and keeps the test body from running, so the tests
    // can rely on a loaded engine and a set namespace.
    void SetUp() override
    {
        const QString collection =
            QDir(help::ShippedHelpDir()).filePath(QStringLiteral("dremlo.qhc"));
        ASSERT_TRUE(QFileInfo::exists(collection)) << collection.toStdString();
        m_engine = std::make_unique<QHelpEngine>(collection);
        m_engine->setUsesFilterEngine(true);
        ASSERT_TRUE(m_engine->setupData()) << m_engine->error().toStdString();
        // With exactly one document its namespace covers all the pages, and taking the first entry
        // below cannot fail.
        ASSERT_EQ(m_engine->registeredDocumentations().size(), 1);
        m_namespace = m_engine->registeredDocumentations().constFirst();
    }

    // The empty filter name leaves the list unfiltered, while the extension keeps style sheets and
    // images out of it.
    QList<QUrl> pages() const
    {
        return m_engine->files(m_namespace, QString(), QStringLiteral("html"));
    }

    std::unique_ptr<QHelpEngine> m_engine;
    QString m_namespace;
};

TEST_F(HelpDocument, EveryContextIdHasATopicOfItsOwn)
{
    // Remembers which id claimed a page first. When emplace() finds the page already taken it
    // returns the earlier entry, so the message can name both ids.
    std::map<QString, int> idOfPage;
    for (int id : help::AllContextIds()) {
        // The identifier is built from the number, for example "context.10001".
        const QList<QHelpLink> links =
            m_engine->documentsForIdentifier(QStringLiteral("context.%1").arg(id));
        ASSERT_EQ(links.size(), 1) << "context id " << id;
        const QUrl url = links.first().url;
        EXPECT_FALSE(m_engine->fileData(url).isEmpty())
            << id << ' ' << url.toString().toStdString();
        // The file name has no anchor, so two ids that lead to different places on one page count
        // as sharing it.
        const auto [it, fresh] = idOfPage.emplace(url.fileName(), id);
        EXPECT_TRUE(fresh) << "ids " << it->second << " and " << id << " share "
                           << url.fileName().toStdString();
    }
}

TEST_F(HelpDocument, EveryPageIsReachableFromTheContents)
{
    QHelpContentModel* contents = m_engine->contentModel();
    QSignalSpy created(contents, &QHelpContentModel::contentsCreated);
    contents->createContents(QString());
    // The contents are built in the background. If they were ready before the wait began the
    // signal does not come again, and the second condition accepts that case.
    ASSERT_TRUE(created.wait(10000) || !contents->isCreatingContents());

    std::set<QString> listed;
    std::function<void(QHelpContentItem*)> walk = [&](QHelpContentItem* item) {
        if (!item)
            return;
        // An entry that is just a heading has no page of its own, but its children are still
        // visited.
        if (item->url().isValid())
            listed.insert(item->url().fileName());
        for (int i = 0; i < item->childCount(); ++i)
            walk(item->child(i));
    };
    for (int row = 0; row < contents->rowCount(); ++row)
        walk(contents->contentItemAt(contents->index(row, 0)));

    const QList<QUrl> all = pages();
    ASSERT_FALSE(all.isEmpty());
    for (const QUrl& page : all)
        EXPECT_TRUE(listed.count(page.fileName()))
            << page.fileName().toStdString() << " is not in the contents";
}

TEST_F(HelpDocument, LinksBetweenPagesLeadToPagesOfTheDocument)
{
    std::set<QString> names;
    for (const QUrl& page : pages())
        names.insert(page.fileName());
    // The match ends at a quote, a hash or a colon. "page.html#part" is checked as "page.html",
    // and "#part" alone does not match. A link with a scheme is cut to the scheme's name, which is
    // no page, so links that leave the document fail.
    const QRegularExpression href(QStringLiteral("href=\"([^\"#:]+)"));
    for (const QUrl& page : pages()) {
        const QString text = QString::fromUtf8(m_engine->fileData(page));
        EXPECT_TRUE(text.contains(QLatin1String("<title>"))) << page.fileName().toStdString();
        for (const auto& match : href.globalMatch(text)) {
            const QString target = match.captured(1);
            // Style sheets are linked in the same way but are not in the list of pages.
            if (target.endsWith(QLatin1String(".css")))
                continue;
            EXPECT_TRUE(names.count(target))
                << page.fileName().toStdString() << " links to " << target.toStdString();
        }
    }
}

// Read from the program's own usage text, so that an option added without help fails
// here: each has an index entry leading to a page that explains it.
TEST_F(HelpDocument, EveryCommandLineOptionHasItsTopic)
{
    // Takes the first option of an indented line: "  --name FILE" gives "--name". The multiline
    // option lets ^ match at each line and not just at the start of the text.
    const QRegularExpression option(QStringLiteral("^\\s+(--?[a-z][a-z-]*)"),
                                    QRegularExpression::MultilineOption);
    QStringList options;
    for (const auto& match : option.globalMatch(AppUsage()))
        options << match.captured(1);
    // "--" has no letter after its dashes, so the pattern cannot find it and it is added by hand.
    options << QStringLiteral("-h") << QStringLiteral("--");
    ASSERT_GE(options.size(), 6) << AppUsage().toStdString();
    for (const QString& name : options) {
        const QList<QHelpLink> links = m_engine->documentsForKeyword(name);
        ASSERT_FALSE(links.isEmpty()) << name.toStdString() << " is not in the index";
        const QString page = QString::fromUtf8(m_engine->fileData(links.first().url));
        EXPECT_TRUE(page.contains(QStringLiteral("<tt>") + name))
            << name.toStdString() << " is not explained on "
            << links.first().url.fileName().toStdString();
    }
}

// Read from `orvant-dde --help`, so that a verb added without help fails here: each has an
// index entry "orvant-dde VERB" leading to a page that shows its command line.
TEST_F(HelpDocument, EveryVerbOfOrvantDdeHasItsTopic)
{
    QProcess program;
    program.start(
        QDir(qEnvironmentVariable("ORVANT_BIN_DIR")).filePath(QStringLiteral("orvant-dde")),
        {QStringLiteral("--help")});
    // This is also false when the program could not be started, in which case the error text says
    // why.
    ASSERT_TRUE(program.waitForFinished(10000)) << program.errorString().toStdString();
    const QString usage = QString::fromUtf8(program.readAllStandardOutput());
    // A verb's line begins with exactly two spaces: "  orvant-dde read ITEM" would give "read".
    const QRegularExpression verb(QStringLiteral("^  orvant-dde ([a-z-]+)"),
                                  QRegularExpression::MultilineOption);
    QStringList verbs;
    for (const auto& match : verb.globalMatch(usage))
        verbs << match.captured(1);
    ASSERT_GE(verbs.size(), 11) << usage.toStdString();
    for (const QString& name : verbs) {
        const QString keyword = QStringLiteral("orvant-dde ") + name;
        const QList<QHelpLink> links = m_engine->documentsForKeyword(keyword);
        ASSERT_FALSE(links.isEmpty()) << keyword.toStdString() << " is not in the index";
        const QString page = QString::fromUtf8(m_engine->fileData(links.first().url));
        // The command must be followed by a space or by the end of the block, so that a longer
        // verb which merely begins with this one does not count.
        EXPECT_TRUE(page.contains(QStringLiteral("<pre>") + keyword + QLatin1Char(' ')) ||
                    page.contains(QStringLiteral("<pre>") + keyword + QStringLiteral("</pre>")))
            << keyword.toStdString() << ": no command line on "
            << links.first().url.fileName().toStdString();
    }
}

TEST_F(HelpDocument, FileMenuPageListsEveryCommandAndGraphPageTheRealLimits)
{
    // A page that does not exist gives an empty text, which makes the checks for required words
    // fail.
    const auto page = [&](const char* name) {
        for (const QUrl& url : pages())
            if (url.fileName() == QLatin1String(name))
                return QString::fromUtf8(m_engine->fileData(url));
        return QString();
    };
    const QString file = page("file_menu.html");
    for (const char* target : {"file_export_data.html", "file_save_picture.html", "file_exit.html"})
        EXPECT_TRUE(file.contains(QLatin1String(target))) << target;
    const QString graph = page("graph_options_dialog.html");
    EXPECT_TRUE(graph.contains(QStringLiteral("10 to 400")));
    EXPECT_FALSE(graph.contains(QStringLiteral("20 to"))) << "the chart takes 10 points";
}

TEST(HelpFiles, TranslatedDocumentIsTakenWhenShippedForTheLanguage)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Empty files are enough, because the choice is tested by file name and not by content.
    for (const char* name : {"dremlo.qch", "dremlo_de.qch"}) {
        QFile file(dir.filePath(QLatin1String(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    // A language without a document of its own, and an empty language, both fall back to the plain
    // file name.
    const struct
    {
        const char* language;
        const char* document;
    } cases[] = {
        {"de", "dremlo_de.qch"}, {"fr", "dremlo.qch"}, {"en", "dremlo.qch"}, {"", "dremlo.qch"}};
    for (const auto& c : cases) {
        const QString document = help::HelpDocumentFile(dir.path(), QLatin1String(c.language));
        EXPECT_EQ(QFileInfo(document).fileName(), QLatin1String(c.document)) << c.language;
        EXPECT_EQ(QFileInfo(document).absolutePath(), QFileInfo(dir.path()).absoluteFilePath());
    }
    EXPECT_NE(help::UserCollectionFile(dir.filePath(QStringLiteral("dremlo_de.qch"))),
              help::UserCollectionFile(dir.filePath(QStringLiteral("dremlo.qch"))))
        << "each language reads through a collection of its own";
}

} // namespace
} // namespace orvant
