/*
 * Exercises the settings file end to end: state is saved through the store, then looked at either
 * by loading it again or by reading the INI file directly. Saving takes names and scales from the
 * live slots, while loading puts texts into the state's saved part, so round trips compare the
 * two. The tests pin what happens to bad input: a damaged key is named and costs just itself, and
 * a file that cannot be parsed or is too large is kept aside on saving. QSettings caches files by
 * path within the process, which shapes how several tests write and probe the file.
 */
#include "core/number_helpers.h"
#include "core/settings_store.h"
#include "core/string_table.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <clocale>
#include <gtest/gtest.h>
#include <string>
#include <tuple>

namespace orvant {
namespace {

// The state as start-up leaves it before loading the settings (its colours and point
// count are a default GraphMarks').
AppState startupState()
{
    AppState state;
    // The same number as the default of Graph/Interval, so a test that must tell "left alone" from
    // "default applied" sets another value first.
    state.sampleInterval = 1000;
    return state;
}

// What the loaded state holds for each key of the table, as text, in table order.
QStringList loadedTexts(const AppState& s, const GraphMarks& m)
{
    // The order has to follow SettingKeys() entry by entry, because BadTextCostsOnlyItsOwnKey
    // compares the lists by table index. A key added to the table needs its text here at the same
    // place.
    QStringList out{QString::number(m.backColor)};
    for (const std::uint32_t color : m.lineColors)
        out << QString::number(color);
    out << QString::number(s.sampleInterval) << QString::number(m.pointCount);
    out << QString::number(m.grid) << QString::number(m.bipolar) << QString::number(m.tiled);
    out << s.saved.topic;
    // All six items come first, then the six minimums, then the six maximums, as in the table,
    // where Item1 is at index 13, Min1 at 19 and Max1 at 25.
    for (const auto* texts : {&s.saved.items, &s.saved.minTexts, &s.saved.maxTexts})
        for (const QString& t : *texts)
            out << t;
    out << s.archive.file << QString::number(s.archive.days) << QString::number(s.archive.maxMB);
    out << s.historian.server << s.historian.station << QString::number(s.historian.days)
        << s.historian.readServer;
    out << QString::number(m.clockAxis);
    // A pointer to member picks the field in the outer loop, so the texts run Low1 to Low6 and
    // then High1 to High6 instead of alternating per slot. Deadbands and delays follow in the same
    // way.
    for (const auto side : {&AlarmLimits::low, &AlarmLimits::high})
        for (const AlarmLimits& l : s.saved.alarmLimits)
            out << AlarmNumberText(l.*side);
    for (const auto number : {&AlarmLimits::deadband, &AlarmLimits::delaySeconds})
        for (const AlarmLimits& l : s.saved.alarmLimits)
            out << QString::number(l.*number);
    return out;
}

class SettingsStoreTest : public ::testing::Test
{
protected:
    QString path() const { return m_dir.filePath(QStringLiteral("GraphicTool.ini")); }

