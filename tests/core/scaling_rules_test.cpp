/*
 * Checks the arithmetic and the text rules for scale limits apart from any dialog. Observed
 * maximum and minimum values are turned into suggested texts or into a pair of bounds, typed texts
 * are normalised or mirrored, and at the end all slots are checked together and read as singles. A
 * marker stands for a missing value throughout, and most expectations are exact texts, because the
 * rules pass numbers on as text.
 */
#include "core/number_helpers.h"
#include "core/scaling_rules.h"
#include "core/string_table.h"

#include <gtest/gtest.h>
#include <limits>

namespace orvant {
namespace {

const Value kNone = Value::marker();
Value d(double v)
{
    return Value::fromDouble(v);
}

TEST(ScalingKeys, MKeyFillsFromTheObservedRange)
{
    EXPECT_EQ(MaxKeyText(d(12.5)), QStringLiteral("12.5"));
    EXPECT_EQ(MaxKeyText(Value::fromSingle(31.0F)), QStringLiteral("31"));
    EXPECT_EQ(MaxKeyText(kNone), QStringLiteral("-")) << "no value yet: no number to offer";

    struct Case
    {
        float scaleMin;
        Value max;
        Value min;
        const char* expect;
    };
    // A signal counts as constant when both ends are present and equal, and the lower text is then
    // -2 times the value: 4 gives -8 and a single of 16 gives -32. In the other rows the current
    // scaleMin is written out.
    const Case cases[] = {
        {-5.0F, d(3), d(-7), "-5"},     // a varying signal: the current lower bound
        {-5.0F, d(4), d(4), "-8"},      // constant: minus twice the value
        {-5.0F, d(-2.5), d(-2.5), "5"}, // constant negative: twice its magnitude
        {-5.0F, d(0), d(0), "0"},       // constant zero
        {0.25F, kNone, kNone, "0.25"},  // nothing received: the bound stays
        {0.25F, d(4), kNone, "0.25"},   // half a range is no constant signal
        {-1.0F, Value::fromSingle(16.0F), Value::fromSingle(16.0F), "-32"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MinKeyText(c.scaleMin, c.max, c.min), QString::fromLatin1(c.expect)) << c.expect;
}

TEST(ScalingBoxes, LeavingABoxNormalisesItsText)
{
    struct Case
    {
        const char* typed;
        const char* shown;
    };
    // Readable text is replaced by the text of its number, which is why 2.50 loses its zero and
    // blanks around a number vanish. Text without a leading number becomes 0, while blank text
    // becomes the marker's "-".
    const Case cases[] = {
        {"1,5", "1.5"},
        {"#1F", "31"},
        {"#FFFF", "-1"},
        {"", "-"},
        {"   ", "-"},
        {"-", "-"},
        {"12abc", "12"},
        {"abc", "0"},
        {"2.50", "2.5"},
        {"1e3", "1000"},
        {" -4.75 ", "-4.75"},
        // Unreadable hexadecimal stays as typed for OK to report; it must not end anything.
        {"#", "#"},
        {"#zz", "#zz"},
        {"x#", "x#"},
        {"#123456789", "#123456789"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NormalizedValueText(QString::fromLatin1(c.typed)), QString::fromLatin1(c.shown))
            << c.typed;
}

TEST(ScalingBoxes, BipolarMirrorsTheUpperBound)
{
    struct Case
    {
        const char* high;
        const char* low;
    };
    // The mirror is taken from the number and not by putting a minus in front: #10 reads as 16 and
    // gives -16, and 0 gets no sign. Unreadable text yields "-" here, unlike normalising, which
    // leaves it as typed.
    const Case cases[] = {{"50", "-50"}, {"-3.5", "3.5"}, {"0", "0"},   {"#10", "-16"},
                          {"-", "-"},    {"", "-"},       {"#zz", "-"}, {"1e3", "-1000"}};
    for (const Case& c : cases)
        EXPECT_EQ(MirroredLowText(QString::fromLatin1(c.high)), QString::fromLatin1(c.low))
            << c.high;
}

TEST(ScalingSet, ObservedBoundsInBothModes)
{
    struct Case
    {
        const char* name;
        Value max;
        Value min;
        bool bipolar;
        std::optional<ScaleBounds> expect;
    };
    // Bipolar bounds use the larger magnitude of the two ends, so -2 and -5 give -5 to 5; all zero
    // would leave no width and becomes -1 to 1. Normal bounds take the ends as they are and widen
    // a constant by one outward step. A missing end gives no bounds, and neither does 1e300, which
    // no single can hold.
    const Case cases[] = {
        {"bipolar zero", d(0), d(0), true, ScaleBounds{-1, 1}},
        {"bipolar wider below", d(3), d(-7), true, ScaleBounds{-7, 7}},
        {"bipolar wider above", d(7), d(-3), true, ScaleBounds{-7, 7}},
        {"bipolar all negative", d(-2), d(-5), true, ScaleBounds{-5, 5}},
        {"bipolar zero max, negative min", d(0), d(-3), true, ScaleBounds{-3, 3}},
        {"bipolar equal magnitudes", d(4), d(-4), true, ScaleBounds{-4, 4}},
        {"normal differing", d(10.5), d(-2), false, ScaleBounds{-2, 10.5F}},
        {"normal constant", d(5), d(5), false, ScaleBounds{RoundScaleDown(5), RoundScaleUp(5)}},
        {"normal constant zero", d(0), d(0), false, ScaleBounds{-0.01F, 0.01F}},
        {"no value, normal", kNone, kNone, false, std::nullopt},
        {"no value, bipolar", kNone, kNone, true, std::nullopt},
        {"half a range", d(3), kNone, true, std::nullopt},
        {"beyond single", d(1e300), d(0), false, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ObservedBounds(c.max, c.min, c.bipolar), c.expect) << c.name;

    // The table row for a constant signal computes its expectation with the same rounding
    // functions, so the literal 4.99 and 5.01 here are what fixes the actual numbers.
    const auto constant = ObservedBounds(d(5), d(5), false);
    ASSERT_TRUE(constant);
    EXPECT_LT(constant->low, 5.0F);
    EXPECT_GT(constant->high, 5.0F);
    EXPECT_EQ(CommaToPoint(constant->low), QStringLiteral("4.99"));
    EXPECT_EQ(CommaToPoint(constant->high), QStringLiteral("5.01"));
}

TEST(ScalingOk, ReadBoundRefusesWhatHoldsNoSingle)
{
    EXPECT_EQ(ReadBound(QStringLiteral("12abc")), 12.0F);
    EXPECT_EQ(ReadBound(QStringLiteral("#FFFF")), -1.0F);
    EXPECT_EQ(ReadBound(QStringLiteral("3.4e38")), 3.4e38F);
    // The refusals have different causes: blanks and "-" read as the marker, # texts fail to
    // parse, 1e39 is a valid double but too large for a single, and 1e999 exceeds even a double.
    // 3.4e38 above is just inside the range.
    for (const char* text : {"", " ", "-", "#", "#GG", "1e39", "-1e39", "1e999"})
        EXPECT_FALSE(ReadBound(QString::fromLatin1(text))) << text;
}

class ScalingOkCheck : public ::testing::Test
{
protected:
    void SetUp() override { LoadStringTable(QStringLiteral("en")); }

    static BoundTexts pair(const char* low, const char* high)
    {
        return {QString::fromLatin1(low), QString::fromLatin1(high)};
    }
};

TEST_F(ScalingOkCheck, RangesAreCheckedInSlotOrder)
{
    using O = ScaleCheck::Outcome;
    struct Case
    {
        const char* name;
        // The position in this list is the slot, counted from 1 in the result. An entry without a
        // value is an unused slot.
        SlotBoundTexts texts;
        O outcome;
        int slot;
        bool lowBox;
        const char* message;
    };
    // Slots are checked in order and the first problem is reported alone: with 3 over 1 in slot 2,
    // the bad pair in slot 3 goes unmentioned. A range message shows the numbers as read, so "1,5"
    // appears as 1.5, while a text that is no number is quoted as typed. lowBox is true where the
    // lower text is the unreadable one; a wrong range leaves it false. Slot 0 means no problem.
    const Case cases[] = {
        {"equal bounds",
         {pair("0", "100"), pair("10", "10")},
         O::InvalidRange,
         2,
         false,
         "Min has to be less then Max!\r10 >= 10"},
        {"lower above upper",
         {pair("5", "2")},
         O::InvalidRange,
         1,
         false,
         "Min has to be less then Max!\r5 >= 2"},
        {"equal once read",
         {pair("1,5", "1.5")},
         O::InvalidRange,
         1,
         false,
         "Min has to be less then Max!\r1.5 >= 1.5"},
        {"first offender wins",
         {std::nullopt, pair("3", "1"), pair("9", "-9")},
         O::InvalidRange,
         2,
         false,
         "Min has to be less then Max!\r3 >= 1"},
        {"emptied upper box",
         {pair("0", "-")},
         O::NotANumber,
         1,
         false,
         "\"-\" is not a numeric value!"},
        {"bad hexadecimal below",
         {pair("#", "10")},
         O::NotANumber,
         1,
         true,
         "\"#\" is not a numeric value!"},
        {"beyond single",
         {pair("0", "1"), pair("0", "1e40")},
         O::NotANumber,
         2,
         false,
         "\"1e40\" is not a numeric value!"},
        {"unused slots are skipped", {std::nullopt, pair("0", "1")}, O::Accepted, 0, false, ""},
    };
    for (const Case& c : cases) {
        const ScaleCheck check = CheckBoundTexts(c.texts);
        EXPECT_EQ(check.outcome, c.outcome) << c.name;
        EXPECT_EQ(check.slot, c.slot) << c.name;
        EXPECT_EQ(check.lowBox, c.lowBox) << c.name;
        EXPECT_EQ(check.message, QString::fromLatin1(c.message)) << c.name;
    }
}

TEST_F(ScalingOkCheck, AcceptedBoundsAreReadAsSingles)
{
    // Slots left unset hold no texts and must come back without bounds at the same index, so the
    // result stays aligned with the slots.
    SlotBoundTexts texts;
    texts[0] = pair("-2,5", "#1F");
    texts[2] = pair("0.1", "12abc");
    const ScaleCheck check = CheckBoundTexts(texts);
    ASSERT_EQ(check.outcome, ScaleCheck::Outcome::Accepted);
    // The bounds come from the parsed texts: "-2,5" with a comma, "#1F" as 31, and below "12abc"
    // as 12.
    EXPECT_EQ(check.bounds[0], (ScaleBounds{-2.5F, 31.0F}));
    EXPECT_EQ(check.bounds[2], (ScaleBounds{0.1F, 12.0F}));
    for (int i : {1, 3, 4, 5})
        EXPECT_FALSE(check.bounds.at(static_cast<std::size_t>(i))) << "slot " << i + 1;
}

} // namespace
} // namespace orvant
