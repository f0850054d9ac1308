/*
 * Feeds word lines to ParseCommandLine and argument lists to ParseAppOptions, then checks the main
 * window layout at its design size. ParseAppOptions takes the leading options off and joins the
 * remaining arguments into ddeCommandLine, a line of the same form that ParseCommandLine splits at
 * blanks into server, topic and items. The helper parse() runs that second step on a fresh
 * AppState and copies out what the tests compare, while a RecordingReporter collects the messages.
 * A result of ParseAppOptions that tests false means the arguments were accepted.
 */
#include "core/app_options.h"
#include "core/command_line.h"
#include "core/main_layout.h"
#include "core/string_table.h"
#include "tests/support/recording_reporter.h"

#include <gtest/gtest.h>

namespace orvant {
namespace {

// Items and enabled run in parallel: index i in both belongs to the same variable slot, in slot
// order.
struct ParsedLine
{
    QString server, topic;
    QStringList items;
    std::vector<int> enabled;
};

ParsedLine parse(const QString& line, test::RecordingReporter& reporter)
{
    // A new state for each call keeps one case's words from showing up in the next.
    AppState s;
    ParseCommandLine(line, s, reporter);
    ParsedLine p{s.serverName, s.topicName, {}, {}};
    for (const VariableSlot& v : s.vars) {
        p.items << v.itemName;
        // The cast lets the expected values be written as plain 0 and 1.
        p.enabled.push_back(static_cast<int>(v.enabled));
    }
    return p;
}

TEST(CommandLine, WordsFillServerTopicAndItems)
{
    struct Case
    {
        const char* line;
        const char* server;
        const char* topic;
        QStringList items;
        std::vector<int> enabled;
    };
    // Each row names all six slots, so a slot that should stay empty and off is checked too. The
    // last row has eight item words for six slots: 1 to 6 are kept, 7 and 8 are dropped.
    const Case cases[] = {
        {"", "", "", {"", "", "", "", "", ""}, {0, 0, 0, 0, 0, 0}},
        {"QDSV", "QDSV", "", {"", "", "", "", "", ""}, {0, 0, 0, 0, 0, 0}},
        {"QDSV PID1", "QDSV", "PID1", {"", "", "", "", "", ""}, {0, 0, 0, 0, 0, 0}},
        {"QDSV PID1 A B", "QDSV", "PID1", {"A", "B", "", "", "", ""}, {1, 1, 0, 0, 0, 0}},
        // Two blanks in a row make an empty word: item 2 is empty but enabled here;
        // the links later switch empty items off.
        {"QDSV PID1 A  C", "QDSV", "PID1", {"A", "", "C", "", "", ""}, {1, 1, 1, 0, 0, 0}},
        {"S T 1 2 3 4 5 6 7 8", "S", "T", {"1", "2", "3", "4", "5", "6"}, {1, 1, 1, 1, 1, 1}},
    };
    for (const Case& c : cases) {
        test::RecordingReporter reporter;
        const ParsedLine p = parse(QString::fromUtf8(c.line), reporter);
        EXPECT_EQ(p.server, QString::fromUtf8(c.server)) << c.line;
        EXPECT_EQ(p.topic, QString::fromUtf8(c.topic)) << c.line;
        EXPECT_EQ(p.items, c.items) << c.line;
        EXPECT_EQ(p.enabled, c.enabled) << c.line;
        // Holds for the line with too many words as well: the surplus is dropped without a
        // message.
        EXPECT_TRUE(reporter.messages.empty());
    }
}

TEST(CommandLine, LongServerNameIsRefusedWithMessage)
{
    // The two names sit on either side of the limit: 31 characters are accepted, 32 are refused.
    const QString name31(31, QLatin1Char('s'));
    const QString name32(32, QLatin1Char('s'));
    test::RecordingReporter ok;
    EXPECT_EQ(parse(name31 + QStringLiteral(" T A"), ok).server, name31);
    EXPECT_TRUE(ok.messages.empty());

    test::RecordingReporter refused;
    const ParsedLine p = parse(name32 + QStringLiteral(" T A"), refused);
    // A refused server name is left empty, but parsing goes on, so the topic behind it is still
    // filled.
    EXPECT_EQ(p.server, QString());
    EXPECT_EQ(p.topic, QStringLiteral("T"));
    // This must stop the test when it fails, because the next lines read messages[0].
    ASSERT_EQ(refused.messages.size(), 1U);
    EXPECT_FALSE(refused.messages[0].warning);
    // The refused name itself is the title, so the user sees which word was meant.
    EXPECT_EQ(refused.messages[0].title, name32);
    EXPECT_EQ(refused.messages[0].text, ResText(168));
}

TEST(CommandLine, ArgumentsJoinWithSingleBlanks)
{
    AppOptions o;
    // The empty argument between PID1 and PID1.SP still takes part in the join and leaves two
    // blanks in a row. ParseCommandLine reads those as an empty word, so item 1 is empty and
    // PID1.SP becomes item 2 instead of moving up.
    ASSERT_FALSE(ParseAppOptions({QStringLiteral("--snapshot"), QStringLiteral("/tmp/x.png"),
                                  QStringLiteral("--after"), QStringLiteral("2.5"),
                                  QStringLiteral("QDSV"), QStringLiteral("PID1"), QString(),
                                  QStringLiteral("PID1.SP")},
                                 o));
    EXPECT_EQ(o.snapshotFile, QStringLiteral("/tmp/x.png"));
    EXPECT_DOUBLE_EQ(o.snapshotAfterSeconds, 2.5);
    EXPECT_EQ(o.ddeCommandLine, QStringLiteral("QDSV PID1  PID1.SP"));

    AppOptions bad;
    // An option that lacks its value is refused just like an unknown one.
    EXPECT_TRUE(ParseAppOptions({QStringLiteral("--after")}, bad));
    EXPECT_TRUE(ParseAppOptions({QStringLiteral("--bogus")}, bad));
    AppOptions dashed;
    // A bare "--" ends the options and is not passed on, so a server name may itself begin with
    // dashes.
    ASSERT_FALSE(ParseAppOptions({QStringLiteral("--"), QStringLiteral("--odd"), QStringLiteral("T")}, dashed));
    EXPECT_EQ(dashed.ddeCommandLine, QStringLiteral("--odd T"));
}

TEST(CommandLine, ArchiveOptionsComeBeforeTheDdeWords)
{
    struct Case
    {
        QStringList args;
        QString archiveFile;
        bool noArchive;
        QString ddeLine;
    };
    // The same path serves as argument and as expected value, which shows that it is stored
    // unchanged.
    const QString file = QStringLiteral("/tmp/a.sqlite");
    const Case cases[] = {
        {{QStringLiteral("QDSV")}, QString(), false, QStringLiteral("QDSV")},
        {{QStringLiteral("--archive"), file, QStringLiteral("QDSV")},
         file,
         false,
         QStringLiteral("QDSV")},
        {{QStringLiteral("--no-archive"), QStringLiteral("QDSV")},
         QString(),
         true,
         QStringLiteral("QDSV")},
        // After the DDE words an option is an item name.
        {{QStringLiteral("QDSV"), QStringLiteral("--no-archive")},
         QString(),
         false,
         QStringLiteral("QDSV --no-archive")},
    };
    for (const Case& c : cases) {
        AppOptions o;
        ASSERT_FALSE(ParseAppOptions(c.args, o)) << c.args.join(u' ').toStdString();
        EXPECT_EQ(o.archiveFile, c.archiveFile);
        EXPECT_EQ(o.noArchive, c.noArchive);
        EXPECT_EQ(o.ddeCommandLine, c.ddeLine);
    }
    // A missing value and an empty one are both errors; an empty path does not count as "no
    // archive given".
    AppOptions missing;
    EXPECT_TRUE(ParseAppOptions({QStringLiteral("--archive")}, missing));
    EXPECT_TRUE(ParseAppOptions({QStringLiteral("--archive"), QString()}, missing));
}

TEST(CommandLine, HistorianOptionsComeBeforeTheDdeWords)
{
    const QString uri = QStringLiteral("postgresql://historian.plant/orvant?sslmode=verify-full");
    AppOptions named;
    // The address is kept as typed, including its query part, and does not leak into the DDE line.
    ASSERT_FALSE(ParseAppOptions({QStringLiteral("--historian"), uri, QStringLiteral("QDSV")}, named));
    EXPECT_EQ(named.historian, uri);
    EXPECT_FALSE(named.noHistorian);
    EXPECT_EQ(named.ddeCommandLine, QStringLiteral("QDSV"));
    AppOptions off;
    ASSERT_FALSE(ParseAppOptions({QStringLiteral("--no-historian"), QStringLiteral("QDSV")}, off));
    // Switching the historian off sets only the flag; the address stays empty.
    EXPECT_TRUE(off.noHistorian);
    EXPECT_TRUE(off.historian.isEmpty());
    AppOptions item;
    ASSERT_FALSE(ParseAppOptions({QStringLiteral("QDSV"), QStringLiteral("--no-historian")}, item));
    EXPECT_FALSE(item.noHistorian);
    AppOptions missing;
    EXPECT_TRUE(ParseAppOptions({QStringLiteral("--historian")}, missing));
    EXPECT_TRUE(ParseAppOptions({QStringLiteral("--historian"), QString()}, missing));
}

TEST(MainLayoutRule, DesignSizeGivesDesignFigures)
{
    const MainLayout l = ComputeMainLayout(design::kClientWidth, design::kClientHeight);
    EXPECT_EQ(l.chartWidth, 8235);
    EXPECT_EQ(l.chartHeight, 5378);
    EXPECT_EQ(l.frameWidth, 1505);
    // The lefts step by 1625, which is the frame width 1505 plus a gap of 120: 120, 1745, 3370 and
    // so on up to 8245.
    EXPECT_EQ(l.frameLefts, (std::array<int, 6>{120, 1745, 3370, 4995, 6620, 8245}));
    EXPECT_EQ(l.valueLabelWidth, 1265);
    EXPECT_EQ(l.checkBoxLeft, 1130);
    EXPECT_EQ(l.sampleLineEnd, 1265);
    // The strip ends 120 before the right edge.
    EXPECT_EQ(l.frameLefts[5] + l.frameWidth, design::kClientWidth - 120);
    // The chart snaps 5378 to 5400; the Exit frame then ends at the chart's lower edge.
    EXPECT_EQ(ExitPanelTop(5400), 5759);
}

} // namespace
} // namespace orvant
