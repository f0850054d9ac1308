/*
 * Pins how numbers travel between text and value: reading typed or received text, writing singles
 * and doubles with a decimal point, short exponent forms, and scale limits rounded outward. Most
 * tests are tables of input and exact output; three more draw random singles from seeded
 * generators to check that text reads back closely enough and that rounded limits enclose the
 * value. Further tests repeat some conversions under a decimal-comma locale and cover how server
 * and topic names are joined into a link name and its caption. Locale and string table are
 * process-wide, so the tests that change them set them back.
 */
#include "core/number_helpers.h"
#include "core/string_table.h"
#include "tests/support/recording_reporter.h"

#include <QLocale>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>
#include <limits>
#include <random>
#include <string>

namespace orvant {
namespace {

constexpr float kFltMax = std::numeric_limits<float>::max();

// Runs a test under a decimal-comma locale, in Qt and, where installed, in the C library.
class GermanLocale : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_oldQt = QLocale();
        // A null locale argument asks for the current name without changing it. The name is copied
        // into a string because a later setlocale call may overwrite the returned buffer.
        m_oldC = std::setlocale(LC_NUMERIC, nullptr);
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        // setlocale returns null and changes nothing when the locale is not installed. The tests
        // then still run with the Qt half set to German.
        m_cLocaleIsGerman = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
    }
    void TearDown() override
    {
        // Both settings belong to the process, so leaving them German would change the number
        // formatting of the tests that run afterwards.
        QLocale::setDefault(m_oldQt);
        std::setlocale(LC_NUMERIC, m_oldC.c_str());
    }

    bool m_cLocaleIsGerman = false;

private:
    QLocale m_oldQt;
    std::string m_oldC;
};

// Blank text or an exact "-" gives the marker, while " -" with a leading blank is read as a number
// and gives 0. A # makes the value a Single even with text in front of it, as in x#FF; the &H form
// gives a Double.
TEST(ParseValue, ReadsNumbersMarkersAndHexadecimal)
{
    using K = Value::Kind;
    struct Case
    {
        const char* text;
        K kind;
        double value;
    };
    // Hexadecimal is signed by its digit count. Up to four digits are taken as 16 bits, so #FFFF
    // is -1 and #8000 is -32768, and eight digits as 32 bits, so #FFFFFFFF is -1. A leading zero
    // avoids the sign: #0FFFF has five digits and gives 65535.
    const Case cases[] = {
        {"", K::Marker, 0},
        {"   ", K::Marker, 0},
        {" \t\r\n", K::Marker, 0},
        {"-", K::Marker, 0},
        {" -", K::Double, 0},
        {"12,5", K::Double, 12.5},
        {"1,234,5", K::Double, 1.234},
        {"1 000,5", K::Double, 1000.5},
        {"12,5e1", K::Double, 125},
        {"#1F", K::Single, 31},
        {"x#FF", K::Single, 255},
        {"#ff", K::Single, 255},
        {"#FFFF", K::Single, -1},
        {"#7FFF", K::Single, 32767},
        {"#8000", K::Single, -32768},
        {"#0FFFF", K::Single, 65535},
        {"#10000", K::Single, 65536},
        {"#FFFFFFFF", K::Single, -1},
        {"#80000000", K::Single, -2147483648.0},
        {"# 1F\r\n", K::Single, 31},
        {"1.5e3", K::Double, 1500},
        {"DDE-Error!", K::Double, 0},
        {"12abc", K::Double, 12},
        {"1 2", K::Double, 12},
        {"1.5 E02", K::Double, 150},
        {"\t-3.5\n", K::Double, -3.5},
        {"1\r\n", K::Double, 1},
        {".5", K::Double, 0.5},
        {"-.5", K::Double, -0.5},
        {"+7", K::Double, 7},
        {"1.5E", K::Double, 1.5},
        {"1e+2", K::Double, 100},
        {"1e-2", K::Double, 0.01},
        {"1..2", K::Double, 1},
        {"1.2.3", K::Double, 1.2},
        {"E5", K::Double, 0},
        {"&HFF", K::Double, 255},
        {"&hFFFF", K::Double, -1},
        {"&H1,5", K::Double, 1},
        {"&HZ", K::Double, 0},
        {"-&H10", K::Double, 0},
        {"1E-400", K::Double, 0},
    };
    // In the decimal rows just the first comma becomes a point and reading stops at the first
    // character that does not fit: "1,234,5" turns into 1.234,5 and yields 1.234. Blanks inside
    // are dropped, so "1 2" is 12. Text with no leading number, such as "DDE-Error!", gives 0
    // instead of a failure, and 1E-400 underflows to 0.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto v = ParseValue(QString::fromUtf8(c.text));
        // Must hold before the lines below use v, because reading an empty optional is undefined.
        ASSERT_TRUE(v.has_value());
        EXPECT_EQ(v->kind(), c.kind);
        EXPECT_DOUBLE_EQ(v->toDouble(), c.value);
    }
}

