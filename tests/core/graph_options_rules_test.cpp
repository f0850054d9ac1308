/*
 * Checks the rules for the interval and point count that a user types as text. IsNumericText
 * judges a text as a whole, while CheckIntervalText and CheckPointsText return either a rounded
 * value or a message. Those two test the range first, on the number the text begins with, and only
 * then refuse a text that is not numeric throughout. Messages come from the loaded string table,
 * which is shared state, so each test starts by loading English.
 */
#include "core/graph_options_rules.h"
#include "core/string_table.h"

#include <gtest/gtest.h>

namespace orvant {
namespace {

class GraphOptionsRules : public ::testing::Test
{
protected:
    // Runs before each test, so English is back even if the German test stops early at its ASSERT.
    void SetUp() override { LoadStringTable(QStringLiteral("en")); }
};

TEST_F(GraphOptionsRules, WhatCountsAsNumericWhenLeavingABox)
{
    for (const char* text : {"150", " 150 ", "-5", "+5", "1.5e3", "0.5", ".5", "1E2"})
        EXPECT_TRUE(IsNumericText(QString::fromLatin1(text))) << text;
    // Blanks are accepted around a number but not inside it or alone. A decimal comma, an exponent
    // without digits and the hexadecimal forms are refused.
    for (const char* text : {"", " ", "abc", "12abc", "1,5", "1 50", "1e", "1.2.3", "&H64", "#64"})
        EXPECT_FALSE(IsNumericText(QString::fromLatin1(text))) << text;
    EXPECT_EQ(NotNumericMessage(QStringLiteral("12abc")),
              QStringLiteral("\"12abc\" is not a numeric value!"));
}

// Value and message exclude each other: a refused text has no value, an accepted one has an empty
// message.
struct OptionCase
{
    const char* text;
    std::optional<int> value;
    const char* message;
};

TEST_F(GraphOptionsRules, IntervalLimitsAndRounding)
{
    // The two blanks before the limit are part of the expected text.
    const char* tooShort = "Timer Interval should be at least  100 ms";
    const char* tooLong = "Timer Interval should be at most  10000 ms";
    // The range is tested before rounding: 99.9 would round to 100 but is refused as too short.
    const OptionCase cases[] = {
        {"99", std::nullopt, tooShort},
        {"99.9", std::nullopt, tooShort},
        {"abc", std::nullopt, tooShort}, // no leading number reads as 0
        {"100", 100, ""},
        {" 250 ", 250, ""},
        {"10000", 10000, ""},
        {"10001", std::nullopt, tooLong},
        {"1e5", std::nullopt, tooLong},
        {"150.5", 150, ""}, // halves to the even neighbour
        {"151.5", 152, ""},
        {"200.4", 200, ""},
        {"1e3", 1000, ""},
        // Numeric only at its start: the range check passes, the whole text is refused.
        {"150abc", std::nullopt, "\"150abc\" is not a numeric value!"},
        {"1 50", std::nullopt, "\"1 50\" is not a numeric value!"},
    };
    for (const OptionCase& c : cases) {
        const OptionCheck check = CheckIntervalText(QString::fromLatin1(c.text));
        EXPECT_EQ(check.value, c.value) << c.text;
        EXPECT_EQ(check.message, QString::fromLatin1(c.message)) << c.text;
    }
}

TEST_F(GraphOptionsRules, PointLimitsAndRounding)
{
    const char* outOfRange = "No of points has to be between 10 and  400";
    // An empty text reads as 0 and so gets the range message, not the one about numeric values.
    // 15.5 and 16.5 both give 16, the even neighbour, and 399.5 may round up to the limit itself.
    const OptionCase cases[] = {
        {"9", std::nullopt, outOfRange},
        {"9.99", std::nullopt, outOfRange},
        {"10", 10, ""},
        {"400", 400, ""},
        {"401", std::nullopt, outOfRange},
        {"", std::nullopt, outOfRange},
        {"15.5", 16, ""},
        {"16.5", 16, ""},
        {"399.5", 400, ""},
        {"50x", std::nullopt, "\"50x\" is not a numeric value!"},
    };
    for (const OptionCase& c : cases) {
        const OptionCheck check = CheckPointsText(QString::fromLatin1(c.text));
        EXPECT_EQ(check.value, c.value) << c.text;
        EXPECT_EQ(check.message, QString::fromLatin1(c.message)) << c.text;
    }
}

TEST_F(GraphOptionsRules, MessagesFollowTheLoadedLanguage)
{
    ASSERT_TRUE(LoadStringTable(QStringLiteral("de")));
    EXPECT_EQ(CheckPointsText(QStringLiteral("5")).message, ResText(179) + QStringLiteral(" 400"));
    EXPECT_EQ(NotNumericMessage(QStringLiteral("x")), QStringLiteral("\"x\"") + ResText(174));
    // Shows that the German text really differs from the built-in one; otherwise the comparisons
    // above would also pass with an untranslated table.
    EXPECT_NE(ResText(174), BuiltInText(174));
    LoadStringTable(QStringLiteral("en"));
}

} // namespace
} // namespace orvant