    void writeRaw(const QByteArray& content) const
    {
        // The file is closed when this function returns, so the content is on disk before a store
        // reads it. A failed ASSERT leaves just this helper; the calling test goes on.
        QFile file(path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
    }
    void writeKey(const QString& key, const QString& text) const
    {
        // The change reaches the disk when this object is destroyed at the end of the function.
        // The other keys of the file are kept.
        QSettings settings(path(), QSettings::IniFormat);
        settings.setValue(key, text);
    }
    // What the INI reader makes of the file now. It is read from a copy: QSettings keeps
    // what it read of a path for the process, and reports an unparsable file only once.
    QSettings::Status freshReadStatus() const
    {
        static int probes = 0;
        const QString probe = m_dir.filePath(QStringLiteral("probe%1.ini").arg(++probes));
        // A failed copy comes back as AccessError, so a test that waits for FormatError fails
        // instead of passing without having read anything.
        if (!QFile::copy(path(), probe))
            return QSettings::AccessError;
        QSettings settings(probe, QSettings::IniFormat);
        (void)settings.allKeys();
        return settings.status();
    }
    QVariant storedValue(const QString& key) const
    {
        // Read through the INI reader, so quoting and escapes are already undone and a leading
        // blank that belongs to the value is visible.
        return QSettings(path(), QSettings::IniFormat).value(key);
    }

    // Must stay ahead of m_store, whose initialiser calls path() and so needs the directory. Each
    // test has its own fixture object and therefore its own empty directory.
    QTemporaryDir m_dir;
    SettingsStore m_store{path()};
};

// A state where every saved key differs from its default and from the start-up state.
AppState distinctState()
{
    AppState state = startupState();
    // Slots are numbered from 1, while the saved arrays start at 0: slot(i) is compared with
    // saved.items[i - 1].
    for (int i = 1; i <= kVariableCount; ++i) {
        state.slot(i).itemName = QStringLiteral("Item %1").arg(i);
        state.slot(i).scaleMin = -2.5F * static_cast<float>(i);
        // From 12500000 upward these need eight or more digits in plain form, so they are stored
        // with an exponent, the first as 1.25E+07.
        state.slot(i).scaleMax = 1.25e7F * static_cast<float>(i);
    }
    state.sampleInterval = 250;
    state.topicName = QStringLiteral("PID1");
    state.archive = {QStringLiteral("/data/plant.sqlite"), 7, 200};
    state.historian = {QStringLiteral("service=plant"), QStringLiteral("Desk 2"), 90,
                       QStringLiteral("postgresql://standby.plant/orvant")};
    return state;
}

// The same for the display options, with the given check marks.
GraphMarks distinctMarks(bool grid, bool bipolar, bool tiled)
{
    GraphMarks marks{grid, bipolar, tiled};
    // The top bit is set, so the colour is stored as a negative number and has to return as the
    // same unsigned value.
    marks.backColor = 0x8000000F;
    for (std::size_t i = 0; i < marks.lineColors.size(); ++i)
        marks.lineColors[i] = 0x010101U * static_cast<std::uint32_t>(i + 1);
    marks.pointCount = 400;
    return marks;
}

TEST_F(SettingsStoreTest, EmptyStoreGivesTheTableDefaults)
{
    AppState state = startupState();
    GraphMarks marks;
    const auto result = m_store.load(state, marks);
    // A file that does not exist is no problem to report: the load counts as complete and the
    // table defaults are applied.
    EXPECT_TRUE(result.complete());
    EXPECT_EQ(marks.backColor, 12632256U);
    const std::uint32_t colors[] = {12582912, 65535, 16711935, 255, 1677690, 65280};
    for (int i = 1; i <= kVariableCount; ++i)
        EXPECT_EQ(marks.lineColors[i - 1], colors[i - 1]) << i;
    EXPECT_EQ(state.sampleInterval, 1000);
    EXPECT_EQ(marks.pointCount, 100);
    EXPECT_TRUE(marks.grid && marks.bipolar && marks.tiled);
    EXPECT_TRUE(state.saved.topic.isEmpty());
    for (int i = 0; i < kVariableCount; ++i) {
        EXPECT_TRUE(state.saved.items[i].isEmpty());
        EXPECT_TRUE(state.saved.minTexts[i].isEmpty());
        EXPECT_TRUE(state.saved.maxTexts[i].isEmpty());
    }
    EXPECT_TRUE(state.archive.file.isEmpty());
    EXPECT_EQ(state.archive.days, 30);
    EXPECT_EQ(state.archive.maxMB, 1024);
    EXPECT_TRUE(state.historian.server.isEmpty()) << "no historian unless one is named";
    EXPECT_TRUE(state.historian.station.isEmpty());
    EXPECT_EQ(state.historian.days, 365);
    EXPECT_TRUE(state.historian.readServer.isEmpty());
    EXPECT_FALSE(QFile::exists(path())) << "loading must not create the file";
}

TEST_F(SettingsStoreTest, SaveThenLoadGivesEverythingBack)
{
    const AppState saved = distinctState();
    const GraphMarks savedMarks = distinctMarks(true, false, true);
    ASSERT_TRUE(m_store.save(saved, savedMarks));

    // Fresh objects receive the load, so a key that was not restored keeps a start-up value and
    // shows up below.
    AppState loaded = startupState();
    GraphMarks marks;
    ASSERT_TRUE(m_store.load(loaded, marks).complete());
    EXPECT_EQ(marks.backColor, 0x8000000FU);
    EXPECT_EQ(marks.lineColors, savedMarks.lineColors);
    for (int i = 1; i <= kVariableCount; ++i) {
        EXPECT_EQ(loaded.saved.items[i - 1], saved.slot(i).itemName);
        // The scales come back as texts and are parsed here. The chosen numbers need few digits,
        // so the seven that are written give back the same singles.
        EXPECT_EQ(ParseValue(loaded.saved.minTexts[i - 1])->toSingle(), saved.slot(i).scaleMin);
        EXPECT_EQ(ParseValue(loaded.saved.maxTexts[i - 1])->toSingle(), saved.slot(i).scaleMax);
    }
    EXPECT_EQ(loaded.sampleInterval, 250);
    EXPECT_EQ(marks.pointCount, 400);
    EXPECT_EQ(loaded.saved.topic, QStringLiteral("PID1"));
    EXPECT_TRUE(marks.grid);
    EXPECT_FALSE(marks.bipolar);
    EXPECT_TRUE(marks.tiled);
    EXPECT_EQ(loaded.archive.file, QStringLiteral("/data/plant.sqlite"));
    EXPECT_EQ(loaded.archive.days, 7);
    EXPECT_EQ(loaded.archive.maxMB, 200);
    EXPECT_EQ(loaded.historian.server, QStringLiteral("service=plant"));
    EXPECT_EQ(loaded.historian.station, QStringLiteral("Desk 2"));
    EXPECT_EQ(loaded.historian.days, 90);
    EXPECT_EQ(loaded.historian.readServer, QStringLiteral("postgresql://standby.plant/orvant"));
}

// A historian that kept nothing, or a hand-edited century too many, is named and the
// default of a year kept.
TEST_F(SettingsStoreTest, HistorianDaysOutsideTheirRangeAreNamed)
{
    for (const auto& [text, days, named] :
         {std::tuple{"0", 365, true}, std::tuple{"36501", 365, true}, std::tuple{"7", 7, false},
          std::tuple{"36500", 36500, false}}) {
        // Each file differs in size from the one before: the INI reader caches by size and
        // time.
        SCOPED_TRACE(text);
        // The server text contains an equals sign itself; the first one ends the key and the rest
        // belongs to the value.
        writeRaw(QByteArray("[Historian]\nServer=service=plant\nDays=") + text + "\n");
        AppState state = startupState();
        GraphMarks marks;
        // The section argument limits the load to the [Historian] keys. 36500 is the highest
        // accepted number of days: 36501 is named and the default of 365 stays, without being
        // pulled to the limit.
        const auto result = m_store.load(state, marks, QStringLiteral("Historian"));
        EXPECT_EQ(state.historian.days, days);
        EXPECT_EQ(state.historian.server, QStringLiteral("service=plant"));
        EXPECT_EQ(result.outOfRangeKeys.size(), named ? 1 : 0);
    }
}

// Zero days or megabytes would have the archive delete everything it holds; a number that
// is no number, or one outside what the key takes, is named once and keeps the default.
TEST_F(SettingsStoreTest, ArchiveLimitsOutsideTheirRangeAreNamedAndKeepTheDefaults)
{
    struct Case
    {
        const char* file;
        int days;
        int maxMB;
        QStringList unreadable;
        QStringList outOfRange;
    };
    // The two lists separate two kinds of failure. 1000000001 still fits 32 bits and is named as
    // out of range with its value and the limits; 99999999999 does not fit and counts as
    // unreadable. In the last row the blank in front of the 1 is accepted.
    const Case cases[] = {
        {"Days=0\nMaxMB=-5\n",
         30,
         1024,
         {},
         {"Archive/Days=0 (1 - 1000000000)", "Archive/MaxMB=-5 (1 - 1000000000)"}},
        {"Days=-5\nMaxMB=abc\n", 30, 1024, {"Archive/MaxMB"}, {"Archive/Days=-5 (1 - 1000000000)"}},
        {"Days=1000000001\nMaxMB=1\n", 30, 1, {}, {"Archive/Days=1000000001 (1 - 1000000000)"}},
        {"Days=99999999999\n", 30, 1024, {"Archive/Days"}, {}},
        {"Days=1000000000\nMaxMB=1000000000\n", 1000000000, 1000000000, {}, {}},
        {"Days= 1\nMaxMB=7\n", 1, 7, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // The bad interval lies outside [Archive]: the full load has to name it and the load of
        // the single section must not.
        writeRaw(QByteArray("[Graph]\nInterval=abc\n[Archive]\n") + c.file);
        AppState state = startupState();
        GraphMarks marks;
        // The window reads every key; `orvant-dde record` the [Archive] section alone, and
        // both name the same archive keys.
        const auto all = m_store.load(state, marks);
        // Unreadable keys are listed in table order, so the Graph key stands before the Archive
        // ones.
        EXPECT_EQ(all.unreadableKeys, QStringList{QStringLiteral("Graph/Interval")} + c.unreadable);
        EXPECT_EQ(all.outOfRangeKeys, c.outOfRange);
        AppState archiveOnly = startupState();
        const auto section = m_store.load(archiveOnly, marks, QStringLiteral("Archive"));
        EXPECT_EQ(section.unreadableKeys, c.unreadable);
        EXPECT_EQ(section.outOfRangeKeys, c.outOfRange);
        EXPECT_EQ(archiveOnly.sampleInterval, startupState().sampleInterval);
        for (const AppState* loaded : {&state, &archiveOnly}) {
            EXPECT_EQ(loaded->archive.days, c.days);
            EXPECT_EQ(loaded->archive.maxMB, c.maxMB);
        }
        const QString text = m_store.loadProblemText(section);
        // Counting the section name shows that each problem key appears once in the message,
        // whichever of the two lists it came from.
        EXPECT_EQ(text.count(QStringLiteral("Archive/")), c.unreadable.size() + c.outOfRange.size())
            << text.toStdString();
        if (!c.outOfRange.isEmpty()) {
            EXPECT_TRUE(text.contains(ResText(310) + c.outOfRange.join(QStringLiteral(", "))))
                << text.toStdString();
        }
    }
}

TEST_F(SettingsStoreTest, StoredTextForms)
{
    // The file's text forms are fixed here. Whole numbers carry a leading blank in place of a plus
    // sign, as in " 7"; check marks are TRUE or FALSE; scales are written without the blank and
    // with a decimal point.
    const AppState state = distinctState();
    GraphMarks saved = distinctMarks(false, true, false);
    // A colour without the top bit, so the form with the leading blank is checked first; the
    // negative form follows at the end of the test.
    saved.backColor = 12632256;
    ASSERT_TRUE(m_store.save(state, saved));
    const std::pair<const char*, const char*> archiveCases[] = {
        {"Archive/File", "/data/plant.sqlite"}, {"Archive/Days", " 7"}, {"Archive/MaxMB", " 200"}};
    for (const auto& [key, text] : archiveCases)
        EXPECT_EQ(storedValue(key).toString(), QString::fromUtf8(text)) << key;
    const std::pair<const char*, const char*> cases[] = {
        {"Colors/BColor", " 12632256"}, {"Colors/GCol2", " 131586"}, {"Graph/Interval", " 250"},
        {"Graph/Points", " 400"},       {"Graph/Grid", "FALSE"},     {"Graph/Bipolar", "TRUE"},
        {"Graph/Tiled", "FALSE"},       {"LastCon/Topic", "PID1"},   {"LastCon/Item3", "Item 3"},
        {"Scaling/Min1", "-2.5"},       {"Scaling/Max2", "2.5E+07"}, {"Scaling/Max1", "1.25E+07"},
    };
    for (const auto& [key, text] : cases)
        EXPECT_EQ(storedValue(key).toString(), QString::fromUtf8(text)) << key;
    EXPECT_EQ(storedValue("Graph/ClockAxis").toString(), QStringLiteral("FALSE"));
    saved.clockAxis = true;
    ASSERT_TRUE(m_store.save(state, saved));
    EXPECT_EQ(storedValue("Graph/ClockAxis").toString(), QStringLiteral("TRUE"));
    // The fresh GraphMarks starts with clockAxis off, so finding it on afterwards proves that the
    // value came from the file.
    AppState loaded = startupState();
    GraphMarks marks;
    EXPECT_FALSE(marks.clockAxis) << "the point labels are the default";
    m_store.load(loaded, marks);
    EXPECT_TRUE(marks.clockAxis);

    saved.backColor = 0x8000000F; // system colour 15, negative when signed
    ASSERT_TRUE(m_store.save(state, saved));
    EXPECT_EQ(storedValue("Colors/BColor").toString(), QStringLiteral("-2147483633"));
}

TEST_F(SettingsStoreTest, SavingWithoutConnectionWritesEmptyTopicAndItems)
{
    ASSERT_TRUE(m_store.save(startupState(), GraphMarks{}));
    QSettings settings(path(), QSettings::IniFormat);
    // Every key of the table is written even when its text is empty, and nothing besides.
    // contains() below separates an empty value from a missing key, which toString() alone would
    // not.
    EXPECT_EQ(settings.allKeys().size(), static_cast<qsizetype>(SettingKeys().size()));
    for (const char* key : {"LastCon/Topic", "LastCon/Item1", "LastCon/Item6"}) {
        EXPECT_TRUE(settings.contains(key)) << key;
        EXPECT_EQ(settings.value(key).toString(), QString()) << key;
    }
    EXPECT_EQ(settings.value("Scaling/Min4").toString(), QStringLiteral("0"));

    AppState loaded = startupState();
    // An empty topic in the file has to replace what the state held; leaving it alone would bring
    // back an old topic.
    loaded.saved.topic = QStringLiteral("stale");
    GraphMarks marks;
    m_store.load(loaded, marks);
    EXPECT_TRUE(loaded.saved.topic.isEmpty());
}

// A text that cannot be converted costs only its own key, which keeps what the state held;
// every other key is loaded. (Stopping there let the next save write start-up values over
// the user's later settings.)
TEST_F(SettingsStoreTest, BadTextCostsOnlyItsOwnKey)
{
    struct Case
    {
        std::vector<const char*> keys;
        // One text below holds a control character written as \x01. Its literal is split right
        // after it, because a hex escape would otherwise take the following 00 as more of its
        // digits.
        const char* text;
    };
    // Colours are read as signed 32-bit numbers, so 4294967295 fails although it would fit the
    // unsigned field. The point count is held to 16 bits: 40000 and -32769 are outside, and
    // 32767.5 rounds to 32768, one too many. An integer key takes no decimal comma, and an empty
    // text is no number.
    const Case cases[] = {
        {{"Colors/BColor"}, "light grey"},
        {{"Colors/GCol3"}, " 1e20"},
        {{"Colors/GCol6"}, "4294967295"},
        {{"Graph/Interval"}, ""},
        {{"Graph/Interval"}, "12,5"},
        {{"Graph/Interval"},
         "10\x01"
         "00"},
        {{"Graph/Points"}, "40000"},
        {{"Graph/Points"}, "32767.5"},
        {{"Graph/Points"}, "-32769"},
        {{"Colors/BColor", "Graph/Points"}, "x"},
    };
    const AppState before = startupState();
    const GraphMarks marksBefore;
    ASSERT_TRUE(m_store.save(distinctState(), distinctMarks(true, false, true)));
    AppState full = startupState();
    GraphMarks fullMarks;
    ASSERT_TRUE(m_store.load(full, fullMarks).complete());
    // The two reference lists: what a complete load gives and what the state holds before loading.
    // In each case below a key has to match one or the other.
    const QStringList allLoaded = loadedTexts(full, fullMarks);
    const QStringList nothingLoaded = loadedTexts(before, marksBefore);

    for (const Case& c : cases) {
        QStringList bad;
        for (const char* key : c.keys)
            bad << QString::fromUtf8(key);
        SCOPED_TRACE(bad.join(' ').toStdString() + "=" + c.text);
        // Saving again in each round removes the bad text of the round before.
        ASSERT_TRUE(m_store.save(distinctState(), distinctMarks(true, false, true)));
        for (const QString& key : bad)
            writeKey(key, QString::fromUtf8(c.text));
        AppState state = before;
        GraphMarks marks = marksBefore;
        const auto result = m_store.load(state, marks);
        EXPECT_FALSE(result.complete());
        EXPECT_EQ(result.file, SettingsStore::FileState::Read);
        // The whole list is compared, so a second key named by mistake fails as well; the last
        // case expects both bad keys in table order.
        EXPECT_EQ(result.unreadableKeys, bad);
        const QStringList got = loadedTexts(state, marks);
        // Table, reference lists and result share the index k, which works as long as loadedTexts
        // follows the table order.
        for (std::size_t k = 0; k < SettingKeys().size(); ++k) {
            const SettingKey& key = SettingKeys()[k];
            const bool isBad = bad.contains(key.section + u'/' + key.key);
            const auto i = static_cast<qsizetype>(k);
            EXPECT_EQ(got[i], isBad ? nothingLoaded[i] : allLoaded[i]) << key.key.toStdString();
        }
    }
}

// A NUL byte inside a value, as a damaged file holds it: only that key is lost, and the
// one start-up message names it.
TEST_F(SettingsStoreTest, NulByteInAValueIsNamedInTheStartUpMessage)
{
    // The NUL is added as a one-byte array, since inside a string literal it would end the text at
    // that point.
    writeRaw(QByteArray("[Graph]\nInterval= 10") + QByteArray(1, '\0') +
             QByteArray("00\nPoints= 50\nTiled=FALSE\n[LastCon]\nTopic=PID1\n"));
    AppState state = startupState();
    // Neither the default of 1000 nor anything in the file, so 777 afterwards shows that the
    // damaged key left the state's own value in place.
    state.sampleInterval = 777;
    GraphMarks marks{false, false, true};
    const auto result = m_store.load(state, marks);
    EXPECT_EQ(result.unreadableKeys, QStringList{QStringLiteral("Graph/Interval")});
    EXPECT_EQ(state.sampleInterval, 777);
    EXPECT_EQ(marks.pointCount, 50);
    EXPECT_FALSE(marks.tiled);
    EXPECT_EQ(state.saved.topic, QStringLiteral("PID1"));
    const QString text = m_store.loadProblemText(result);
    EXPECT_TRUE(text.startsWith(ResText(214))) << text.toStdString();
    // The key list closes the message, so ending with this name means that no further key was
    // listed after it.
    EXPECT_TRUE(text.endsWith(QStringLiteral("Graph/Interval"))) << text.toStdString();
}

TEST_F(SettingsStoreTest, LoadProblemTextSaysEachProblemOnceInTheUsersLanguage)
{
    SettingsStore::LoadResult result;
    // A result with a file that was read and no keys named gives an empty text, which serves as
    // the sign that no message is needed.
    EXPECT_TRUE(m_store.loadProblemText(result).isEmpty()) << "all read: nothing to say";
    result.unreadableKeys =
        QStringList{QStringLiteral("Colors/BColor"), QStringLiteral("Graph/Points")};
    EXPECT_EQ(m_store.loadProblemText(result),
              ResText(214) + QStringLiteral("Colors/BColor, Graph/Points"));

    result.file = SettingsStore::FileState::TooLarge;
    result.unreadableKeys.clear();
    // The oversized case has two parts, the path of the file and then the name under which saving
    // will keep it. The plain unreadable case starts with a different text.
    EXPECT_EQ(m_store.loadProblemText(result), ResText(216) + path() + QStringLiteral("\r\n") +
                                                   ResText(217) + path() + QStringLiteral(".bad"));
    result.file = SettingsStore::FileState::Unreadable;
    EXPECT_TRUE(m_store.loadProblemText(result).startsWith(ResText(215) + path()));

    ASSERT_TRUE(LoadStringTable(QStringLiteral("de")));
    // The file state is still Unreadable from above, so this one message has to report the file
    // and the key together.
    result.unreadableKeys = QStringList{QStringLiteral("Graph/Interval")};
    const QString german = m_store.loadProblemText(result);
    // English is restored before the checks, so the German table is not in force for anything that
    // follows.
    LoadStringTable(QStringLiteral("en"));
    EXPECT_TRUE(german.startsWith(QStringLiteral("Die Einstellungsdatei war nicht lesbar: ")))
        << german.toStdString();
    EXPECT_TRUE(german.contains(QStringLiteral("Diese Einstellungen waren nicht lesbar")));
}

TEST_F(SettingsStoreTest, IntegerTexts)
{
    struct Case
    {
        const char* text;
        bool loads;
        std::int32_t value;
    };
    // Halves go to the even neighbour: 12.5 gives 12, 13.5 gives 14 and -2.5 gives -2, while 12.51
    // rounds up to 13. Blanks around the number are accepted, blanks inside are not, and a comma
    // is not taken as a point, unlike in ParseValue. The smallest value is written as a
    // subtraction because 2147483648 alone does not fit an int.
    const Case cases[] = {
        {" 1000", true, 1000},
        {"1000 ", true, 1000},
        {"  250  ", true, 250},
        {"12.5", true, 12},
        {"13.5", true, 14},
        {"-2.5", true, -2},
        {"12.51", true, 13},
        {"1e3", true, 1000},
        {"+7", true, 7},
        {"2147483647", true, 2147483647},
        {"-2147483648", true, -2147483647 - 1},
        {"2147483648", false, 0},
        {"12,5", false, 0},
        {"0x10", false, 0},
        {"1 000", false, 0},
        {"abc", false, 0},
        {"1e", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        writeKey("Colors/BColor", c.text);
        AppState state = startupState();
        GraphMarks marks;
        // A value that no row uses, so a text that fails to load is seen to leave the colour
        // untouched.
        marks.backColor = 777;
        EXPECT_EQ(m_store.load(state, marks).complete(), c.loads);
        // The field is unsigned; the cast brings back the sign, so that -2 compares as -2.
        EXPECT_EQ(static_cast<std::int32_t>(marks.backColor), c.loads ? c.value : 777);
    }
}

// A hand-edited interval outside what the graph options accept (100 to 10000 ms) would
// tick up to a thousand times a second; it is read as the nearest limit.
TEST_F(SettingsStoreTest, IntervalOutsideItsRangeReadsAsTheNearestLimit)
{
    // Unlike the archive and historian limits, a number outside the range is moved to the nearer
    // end and not reported, so the load still counts as complete: 10001 becomes 10000 and -5
    // becomes 100. Both ends and their neighbours are included.
    const std::pair<const char*, int> cases[] = {
        {"0", 100},       {"-5", 100},           {"1", 100},
        {"99", 100},      {"99.5", 100},         {"100", 100},
        {"101", 101},     {"9999", 9999},        {"10000", 10000},
        {"10001", 10000}, {"2147483647", 10000}, {"-2147483648", 100},
    };
    for (const auto& [text, interval] : cases) {
        SCOPED_TRACE(text);
        writeKey("Graph/Interval", text);
        AppState state = startupState();
        GraphMarks marks{false, false, false};
        EXPECT_TRUE(m_store.load(state, marks).complete());
        EXPECT_EQ(state.sampleInterval, interval);
        // The file has no Grid key and the mark starts off, so it can be on just because the table
        // default was applied after the interval.
        EXPECT_TRUE(marks.grid) << "loading goes on after the interval";
    }
}

TEST_F(SettingsStoreTest, CheckMarksNeedTrueInCapitals)
{
    // The comparison is exact. Other texts, the empty one included, mean off and are not reported
    // as unreadable, so the load stays complete.
    const std::pair<const char*, bool> cases[] = {
        {"TRUE", true},   {"true", false}, {"True", false}, {"", false},
        {"FALSE", false}, {"1", false},    {"-1", false},   {"TRUE.", false},
    };
    for (const auto& [text, on] : cases) {
        writeKey("Graph/Grid", text);
        AppState state = startupState();
        // The mark starts as the opposite of the expected result, so a key that was skipped would
        // fail the test.
        GraphMarks marks{!on, false, false};
        ASSERT_TRUE(m_store.load(state, marks).complete());
        EXPECT_EQ(marks.grid, on) << text;
    }
}

// Item names and topics are free text: the INI format must not trim, split or
// reinterpret them.
TEST_F(SettingsStoreTest, FreeTextsSurviveTheIniFormat)
{
    // Each text meets a special meaning of the format: a comma makes QSettings return a list, a
    // leading @ marks an encoded value, a semicolon can start a comment, and quotes, backslash,
    // equals sign and outer blanks are treated specially when read unquoted.
    const QString texts[] = {
        QStringLiteral(" leading"),    QStringLiteral("trailing "),  QStringLiteral("a,b"),
        QStringLiteral("a, b ,c"),     QStringLiteral("\"quoted\""), QStringLiteral("x|y"),
        QStringLiteral("@Variant(1)"), QStringLiteral("semi;colon"), QStringLiteral("k=v"),
        QStringLiteral("back\\slash"), QStringLiteral("Grüße"),      QStringLiteral("  ,  "),
    };
    for (const QString& text : texts) {
        SCOPED_TRACE(text.toStdString());
        AppState state = startupState();
        state.topicName = text;
        // Slot 2 is checked as items[1] after loading.
        state.slot(2).itemName = text;
        ASSERT_TRUE(m_store.save(state, GraphMarks{}));
        AppState loaded = startupState();
        GraphMarks marks;
        ASSERT_TRUE(m_store.load(loaded, marks).complete());
        EXPECT_EQ(loaded.saved.topic, text);
        EXPECT_EQ(loaded.saved.items[1], text);
    }
}

TEST_F(SettingsStoreTest, HandEditedFile)
{
    // Mimics typing by hand, without the quoting that saving would add. Blanks around the bare 255
    // do not hurt, and the quoted forms keep theirs: " 42" still reads as a number and " x" keeps
    // its blank as an item name.
    writeRaw("[Colors]\nBColor= 255 \nGCol1=\" 42\"\n"
             "[LastCon]\nTopic=a,b\nItem1=\" x\"\nItem2=\n"
             "[Scaling]\nMin1=-2.5\nMax1=1,5\n");
    AppState state = startupState();
    GraphMarks marks;
    ASSERT_TRUE(m_store.load(state, marks).complete());
    EXPECT_EQ(marks.backColor, 255U);
    EXPECT_EQ(marks.lineColors[0], 42U);
    EXPECT_EQ(state.saved.topic, QStringLiteral("a,b")); // split by the reader, joined again
    EXPECT_EQ(state.saved.items[0], QStringLiteral(" x"));
    EXPECT_EQ(state.saved.items[1], QString());
    EXPECT_EQ(state.saved.minTexts[0], QStringLiteral("-2.5"));
    // A scale is kept as the text in the file, comma included; loading does not normalise it.
    EXPECT_EQ(state.saved.maxTexts[0], QStringLiteral("1,5"));
}

TEST_F(SettingsStoreTest, DecimalPointUnderAGermanLocale)
{
    const QLocale oldLocale;
    // Copied at once, because the buffer behind the returned name may change with the next
    // setlocale call.
    const std::string oldC = std::setlocale(LC_NUMERIC, nullptr);
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // If this locale is not installed the call changes nothing, and the test still covers the Qt
    // locale set before.
    std::setlocale(LC_NUMERIC, "de_DE.UTF-8");

    AppState state = startupState();
    state.slot(1).scaleMin = -2.5F;
    state.slot(1).scaleMax = 1234.5F;
    // Save and load both run under the German locale. Their results are kept and checked after the
    // old locale is back, because an ASSERT that failed in between would leave the test with
    // German still set.
    const bool saved = m_store.save(state, GraphMarks{});
    AppState loaded = startupState();
    GraphMarks marks;
    m_store.load(loaded, marks);

    QLocale::setDefault(oldLocale);
    std::setlocale(LC_NUMERIC, oldC.c_str());
    ASSERT_TRUE(saved);
    EXPECT_EQ(storedValue("Scaling/Min1").toString(), QStringLiteral("-2.5"));
    EXPECT_EQ(loaded.saved.minTexts[0], QStringLiteral("-2.5"));
    EXPECT_EQ(ParseValue(loaded.saved.minTexts[0])->toSingle(), -2.5F);
    EXPECT_EQ(loaded.saved.maxTexts[0], QStringLiteral("1234.5"));
}

TEST_F(SettingsStoreTest, UnwritableFileIsReported)
{
    // The settings path becomes a plain file and the store below is told to write beneath it. No
    // folder can be made there, so saving fails whatever rights the user has.
    writeRaw("not a folder");
    const SettingsStore store(path() + QStringLiteral("/GraphicTool.ini"));
    const SettingsStore::SaveResult result = store.save(startupState(), GraphMarks{});
    EXPECT_FALSE(result.written);
    EXPECT_FALSE(result.replacedUnreadable);
}

// A file the INI reader cannot make sense of: reading leaves an error status behind that
// must not decide what writing it did.
QByteArray unreadableContent(int kind)
{
    if (kind == 0) {
        QByteArray bytes(4096, '\0');
        std::uint32_t x = 2463534242U; // xorshift: the same "random" bytes every run
        for (char& c : bytes) {
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            c = static_cast<char>(x & 0xFF);
        }
        return bytes;
    }
    // One line of 4 MiB without an end, which is beyond the size limit of the store. It therefore
    // tests the refusal by size, while the random bytes test the refusal by the parser.
    return QByteArray(4 * 1024 * 1024, 'x');
}

TEST_F(SettingsStoreTest, SavingOverAnUnreadableFileSucceedsAndSaysItReplacedIt)
{
    // Both orders matter because of the cache: after a load, QSettings may already have reported
    // the bad format and not do so again, yet saving still has to notice that it replaces an
    // unreadable file.
    for (const bool loadedFirst : {false, true}) {
        for (const int kind : {0, 1}) {
            SCOPED_TRACE(kind == 0 ? "4 KB of random bytes" : "one 4 MB line");
            SCOPED_TRACE(loadedFirst ? "loaded at start-up, then saved" : "saved unread");
            // The added line end makes this file one byte longer than the one written in the first
            // pass, so cached content is not mistaken for it.
            writeRaw(unreadableContent(kind) + QByteArray(loadedFirst ? "\n" : ""));
            // Checks the premise on a copy, so the error for the real path is not used up before
            // the store sees it.
            ASSERT_EQ(freshReadStatus(), QSettings::FormatError) << "the reader must refuse it";
            if (loadedFirst) {
                AppState state = startupState();
                GraphMarks marks;
                (void)m_store.load(state, marks);
            }
            // Builds the expected bytes anew; this works because the generator starts from the
            // same number each time.
            const QByteArray before = unreadableContent(kind) + QByteArray(loadedFirst ? "\n" : "");
            const SettingsStore::SaveResult result =
                m_store.save(distinctState(), distinctMarks(false, true, false));
            EXPECT_TRUE(result.written);
            EXPECT_TRUE(result.replacedUnreadable);
            QFile kept(m_store.keptFileName());
            ASSERT_TRUE(kept.open(QIODevice::ReadOnly)) << "the unreadable file is kept aside";
            // Compared inside EXPECT_TRUE, so a failure does not print megabytes of content.
            EXPECT_TRUE(kept.readAll() == before);
            // The new file holds exactly the keys of the table, so nothing of the unreadable
            // content was carried over.
            EXPECT_EQ(QSettings(path(), QSettings::IniFormat).allKeys().size(),
                      static_cast<qsizetype>(SettingKeys().size()));
            AppState loaded = startupState();
            GraphMarks marks;
            ASSERT_TRUE(m_store.load(loaded, marks).complete());
            EXPECT_EQ(loaded.sampleInterval, 250);
            EXPECT_EQ(loaded.saved.items[5], QStringLiteral("Item 6"));
            EXPECT_EQ(freshReadStatus(), QSettings::NoError);
            // A second save finds the file written by the first. It must not report another
            // replacement, which would also put a good file in place of the kept one.
            EXPECT_FALSE(
                m_store.save(distinctState(), distinctMarks(false, true, false)).replacedUnreadable)
                << "replaced once, readable since";
        }
    }
}

TEST_F(SettingsStoreTest, UnreadableFileIsReportedAtLoadNotOnlyAtSave)
{
    // Here the problem has to come out of the load itself, before anything is saved over the file.
    writeRaw(unreadableContent(0));
    ASSERT_EQ(freshReadStatus(), QSettings::FormatError);
    AppState state = startupState();
    GraphMarks marks;
    const auto result = m_store.load(state, marks);
    EXPECT_EQ(result.file, SettingsStore::FileState::Unreadable);
    EXPECT_FALSE(result.complete());
    EXPECT_TRUE(m_store.loadProblemText(result).startsWith(ResText(215) + path()));
}

// A file of the given size that starts with readable settings and goes on with junk keys.
QByteArray settingsWithJunk(qsizetype size)
{
    QByteArray content("[Graph]\nInterval= 250\nPoints= 50\nGrid=FALSE\n[Junk]\n");
    // Lines are added until the size is reached or passed. The text is then cut to size - 1 and
    // closed with a line end, so the result has exactly the requested number of bytes. The size
    // must be larger than the readable part at the start.
    for (int i = 0; content.size() < size; ++i)
        content += "k" + QByteArray::number(i) + '=' + QByteArray(56, 'j') + '\n';
    content.truncate(size - 1);
    return content + '\n';
}

// Parsing a 50 MB file took seconds and half a gigabyte, and each save kept the junk.
TEST_F(SettingsStoreTest, FileOverOneMebibyteIsNotParsedAndSaveKeepsItAside)
{
    const qsizetype limit = SettingsStore::kMaxFileBytes;
    // The limit is inclusive: a file of exactly kMaxFileBytes is parsed, and one byte more,
    // further down, is refused.
    writeRaw(settingsWithJunk(limit));
    AppState state = startupState();
    GraphMarks marks;
    ASSERT_TRUE(m_store.load(state, marks).complete()) << "1 MiB exactly is still read";
    EXPECT_EQ(state.sampleInterval, 250);

    const QByteArray oversized = settingsWithJunk(limit + 1);
    writeRaw(oversized);
    AppState empty = startupState();
    GraphMarks emptyMarks;
    {
        // Loading from a path without a file yields the plain defaults, which serve as the
        // reference for what the refused file must give.
        const SettingsStore nowhere(m_dir.filePath(QStringLiteral("absent.ini")));
        ASSERT_TRUE(nowhere.load(empty, emptyMarks).complete());
    }
    // The state still holds 250 from the first load, so it is reset; otherwise old values could
    // pass for loaded ones.
    state = startupState();
    marks = GraphMarks{};
    const auto result = m_store.load(state, marks);
    EXPECT_EQ(result.file, SettingsStore::FileState::TooLarge);
    // No key was looked at, so none is named; the file state alone reports the problem.
    EXPECT_TRUE(result.unreadableKeys.isEmpty());
    EXPECT_EQ(loadedTexts(state, marks), loadedTexts(empty, emptyMarks)) << "the defaults";
    EXPECT_TRUE(m_store.loadProblemText(result).startsWith(ResText(216) + path()));

    const QString kept = path() + QStringLiteral(".bad");
    {
        // A kept file from an earlier occasion is in the way. QFile::rename does not overwrite an
        // existing target, so the save has to deal with it for the newer file to be kept. The
        // inner block closes the file before that happens.
        QFile older(kept);
        ASSERT_TRUE(older.open(QIODevice::WriteOnly));
        older.write("an older kept file\n");
    }
    const SettingsStore::SaveResult saved =
        m_store.save(distinctState(), distinctMarks(false, true, false));
    EXPECT_TRUE(saved.written);
    EXPECT_TRUE(saved.replacedUnreadable);
    QFile keptFile(kept);
    ASSERT_TRUE(keptFile.open(QIODevice::ReadOnly));
    EXPECT_TRUE(keptFile.readAll() == oversized) << "the old file, whole, in place of the older";
    // The junk was over a mebibyte, so a few kilobytes show that the file was started afresh.
    EXPECT_LT(QFileInfo(path()).size(), 4096);
    EXPECT_EQ(QSettings(path(), QSettings::IniFormat).allKeys().size(),
              static_cast<qsizetype>(SettingKeys().size()))
        << "a clean file: no junk key";
    AppState loaded = startupState();
    GraphMarks loadedMarks;
    ASSERT_TRUE(m_store.load(loaded, loadedMarks).complete());
    EXPECT_EQ(loaded.sampleInterval, 250);
    EXPECT_FALSE(
        m_store.save(distinctState(), distinctMarks(false, true, false)).replacedUnreadable);
}

// A FIFO or a device in place of the file would be read without end.
TEST_F(SettingsStoreTest, FileThatIsNotARegularFileIsNotRead)
{
    // The link exists and can be opened, but reading from it has no end, and its reported size of
    // 0 would pass the size limit. The kind of file therefore has to be checked before reading.
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), path()));
    AppState state = startupState();
    GraphMarks marks;
    const auto result = m_store.load(state, marks);
    EXPECT_EQ(result.file, SettingsStore::FileState::Unreadable);
    EXPECT_EQ(state.sampleInterval, 1000);
    // Reading a single text takes the same precaution and returns the fallback that was passed in.
    EXPECT_EQ(
        m_store.readText(QStringLiteral("Graph"), QStringLiteral("Interval"), QStringLiteral("d")),
        QStringLiteral("d"));
}

TEST_F(SettingsStoreTest, SavingOverAReadableFileReplacesNothingUnreadable)
{
    // The old content is incomplete but can be parsed, so it is replaced without being counted as
    // unreadable.
    writeRaw("[Graph]\nInterval=500\n");
    const SettingsStore::SaveResult result =
        m_store.save(distinctState(), distinctMarks(false, true, false));
    EXPECT_TRUE(result.written);
    EXPECT_FALSE(result.replacedUnreadable);
}

// Kept deliberately: users who keep their configuration elsewhere link the file in.
TEST_F(SettingsStoreTest, SymlinkedFileIsWrittenThroughToItsTarget)
{
    const QString target = m_dir.filePath(QStringLiteral("dotfiles.ini"));
    const QString link = m_dir.filePath(QStringLiteral("linked.ini"));
    // Creates an empty target; the temporary object closes it at the end of the statement. An
    // empty file can be read, so nothing needs to be kept aside.
    QFile(target).open(QIODevice::WriteOnly);
    ASSERT_TRUE(QFile::link(target, link));
    const SettingsStore store(link);
    ASSERT_TRUE(store.save(distinctState(), distinctMarks(false, true, false)).written);
    // A save that put a new file in place of the given path would turn the link into a plain file
    // and leave the target as it was.
    EXPECT_EQ(QFileInfo(link).symLinkTarget(), target) << "the link stays a link";
    EXPECT_EQ(QSettings(target, QSettings::IniFormat).value("Graph/Interval").toString(),
              QStringLiteral(" 250"));
}

// The alarm limits: each side optional, an empty or absent key no limit, deadband and delay
// 0; a number written comes back as the same double.
TEST_F(SettingsStoreTest, AlarmLimitsRoundTripAndEmptyKeysMeanNone)
{
    AppState state = distinctState();
    // The order is low, high, deadband, delay. Slot 4 has no lower limit, and its upper limit of
    // 1e-7 checks that a small number also returns as the same double.
    state.slot(1).alarmLimits = {-2.5, 70.125, 0.5, 3.0};
    state.slot(4).alarmLimits = {std::nullopt, 1e-7, 0.0, 0.0};
    ASSERT_TRUE(m_store.save(state, GraphMarks{}));
    EXPECT_EQ(storedValue("Limits/High1").toString(), QStringLiteral("70.125"));
    EXPECT_EQ(storedValue("Limits/Low4").toString(), QString());
    EXPECT_EQ(storedValue("Limits/Deadband4").toString(), QString()) << "0 is written as empty";

    AppState loaded = startupState();
    GraphMarks marks;
    ASSERT_TRUE(m_store.load(loaded, marks).complete());
    EXPECT_EQ(loaded.saved.alarmLimits[0], state.slot(1).alarmLimits);
    EXPECT_EQ(loaded.saved.alarmLimits[3], state.slot(4).alarmLimits);
    // Slot 2 was never given a limit, so its empty keys have to come back as no limit and not as a
    // limit of 0.
    EXPECT_FALSE(loaded.saved.alarmLimits[1].hasAny());

    struct Case
    {
        const char* key;
        const char* text;
        bool readable;
    };
    const Case cases[] = {
        {"Limits/Low2", "12,5", true},     // a comma counts as a point
        {"Limits/High2", "  ", true},      // blank: no limit
        {"Limits/High3", "70 bar", false}, // not a number
        {"Limits/Deadband3", "-1", false}, // a deadband below 0 means nothing
        {"Limits/Delay5", "abc", false},
    };
    // All edits go into one file before the single load, so the bad keys are shown not to disturb
    // the good ones. A deadband below 0 is named among the unreadable keys, not among those out of
    // range.
    for (const Case& c : cases)
        writeKey(QString::fromLatin1(c.key), QString::fromLatin1(c.text));
    AppState edited = startupState();
    const auto result = m_store.load(edited, marks);
    for (const Case& c : cases)
        EXPECT_EQ(result.unreadableKeys.contains(QString::fromLatin1(c.key)), !c.readable) << c.key;
    EXPECT_EQ(edited.saved.alarmLimits[1].low, 12.5);
    EXPECT_FALSE(edited.saved.alarmLimits[1].high);
    EXPECT_EQ(edited.saved.alarmLimits[0].high, 70.125) << "the other keys are still read";
}

TEST(SettingKeys, TableOrderDefaultsAndSaveOrder)
{
    QStringList loadOrder;
    for (const SettingKey& key : SettingKeys())
        loadOrder << key.section + u'/' + key.key + u'=' + key.defaultText;
    // Key order and defaults are both fixed here. The positions follow from the groups: 12 display
    // keys, the topic, then 18 items, minimums and maximums, which puts Archive/File at index 31.
    EXPECT_EQ(loadOrder.mid(0, 14),
              QStringList({"Colors/BColor=12632256", "Colors/GCol1=12582912", "Colors/GCol2=65535",
                           "Colors/GCol3=16711935", "Colors/GCol4=255", "Colors/GCol5=1677690",
                           "Colors/GCol6=65280", "Graph/Interval=1000", "Graph/Points=100",
                           "Graph/Grid=TRUE", "Graph/Bipolar=TRUE", "Graph/Tiled=TRUE",
                           "LastCon/Topic=", "LastCon/Item1="}));
    EXPECT_EQ(loadOrder.size(), 63);
    EXPECT_EQ(loadOrder.mid(31, 8),
              QStringList({"Archive/File=", "Archive/Days=30", "Archive/MaxMB=1024",
                           "Historian/Server=", "Historian/Station=", "Historian/Days=365",
                           "Historian/ReadServer=", "Graph/ClockAxis=FALSE"}));
    // Four groups of six limit keys start at index 39, which makes Delay6 the last one at 62 and
    // the total 63.
    EXPECT_EQ(loadOrder.mid(39, 1), QStringList({"Limits/Low1="}));
    EXPECT_EQ(loadOrder.mid(62, 1), QStringList({"Limits/Delay6="}));
    EXPECT_EQ(loadOrder[19], QStringLiteral("Scaling/Min1="));
    EXPECT_EQ(loadOrder[25], QStringLiteral("Scaling/Max1="));

    // Same keys, different order: saving alternates Min and Max per slot, while loading reads all
    // minimums before the maximums.
    QStringList saveOrder;
    for (const SettingKey& key : SettingKeysInSaveOrder())
        saveOrder << key.key;
    // Saving writes the one Graph key that loading reads last before the interleaved scales.
    EXPECT_EQ(saveOrder.mid(19, 20),
              QStringList({"ClockAxis", "Min1", "Max1", "Min2", "Max2", "Min3", "Max3", "Min4",
                           "Max4", "Min5", "Max5", "Min6", "Max6", "File", "Days", "MaxMB",
                           "Server", "Station", "Days", "ReadServer"}));
    EXPECT_EQ(saveOrder.mid(39, 7),
              QStringList({"Low1", "Low2", "Low3", "Low4", "Low5", "Low6", "High1"}));
    // The first 19 keys, up to Item6, stand at the same places in both orders. The pattern cuts
    // the section in front and the default behind, so "Graph/Grid=TRUE" is compared as Grid.
    EXPECT_EQ(saveOrder.mid(0, 19),
              QStringList(loadOrder.mid(0, 19))
                  .replaceInStrings(QRegularExpression("^.*/|=.*$"), QString()));
}

TEST(SettingsStoreDefaultFile, UserScopeIniUnderOrvant)
{
    // Just the end of the path is compared, because the folder in front depends on the user and
    // the platform.
    EXPECT_TRUE(SettingsStore().fileName().endsWith(QStringLiteral("/Orvant/GraphicTool.ini")))
        << SettingsStore().fileName().toStdString();
}

} // namespace
} // namespace orvant