TEST(ParseValue, ReportsFailureForBadHexadecimalAndOverflow)
{
    // After a # the reader is strict: there must be one to eight hexadecimal digits, with no sign,
    // inner blank, second # or 0x. The &H form fails here for nine digits, although &HZ is read as
    // 0. A decimal number fails when it exceeds the range of a double, as 1E400 does.
    const char* failures[] = {"#",           "#G",     "#123456789", "#-1",
                              "# ",          "#FF FF", "#1#2",       "#0x1F",
                              "&H123456789", "1E400",  "-1,5E400",   "1e99999999999999999999"};
    for (const char* text : failures)
        EXPECT_FALSE(ParseValue(QString::fromUtf8(text)).has_value()) << text;
    // The same overflow seen through both readers: DecimalReading turns it into 0, which cannot be
    // told from a real zero, while TryDecimalReading keeps the failure visible.
    EXPECT_EQ(DecimalReading(QStringLiteral("1E400")), 0.0);
    EXPECT_FALSE(TryDecimalReading(QStringLiteral("1E400")).has_value());
}

TEST_F(GermanLocale, ParseValueAndCommaToPointIgnoreTheProcessLocale)
{
    // A step that went through locale-aware conversion would show here, for instance by writing
    // 12,5 or by reading 12.5 as something other than 12.5.
    EXPECT_DOUBLE_EQ(ParseValue(QStringLiteral("12.5"))->toDouble(), 12.5);
    EXPECT_DOUBLE_EQ(ParseValue(QStringLiteral("12,5"))->toDouble(), 12.5);
    EXPECT_EQ(CommaToPoint(12.5F), QStringLiteral("12.5"));
    EXPECT_EQ(CommaToPoint(-2.5), QStringLiteral("-2.5"));
    EXPECT_EQ(CommaToPoint(1234567.0F), QStringLiteral("1234567"));
    EXPECT_EQ(FormatExponent(123.456, ExponentStyle::Spaced), QStringLiteral("1.23 E02"));
    EXPECT_EQ(RoundScaleDown(123.456F), 122.0F);
    EXPECT_EQ(ReadWholeNumber(QStringLiteral("-2.5")), -2.5);
    if (!m_cLocaleIsGerman)
        std::printf("note: de_DE.UTF-8 not installed; only the Qt locale was German\n");
}

