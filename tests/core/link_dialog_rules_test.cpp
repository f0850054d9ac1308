/*
 * Runs the link dialog's decision functions on plain values, with no window open. The first tests
 * pass a check box state and some flags through one function and compare the whole resulting box,
 * so its value and its enabled flag are checked together. The later ones cover change flags that
 * are used up when taken, the text form in which a typed value is kept and written, and message
 * wording, which depends on the string table loaded beforehand.
 */
#include "core/link_dialog_rules.h"
#include "core/number_helpers.h"
#include "core/string_table.h"

#include <gtest/gtest.h>

namespace orvant {
namespace {

constexpr ItemBox kUnchecked{BoxValue::Unchecked, true};
constexpr ItemBox kChecked{BoxValue::Checked, true};
constexpr ItemBox kGrayed{BoxValue::Grayed, true};
constexpr ItemBox kOffDisabled{BoxValue::Unchecked, false};

TEST(ConnectionBoxRules, ServerOrTopicApplied)
{
    struct Case
    {
        ItemBox before;
        bool itemEmpty;
        bool relinkAll;
        ItemBox after;
    };
    // An empty item wins over relinkAll: the first row sets both and still ends disabled. For a
    // named item without a relink, a disabled box becomes enabled and unchecked, while a grayed
    // one keeps its state.
    const Case cases[] = {
        {kChecked, true, true, kOffDisabled}, // an empty item is never enabled
        {kGrayed, true, false, kOffDisabled},
        {kGrayed, false, false, kGrayed}, // loading keeps a failed slot grayed
        {kOffDisabled, false, false, kUnchecked},
        {kGrayed, false, true, kChecked}, // a new server or topic checks every named item
        {kOffDisabled, false, true, kChecked},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BoxAfterServerTopic(c.before, c.itemEmpty, c.relinkAll), c.after)
            << int(c.before.value) << c.itemEmpty << c.relinkAll;
}

TEST(ConnectionBoxRules, ItemAppliedUngraysOnly)
{
    // Leaving the grayed state also enables the box, so {Grayed, false} ends as {Unchecked, true}.
    // The enabling depends on the grayed value: a box that is unchecked and disabled comes back
    // disabled.
    EXPECT_EQ(BoxAfterItemApplied({BoxValue::Grayed, false}), kUnchecked);
    EXPECT_EQ(BoxAfterItemApplied(kChecked), kChecked);
    EXPECT_EQ(BoxAfterItemApplied(kOffDisabled), kOffDisabled);
}

TEST(ConnectionBoxRules, TestRow)
{
    struct Case
    {
        ItemBox before;
        bool itemEmpty;
        bool testAll;
        ItemBox after;
        bool open;
    };
    // In these rows open is true exactly when the item is named and either testAll is set or the
    // box was checked before. With testAll a named item's box comes back enabled and unchecked.
    const Case cases[] = {
        {kChecked, true, true, kOffDisabled, false}, // empty items are never tested
        {kChecked, true, false, kOffDisabled, false},
        {kGrayed, false, true, kUnchecked, true}, // Test tries every named item
        {kOffDisabled, false, true, kUnchecked, true},
        {kChecked, false, false, kChecked, true}, // OK and loading test checked items only
        {kGrayed, false, false, kGrayed, false},
        {kUnchecked, false, false, kUnchecked, false},
    };
    for (const Case& c : cases) {
        const RowTest row = TestRow(c.before, c.itemEmpty, c.testAll);
        EXPECT_EQ(row.box, c.after) << int(c.before.value) << c.itemEmpty << c.testAll;
        EXPECT_EQ(row.open, c.open) << int(c.before.value) << c.itemEmpty << c.testAll;
    }
}

TEST(ConnectionChangeFlags, TakenOnceAndPerField)
{
    ChangeFlags flags;
    flags.mark(ConnectionField::Server);
    flags.mark(ChangeFlags::item(6));
    // Taking a field that was not marked returns false and leaves the other marks alone, so item 6
    // can still be taken after item 5 failed. isSet looks at Server without using it up; clear()
    // is what drops it.
    EXPECT_FALSE(flags.take(ConnectionField::Topic));
    EXPECT_FALSE(flags.take(ChangeFlags::item(5)));
    EXPECT_TRUE(flags.take(ChangeFlags::item(6)));
    EXPECT_FALSE(flags.take(ChangeFlags::item(6))) << "a change is applied once";
    EXPECT_TRUE(flags.isSet(ConnectionField::Server));
    flags.clear();
    EXPECT_FALSE(flags.take(ConnectionField::Server));
}

TEST(ConnectionObserved, MarkerTakesTheTestedValue)
{
    EXPECT_EQ(ObservedAfterTest(Value::marker(), QStringLiteral("12,5")), Value::fromDouble(12.5));
    EXPECT_EQ(ObservedAfterTest(Value::fromDouble(3), QStringLiteral("12.5")),
              Value::fromDouble(3));
    EXPECT_TRUE(ObservedAfterTest(Value::marker(), QString()).isMarker());
    EXPECT_TRUE(ObservedAfterTest(Value::marker(), QStringLiteral("#")).isMarker())
        << "an unreadable value leaves the marker";
}

TEST(WriteValueRules, NewValueKeptAsNormalizedValueText)
{
    // The text is read as a value and written out again, so 1e3 is kept as 1000, and sixteen
    // digits are rounded to the fifteen that a double is written with.
    const std::pair<const char*, const char*> cases[] = {
        {"12,5", "12.5"},
        {"#FF", "255"},
        {"", "-"},
        {"  ", "-"},
        {"-", "-"},
        {"13", "13"},
        {"1e3", "1000"},
        {"abc", "0"},
        {"#", "#"}, // not a value: kept as typed
        {"1234567890123456", "1.23456789012346E+15"},
    };
    for (const auto& [typed, kept] : cases)
        EXPECT_EQ(NormalizedValueText(QString::fromUtf8(typed)), QString::fromUtf8(kept)) << typed;
}

TEST(WriteValueRules, PointZeroAppendedOnlyForPointValues)
{
    // The rule compares texts, not numbers: .0 is added when the current text holds a point and
    // the typed one does not. After 12.5 a typed 13 becomes 13.0, 13.25 stays, and a lone - turns
    // into -.0.
    const std::tuple<const char*, const char*, const char*> cases[] = {
        {"12.5", "13", "13.0"},   {"12", "13", "13"},  {"12.5", "13.25", "13.25"},
        {"DDE-Error!", "4", "4"}, {"0.5", "-", "-.0"},
    };
    for (const auto& [current, typed, written] : cases)
        EXPECT_EQ(TextToWrite(QString::fromUtf8(current), QString::fromUtf8(typed)),
                  QString::fromUtf8(written))
            << current << " " << typed;
}

TEST(LinkDialogMessages, ExactTexts)
{
    // The expected wording is that of the English table, so it is loaded before the first message
    // is built.
    LoadStringTable(QStringLiteral("en"));
    EXPECT_EQ(LinkMessageTitle(QStringLiteral("QDSV|PID1"), QStringLiteral("PID1.PV")),
              QStringLiteral("QDSV|PID1|PID1.PV"));
    EXPECT_EQ(ReadErrorWithNumber(282, QStringLiteral("gone")),
              QStringLiteral("DDE Read-Error! 282\r\ngone"));
    EXPECT_EQ(ReadErrorText(QStringLiteral("gone")), QStringLiteral("DDE Read-Error!\r\ngone"));
    EXPECT_EQ(WriteErrorText(QStringLiteral("busy")), QStringLiteral("DDE Write-Error!\r\nbusy"));
    EXPECT_EQ(LinkErrorReportText(290, QStringLiteral("big")),
              QStringLiteral("Error number : 290\r\n\"big\""));
}

} // namespace
} // namespace orvant
