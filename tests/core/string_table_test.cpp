/*
 * Checks the string table that gives the program its texts by number, in English and in German.
 * The loaded language is state shared by the whole process, so the fixture loads English before
 * and after each test and puts back the environment variables that choose a language. ResText
 * answers in the loaded language, while BuiltInText keeps giving the English text to compare with.
 * The last test needs no fixture, since it passes a translation text straight to the parser and
 * looks at the returned hash.
 */
#include "core/number_helpers.h"
#include "core/string_table.h"

#include <QByteArray>
#include <array>
#include <gtest/gtest.h>
#include <set>

namespace orvant {
namespace {

// Every id the program uses; ResText of any other id is empty.
const std::set<int> kListedIds = {
    101, 104, 105, 106, 107, 108, 109, 110, 111, 112, 113, 114, 115, 117, 118, 119, 120,
    121, 122, 123, 124, 125, 126, 127, 128, 131, 134, 136, 138, 139, 140, 141, 142, 146,
    147, 148, 149, 150, 151, 152, 153, 154, 155, 156, 157, 158, 159, 160, 161, 162, 163,
    164, 165, 166, 167, 168, 169, 170, 171, 173, 174, 175, 177, 178, 179, 210, 211, 212,
    213, 214, 215, 216, 217, 218, 219, 226, 227, 228, 230, 231, 232, 233, 234, 235, 236,
    237, 238, 239, 240, 241, 242, 243, 244, 245, 246, 247, 248, 249, 250, 251, 252,
    260, 261, 262, 263, 264, 265, 266, 267, 268, 269, 275, 276, 280,
    288, 289, 290, 291, 292, 293, 294, 295, 296, 297, 298, 299, 300, 301, 302, 303, 304,
    305, 306, 307, 308, 309, 310, 311, 312, 320, 321, 322, 323, 324, 338, 339};

// Environment variables a test changes, put back afterwards.
class StringTable : public ::testing::Test
{
protected:
    // The names a test may set or clear. The index of a name here is also its index in m_wasSet
    // and m_saved.
    static constexpr std::array<const char*, 4> kVariables = {"ORVANT_LANG", "LC_ALL",
                                                              "LC_MESSAGES", "LANG"};