TEST(CommaToPoint, WritesSinglesWithSevenDigits)
{
    struct Case
    {
        float value;
        const char* text;
    };
    // Seven significant digits decide the form. 9999999 fits and stays plain, while 12345678 needs
    // eight and becomes 1.234568E+07. On the small side 0.0001 is still plain and 0.00001 switches
    // to 1E-05. Negative zero loses its sign.
    const Case cases[] = {
        {12.5F, "12.5"},
        {0.1F, "0.1"},
        {100.0F, "100"},
        {0.0F, "0"},
        {-0.0F, "0"},
        {-2.5F, "-2.5"},
        {1.0F / 3.0F, "0.3333333"},
        {1234567.0F, "1234567"},
        {9999999.0F, "9999999"},
        {12345678.0F, "1.234568E+07"},
        {16777216.0F, "1.677722E+07"},
        {0.0001F, "0.0001"},
        {-0.000123F, "-0.000123"},
        {0.00001F, "1E-05"},
        {1e20F, "1E+20"},
        {kFltMax, "3.402823E+38"},
        {std::numeric_limits<float>::denorm_min(), "1.401298E-45"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CommaToPoint(c.value), QString::fromUtf8(c.text)) << c.text;
}

TEST(CommaToPoint, WritesDoublesWithFifteenDigits)
{
    struct Case
    {
        double value;
        const char* text;
    };
    // Fifteen digits hide the noise of binary fractions: 0.1 + 0.2 is stored as slightly more than
    // 0.3 and is written as 0.3.
    const Case cases[] = {
        {0.1 + 0.2, "0.3"},
        {1.0 / 3.0, "0.333333333333333"},
        {123456789012345.0, "123456789012345"},
        {1234567890123456.0, "1.23456789012346E+15"},
        {-1e-300, "-1E-300"},
        {12.5, "12.5"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CommaToPoint(c.value), QString::fromUtf8(c.text)) << c.text;
}

TEST(CommaToPoint, ValuesAndTexts)
{
    EXPECT_EQ(CommaToPoint(Value::marker()), QStringLiteral("-"));
    EXPECT_EQ(CommaToPoint(Value::fromSingle(0.1F)), QStringLiteral("0.1"));
    EXPECT_EQ(CommaToPoint(Value::fromDouble(0.1)), QStringLiteral("0.1"));
    // The text overload swaps the first comma and parses nothing, so a second comma and ordinary
    // words pass through unchanged.
    EXPECT_EQ(CommaToPoint(QStringLiteral("1,234,5")), QStringLiteral("1.234,5"));
    EXPECT_EQ(CommaToPoint(QStringLiteral("-")), QStringLiteral("-"));
    EXPECT_EQ(CommaToPoint(QStringLiteral("abc")), QStringLiteral("abc"));
}

// Every single that is the nearest to a decimal of at most seven digits, at every
// magnitude, must come back unchanged through its text.
TEST(CommaToPoint, SevenDigitSinglesReadBackUnchanged)
{
    // The constant seed repeats the same sequence on each run with the same library, so a failing
    // number can be found again.
    std::mt19937 random(20240611);
    // The mantissa has exactly seven digits. Together with the exponents the values run from 1e-38
    // to 9.999999e37, which stays below the largest single; the lowest ones fall among the
    // subnormals and are skipped.
    std::uniform_int_distribution<int> mantissa(1000000, 9999999);
    std::uniform_int_distribution<int> exponent(-44, 31);
    for (int n = 0; n < 100000; ++n) {
        const QString decimal = QStringLiteral("%1e%2").arg(mantissa(random)).arg(exponent(random));
        const auto f = static_cast<float>(decimal.toDouble());
        if (f == 0.0F || !std::isfinite(f) || std::fpclassify(f) == FP_SUBNORMAL)
            continue;
        // Odd rounds use the negative value, so both signs are covered by the one loop.
        const QString text = CommaToPoint(n % 2 ? -f : f);
        ASSERT_EQ(ParseValue(text)->toSingle(), n % 2 ? -f : f) << text.toStdString();
    }
}

// Any single at all comes back within half a unit of its seventh digit.
TEST(CommaToPoint, AnySingleReadsBackWithinSevenDigits)
{
    std::mt19937 random(7);
    std::uniform_int_distribution<std::uint32_t> bits;
    for (int n = 0; n < 100000; ++n) {
        float f = 0;
        const std::uint32_t b = bits(random);
        // Copying the bits turns any 32-bit pattern into a float without breaking the aliasing
        // rules. Random patterns spread over all exponents, and those that form NaN or infinity
        // are skipped.
        std::memcpy(&f, &b, sizeof f);
        if (!std::isfinite(f) || std::fpclassify(f) == FP_SUBNORMAL || f == 0.0F)
            continue;
        const double back = ParseValue(CommaToPoint(f))->toDouble();
        // Half a unit of the seventh digit is relatively largest for a leading 1: 0.0000005 on
        // 1.000000, or 5e-7. The bound is a little wider to allow for rounding in the comparison
        // itself. The text is read back as a double, since rounding to a single would hide part of
        // the error.
        ASSERT_LE(std::abs(back - f), 5.0000001e-7 * std::abs(f)) << f;
    }
}

TEST(FormatExponent, BothPatterns)
{
    struct Case
    {
        double value;
        const char* compact;
        const char* spaced;
    };
    // The mantissa keeps two decimals and the exponent at least two digits, with a minus sign but
    // no plus. 999.7 is 9.997E02, whose mantissa would round to 10.00, so it has to move up to
    // 1.00E03. Negative zero is written like zero.
    const Case cases[] = {
        {123.456, "1.23E02", "1.23 E02"},
        {0.00123, "1.23E-03", "1.23 E-03"},
        {12345678, "1.23E07", "1.23 E07"},
        {-0.000123456, "-1.23E-04", "-1.23 E-04"},
        {0, "0.00E00", "0.00 E00"},
        {-0.0, "0.00E00", "0.00 E00"},
        {999.7, "1.00E03", "1.00 E03"},
        {-999.7, "-1.00E03", "-1.00 E03"},
        {5, "5.00E00", "5.00 E00"},
        {0.125, "1.25E-01", "1.25 E-01"},
        {1e100, "1.00E100", "1.00 E100"},
        {-4.567e-3, "-4.57E-03", "-4.57 E-03"},
        {2.5e-300, "2.50E-300", "2.50 E-300"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FormatExponent(c.value, ExponentStyle::Compact), QString::fromUtf8(c.compact));
        EXPECT_EQ(FormatExponent(c.value, ExponentStyle::Spaced), QString::fromUtf8(c.spaced));
    }
}

TEST(LimitText, PlainUpToSevenCharactersElseExponent)
{
    struct Case
    {
        float value;
        const char* text;
    };
    // The limit counts characters, sign and point included. 123456.8 has eight and becomes
    // 1.23E05; 1234567 has seven and stays, but with a minus sign it has eight and changes.
    // 0.00001 is already the short text 1E-05 and is not rewritten as 1.00E-05.
    const Case cases[] = {
        {12.5F, "12.5"},           {123456.8F, "1.23E05"},
        {-0.000123F, "-1.23E-04"}, {1234567.0F, "1234567"},
        {12345678.0F, "1.23E07"},  {-1234567.0F, "-1.23E06"},
        {0.00001F, "1E-05"},       {0, "0"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LimitText(c.value), QString::fromUtf8(c.text)) << c.text;
}

TEST(RoundScale, ThirdDigitOutward)
{
    struct Case
    {
        float x;
        float down;
        float up;
    };
    // The results are those of rounding to three digits and then moving one unit of the third
    // digit. 123.456 becomes 123 and gives 122 and 124. 999.7 rounds up to 1.00E03, where the unit
    // is 10, giving 990 and 1010. Zero has no digits to take a unit from and uses 0.01.
    const Case cases[] = {
        {123.456F, 122.0F, 124.0F}, {0.001234F, 0.00122F, 0.00124F}, {-123.456F, -124.0F, -122.0F},
        {0.0F, -0.01F, 0.01F},      {999.7F, 990.0F, 1010.0F},       {-999.7F, -1010.0F, -990.0F},
        {1.0F, 0.99F, 1.01F},       {-1.0F, -1.01F, -0.99F},         {9.996F, 9.9F, 10.1F},
        {1.125F, 1.11F, 1.13F},     {100.0F, 99.0F, 101.0F},         {3e38F, 2.99e38F, 3.01e38F},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        EXPECT_EQ(RoundScaleDown(c.x), c.down);
        EXPECT_EQ(RoundScaleUp(c.x), c.up);
    }
}

// Near the largest single the step up leaves the float range, and among subnormals
// one unit of the third digit is smaller than the spacing of the floats.
TEST(RoundScale, StaysFiniteAndOutwardAtTheEndsOfTheFloatRange)
{
    const float denormMin = std::numeric_limits<float>::denorm_min();
    const float edges[] = {kFltMax,       3.4e38F, 3.399e38F, denormMin,
                           3 * denormMin, 1e-44F,  1e-40F,    std::numeric_limits<float>::min()};
    for (float x : edges) {
        // Each edge is tried with both signs, since stepping down from -x meets the same limit as
        // stepping up from x.
        for (float v : {x, -x}) {
            SCOPED_TRACE(v);
            const float down = RoundScaleDown(v);
            const float up = RoundScaleUp(v);
            EXPECT_TRUE(std::isfinite(down));
            EXPECT_TRUE(std::isfinite(up));
            // No finite float lies beyond the largest one, so the strict comparison cannot hold
            // there. The value itself is the expected answer, checked after the loop.
            if (v != -kFltMax) {
                EXPECT_LT(down, v);
            }
            if (v != kFltMax) {
                EXPECT_GT(up, v);
            }
        }
    }
    EXPECT_EQ(RoundScaleUp(kFltMax), kFltMax);
    EXPECT_EQ(RoundScaleDown(-kFltMax), -kFltMax);
    EXPECT_EQ(RoundScaleDown(denormMin), 0.0F);
}

TEST(RoundScale, AlwaysBelowAndAboveOverTheWholeRange)
{
    std::mt19937 random(42);
    std::uniform_int_distribution<std::uint32_t> bits;
    for (int n = 0; n < 100000; ++n) {
        float x = 0;
        const std::uint32_t b = bits(random);
        std::memcpy(&x, &b, sizeof x);
        // Subnormals stay in this sample; just NaN, infinity and the two outermost values, which
        // have no finite neighbour on one side, are left out.
        if (!std::isfinite(x) || std::abs(x) == kFltMax)
            continue;
        const float down = RoundScaleDown(x);
        const float up = RoundScaleUp(x);
        ASSERT_LT(down, x) << x;
        ASSERT_GT(up, x) << x;
        ASSERT_TRUE(std::isfinite(down) && std::isfinite(up)) << x;
    }
}

TEST(ShortItemName, PartAfterTheLastPoint)
{
    // A name that ends in a point has an empty short name, and one without a point is its own
    // short name.
    const std::pair<const char*, const char*> cases[] = {
        {"A.B.C", "C"}, {"ABC", "ABC"}, {"A.", ""}, {"", ""}, {".x", "x"}, {"R1.Value", "Value"},
    };
    for (const auto& [name, shortName] : cases)
        EXPECT_EQ(ShortItemName(QString::fromUtf8(name)), QString::fromUtf8(shortName)) << name;
}

class LinkTopic : public ::testing::Test
{
protected:
    // The refusal message and the captions are compared with the English wording, so that table is
    // loaded before each test.
    void SetUp() override { LoadStringTable(QStringLiteral("en")); }
    test::RecordingReporter reporter;
};

TEST_F(LinkTopic, JoinsOrRefuses)
{
    struct Case
    {
        QString server;
        QString topic;
        bool noConnectionBefore;
        QString result;
        bool noConnectionAfter;
        bool message;
    };
    // These two names sit on either side of the length limit: 32 characters are joined, 33 are
    // refused.
    const QString server32(32, u'S');
    const QString server33(33, u'S');
    // The flag is written on success as well as on refusal: the second row starts with true and
    // ends with false. An empty server or topic is refused silently; the name that is too long
    // also produces a message.
    const Case cases[] = {
        {"QDSV", "PID1", false, "QDSV|PID1", false, false},
        {"QDSV", "PID1", true, "QDSV|PID1", true, false},
        {server32, "T", false, server32 + "|T", false, false},
        {server33, "T", false, "", true, true},
        {"", "T", false, "", true, false},
        {"S", "", false, "", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.server.toStdString() + "|" + c.topic.toStdString());
        // The rows share one reporter, so messages of an earlier row would otherwise spoil the
        // count.
        reporter.messages.clear();
        bool noConnection = c.noConnectionBefore;
        EXPECT_EQ(BuildLinkTopic(c.server, c.topic, noConnection, reporter), c.result);
        EXPECT_EQ(noConnection, c.noConnectionAfter);
        // Stops the test on a wrong count, so messages[0] is read below when it exists.
        ASSERT_EQ(reporter.messages.size(), c.message ? 1U : 0U);
        if (c.message) {
            EXPECT_FALSE(reporter.messages[0].warning);
            EXPECT_EQ(reporter.messages[0].title, c.server);
            EXPECT_EQ(reporter.messages[0].text, QStringLiteral("Server name is too long!\r\n"));
        }
    }
}

TEST_F(LinkTopic, ConnectionCaption)
{
    bool noConnection = true;
    // A flag that is already set decides the caption by itself, although both names here could be
    // joined.
    EXPECT_EQ(ConnectionCaption(noConnection, "QDSV", "PID1", reporter),
              QStringLiteral(" - (No DDE conncetion)"));
    noConnection = false;
    EXPECT_EQ(ConnectionCaption(noConnection, "QDSV", "PID1", reporter),
              QStringLiteral(" - (QDSV|PID1)"));
    EXPECT_FALSE(noConnection);
    // With the flag clear the names are joined; the empty topic makes that fail, and the flag
    // comes back set through the reference without any message.
    EXPECT_EQ(ConnectionCaption(noConnection, "QDSV", "", reporter),
              QStringLiteral(" - (No DDE conncetion)"));
    EXPECT_TRUE(noConnection);
    EXPECT_TRUE(reporter.messages.empty());
}

TEST_F(LinkTopic, ConnectionCaptionFollowsTheLoadedLanguage)
{
    LoadStringTable(QStringLiteral("de"));
    bool noConnection = true;
    EXPECT_EQ(ConnectionCaption(noConnection, "", "", reporter),
              QStringLiteral(" - (Keine DDE-Verbindung)"));
    // Nothing else undoes the switch to German, as the loaded table outlives the test.
    LoadStringTable(QStringLiteral("en"));
}

} // namespace
} // namespace orvant