    void SetUp() override
    {
        // Two facts are kept per variable because qgetenv returns an empty array both for an unset
        // variable and for one set to nothing. Without the flag, TearDown could not tell which of
        // the two to restore.
        for (std::size_t i = 0; i < kVariables.size(); ++i) {
            m_wasSet[i] = qEnvironmentVariableIsSet(kVariables[i]);
            m_saved[i] = qgetenv(kVariables[i]);
        }
        // Starts from English whatever the surrounding environment says, so a test that wants
        // German has to load it itself.
        LoadStringTable(QStringLiteral("en"));
    }
    void TearDown() override
    {
        // Runs after a failed ASSERT too, so a test that stops halfway does not leave its
        // variables to the next one.
        for (std::size_t i = 0; i < kVariables.size(); ++i) {
            if (m_wasSet[i])
                qputenv(kVariables[i], m_saved[i]);
            else
                qunsetenv(kVariables[i]);
        }
        LoadStringTable(QStringLiteral("en"));
    }
    // Clears all four names, LC_MESSAGES included, so that a value from the developer's own shell
    // cannot decide a case.
    static void clearLanguageVariables()
    {
        for (const char* name : kVariables)
            qunsetenv(name);
    }

private:
    // The size has to match kVariables, since both arrays are filled and read with its indices.
    std::array<bool, 4> m_wasSet{};
    std::array<QByteArray, 4> m_saved;
};

TEST_F(StringTable, BuiltInTextsCharacterForCharacter)
{
    // The texts are compared exactly as they stand, odd spellings, ampersands and outer blanks
    // included. An edit to a built-in text therefore has to be made here too.
    const std::pair<int, const char*> cases[] = {
        {101, "Orvant Graphic Tool"},
        {105, "E&xit"},
        {107, "Sca&ling ..."},
        {112, "Absolut Min/Max"},
        {128, "E&xit"},
        {134, "Orvant Graphic Tool - Version "},
        {141, "en&able"},
        {142, "DDE-Values"},
        {159, "&Time-Interval between every X-Point:"},
        {163, "&Set to Min/Max Values since start"},
        {166, "No DDE conncetion"},
        {167, "Graphic Tool - Error message"},
        {168, "Server name is too long!"},
        {171, "DDE-Error!"},
        {173, "Error number : "},
        {174, " is not a numeric value!"},
        {175, "Min has to be less then Max!"},
        {177, "Timer Interval should be at least "},
        {179, "No of points has to be between 10 and "},
        {213, " more like this followed while the last message was open."},
    };
    EXPECT_EQ(CurrentLanguage(), QStringLiteral("en"));
    // With English loaded both functions must agree, which shows that no translation is left over
    // in the table.
    for (const auto& [id, text] : cases) {
        EXPECT_EQ(ResText(id), QString::fromUtf8(text)) << id;
        EXPECT_EQ(BuiltInText(id), QString::fromUtf8(text)) << id;
    }
}

TEST_F(StringTable, ListedIdsHaveTextsAndOthersAreEmpty)
{
    // The range runs past the highest listed id, 339, and covers the gaps between ids, such as 102
    // and 103. A new text therefore fails here until its id is added to kListedIds.
    for (int id = 0; id <= 400; ++id) {
        if (kListedIds.count(id))
            EXPECT_FALSE(ResText(id).isEmpty()) << id;
        else
            EXPECT_TRUE(ResText(id).isEmpty()) << id;
    }
    EXPECT_TRUE(ResText(-1).isEmpty());
}

TEST_F(StringTable, GermanReplacesTextsAndFallsBackPerId)
{
    ASSERT_TRUE(LoadStringTable(QStringLiteral("de")));
    EXPECT_EQ(CurrentLanguage(), QStringLiteral("de"));
    EXPECT_EQ(ResText(124), QStringLiteral("&Speichern"));
    EXPECT_EQ(ResText(166), QStringLiteral("Keine DDE-Verbindung"));
    EXPECT_EQ(ResText(131), QStringLiteral("Über Orvant Graphic Tool"));
    EXPECT_EQ(ResText(174), QStringLiteral(" ist kein Zahlenwert!"));
    EXPECT_EQ(ResText(173), QStringLiteral("Fehlernummer : "));
    EXPECT_TRUE(ResText(213).startsWith(QStringLiteral(" weitere "))) << "follows a number";
    EXPECT_TRUE(ResText(214).endsWith(QStringLiteral("Werte: "))) << "a list of keys follows";
    EXPECT_TRUE(ResText(216).contains(QStringLiteral("1 MiB")));
    EXPECT_TRUE(ResText(217).endsWith(QStringLiteral(" als "))) << "a file name follows";
    // Not translated: the English text stands.
    EXPECT_EQ(ResText(101), QStringLiteral("Orvant Graphic Tool"));
    EXPECT_EQ(ResText(161), QStringLiteral("ms"));
    EXPECT_TRUE(ResText(102).isEmpty());
    // The built-in text stays English while German is loaded; the accelerator test below relies on
    // that to compare both languages.
    EXPECT_EQ(BuiltInText(166), QStringLiteral("No DDE conncetion"));
}

TEST_F(StringTable, GermanKeepsOneAcceleratorWhereEnglishHasOne)
{
    ASSERT_TRUE(LoadStringTable(QStringLiteral("de")));
    for (int id : kListedIds) {
        const QString english = BuiltInText(id);
        const QString german = ResText(id);
        // Adds the German text to the message of a failed check, which would otherwise show bare
        // counts or booleans.
        SCOPED_TRACE(german.toStdString());
        // Ids without a translation pass trivially, as both sides are then the same English text.
        EXPECT_EQ(german.count(u'&'), english.count(u'&'));
        // An ampersand marks the character after it, so one at the very end would mark nothing.
        EXPECT_FALSE(german.endsWith(u'&'));
        // Outer blanks separate a text from the value joined to it: " is not a numeric value!"
        // follows the value, "Error number : " precedes it. A translation that lost one would run
        // the two together.
        EXPECT_EQ(german.startsWith(u' '), english.startsWith(u' '));
        EXPECT_EQ(german.endsWith(u' '), english.endsWith(u' '));
    }
    // A failed value field shows 171; it must read as 0, not as some number.
    EXPECT_EQ(DecimalReading(ResText(171)), 0.0);
}

TEST_F(StringTable, LanguageNamesAndUnknownLanguages)
{
    const std::pair<const char*, const char*> cases[] = {
        {"de", "de"}, {"de_DE.UTF-8", "de"}, {"de-AT", "de"}, {"DE_CH", "de"}, {"en_US", "en"},
        {"C", "en"},  {"POSIX", "en"},       {"fr_FR", "en"}, {"", "en"},
    };
    // The rows run without a reset between them. "en_US" comes right after "DE_CH", so it also
    // shows that asking for English removes German texts already loaded.
    for (const auto& [language, loaded] : cases) {
        const bool translated = LoadStringTable(QString::fromUtf8(language));
        EXPECT_EQ(CurrentLanguage(), QString::fromUtf8(loaded)) << language;
        // The result tells whether a translation was loaded, so falling back to English counts as
        // false, as for "fr_FR". Wrapping the name in QByteArray compares characters rather than
        // pointers.
        EXPECT_EQ(translated, QByteArray(loaded) != "en") << language;
    }
}

TEST_F(StringTable, EnvironmentChoosesTheLanguage)
{
    // A null pointer leaves that variable unset for the case.
    struct Case
    {
        const char* orvantLang;
        const char* lcAll;
        const char* lang;
        const char* loaded;
    };
    // The rows fix the order of precedence: ORVANT_LANG wins over LC_ALL, and LC_ALL over LANG. A
    // "C" in a stronger variable still decides, so German in LANG is then ignored.
    const Case cases[] = {
        {"de", nullptr, "en_US.UTF-8", "de"},       {"C", nullptr, "de_DE.UTF-8", "en"},
        {"en", "de_DE.UTF-8", "de_DE.UTF-8", "en"}, {nullptr, nullptr, "de_DE.UTF-8", "de"},
        {nullptr, "C", "de_DE.UTF-8", "en"},        {nullptr, "de_AT.UTF-8", "C", "de"},
    };
    for (const Case& c : cases) {
        // Needed in each round, or a variable set by an earlier row would still outrank the ones
        // under test.
        clearLanguageVariables();
        if (c.orvantLang)
            qputenv("ORVANT_LANG", c.orvantLang);
        if (c.lcAll)
            qputenv("LC_ALL", c.lcAll);
        if (c.lang)
            qputenv("LANG", c.lang);
        LoadStringTableFromEnvironment();
        EXPECT_EQ(CurrentLanguage(), QString::fromUtf8(c.loaded))
            << (c.orvantLang ? c.orvantLang : "-") << " " << (c.lcAll ? c.lcAll : "-") << " "
            << (c.lang ? c.lang : "-");
    }
    clearLanguageVariables();
    qputenv("LC_MESSAGES", "de_DE.UTF-8");
    // The value comes back whole, with country and encoding; reducing it to "de" is left to the
    // loading step.
    EXPECT_EQ(LanguageFromEnvironment(), QStringLiteral("de_DE.UTF-8"));
}

TEST(TranslationText, FormatRules)
{
    // Begins with a byte order mark and mixes both kinds of line end; the last line has none. The
    // mark must not hide the # that makes the first line a comment.
    const QString text = QStringLiteral("\uFEFF# comment\r\n"
                                        "104=&Datei\r\n"
                                        "\n"
                                        "  # indented comment=still a comment\n"
                                        "105=  two blanks kept  \n"
                                        "106=a\\nb\\tc\\\\d\\se\\s\n"
                                        "107=first\n"
                                        "107=second\n"
                                        "108=x=y\n"
                                        "102=not an id of the table\n"
                                        "abc=no number\n"
                                        "no equals sign\n"
                                        " 109 =padded id");
    const QHash<int, QString> parsed = ParseTranslationText(text);
    EXPECT_EQ(parsed.value(104), QStringLiteral("&Datei"));
    EXPECT_EQ(parsed.value(105), QStringLiteral("  two blanks kept  "));
    EXPECT_EQ(parsed.value(106), QStringLiteral("a\nb\tc\\d e "));
    EXPECT_EQ(parsed.value(107), QStringLiteral("second"));
    // The first equals sign ends the id; later ones belong to the text.
    EXPECT_EQ(parsed.value(108), QStringLiteral("x=y"));
    EXPECT_EQ(parsed.value(109), QStringLiteral("padded id"));
    EXPECT_FALSE(parsed.contains(102));
    // Six ids remain, 104 to 109, with 107 counted once. The unlisted id 102, the line with a word
    // for an id and the line without an equals sign are dropped.
    EXPECT_EQ(parsed.size(), 6);
}

} // namespace
} // namespace orvant
