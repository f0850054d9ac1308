// The fields of an item's information as users declare them, and the places a number the
// window formats itself takes.
#include "core/item_info_fields.h"
#include "core/number_helpers.h"

#include <gtest/gtest.h>
#include <limits>

namespace orvant {
namespace {

TEST(ItemInfoFields, DeclarationsAreItemFieldAndText)
{
    // The first "=" ends the field name, and the last colon before it ends the item. So
    // "plc:1:high=5" gives item plc:1 and field high, while the colon and second "=" in "Flow:
    // main=left" stay in the text. An empty text is accepted, an empty item or field name is not.
    // The degree sign is a literal of its own because C would otherwise be read as part of the hex
    // escape.
    const struct
    {
        const char* text;
        bool ok;
        const char *item, *name, *value;
    } cases[] = {
        {"TEMP:unit=\xc2\xb0"
         "C",
         true, "TEMP", "unit",
         "\xc2\xb0"
         "C"},
        {"area/flow:description=Flow: main=left", true, "area/flow", "description",
         "Flow: main=left"},
        {"plc:1:high=5", true, "plc:1", "high", "5"},
        {"TEMP:unit=", true, "TEMP", "unit", ""},
        {"TEMP=5", false, "", "", ""},
        {":unit=m", false, "", "", ""},
        {"TEMP:=m", false, "", "", ""},
        {"TEMP unit m", false, "", "", ""},
    };
    for (const auto& c : cases) {
        ItemInfoDeclaration d;
        // Stops on a mismatch, since the fields of d are compared only for an accepted
        // declaration.
        ASSERT_EQ(parseItemInfoDeclaration(QString::fromUtf8(c.text), &d), c.ok) << c.text;
        if (!c.ok)
            continue;
        EXPECT_EQ(d.item, QString::fromUtf8(c.item)) << c.text;
        EXPECT_EQ(d.name, QString::fromUtf8(c.name)) << c.text;
        EXPECT_EQ(d.text, QString::fromUtf8(c.value)) << c.text;
    }
}

TEST(ItemInfoFields, EachFieldTakesTextOfItsKindWithinItsBound)
{
    // The pairs mark the bounds: 32 characters for a unit, 255 for a description, whole numbers
    // from 0 to 15 for decimals. Limits must be finite numbers, so "inf" and "nan" are refused
    // although they can be read as doubles; blanks around a number are allowed.
    const struct
    {
        const char* name;
        QString text;
        bool ok;
    } cases[] = {
        {"unit", QString(32, u'u'), true},           {"unit", QString(33, u'u'), false},
        {"description", QString(255, u'd'), true},   {"description", QString(256, u'd'), false},
        {"low", QStringLiteral("-2.5"), true},       {"high", QStringLiteral(" 1e3 "), true},
        {"low", QStringLiteral("cold"), false},      {"high", QStringLiteral("inf"), false},
        {"alarm_low", QStringLiteral("nan"), false}, {"alarm_high", QStringLiteral("70"), true},
        {"decimals", QStringLiteral("0"), true},     {"decimals", QStringLiteral("15"), true},
        {"decimals", QStringLiteral("16"), false},   {"decimals", QStringLiteral("1.5"), false},
        {"colour", QStringLiteral("red"), false},
    };
    for (const auto& c : cases) {
        ItemInfo info;
        EXPECT_EQ(setItemInfoField(info, QLatin1String(c.name), c.text), c.ok)
            << c.name << "=" << c.text.left(40).toStdString();
        // A refused field must leave the information untouched, and each case starts from an empty
        // one to show it.
        EXPECT_EQ(info.isEmpty(), !c.ok || c.text.isEmpty()) << c.name;
    }
}

TEST(ItemInfoFields, OnlyARangeInOrderSurvivesTheBounds)
{
    // Low and high are judged as a pair: 5 to 5 is no range, so both are dropped. The infinite
    // alarm limit and the 20 decimals are out of bounds too, which leaves nothing.
    ItemInfo info;
    info.low = 5;
    info.high = 5;
    info.alarmHigh = std::numeric_limits<double>::infinity();
    info.decimals = 20;
    EXPECT_TRUE(boundedItemInfo(info).isEmpty());
    // Now 5 to 6 is in order and both ends stay. The low value set above is still there, so the
    // first call did not alter info.
    info.high = 6;
    const ItemInfo kept = boundedItemInfo(info);
    EXPECT_EQ(kept.low, 5.0);
    EXPECT_EQ(kept.high, 6.0);
    EXPECT_FALSE(kept.alarmHigh);
    EXPECT_FALSE(kept.decimals);
}

TEST(ItemInfoFields, DecimalsOfATextAreThoseItShows)
{
    // No result differs from 0: "2" shows zero places, while an exponent, "#FF" or "N/A" gives no
    // count at all. A decimal comma counts like a point, and a unit after the number is ignored.
    const struct
    {
        const char* text;
        std::optional<int> decimals;
    } cases[] = {
        {"2.00", 2},
        {"2", 0},
        {"-0.125", 3},
        {"12,5", 1},
        {"21.50 \xc2\xb0"
         "C",
         2},
        {".5", 1},
        {"7.", 0},
        {"1e6", {}},
        {"2.5E-3", {}},
        {"#FF", {}},
        {"N/A", {}},
        {"", {}},
        {"+3.10", 2},
    };
    for (const auto& c : cases)
        EXPECT_EQ(decimalsOfText(QString::fromUtf8(c.text)), c.decimals) << c.text;
}

TEST(ItemInfoFields, NumbersTakeTheItemsDecimalsElseAtLeastThoseOfItsLatestText)
{
    ItemInfo oneDecimal;
    oneDecimal.decimals = 1;
    ItemInfo none;
    // Zero decimals is a setting of its own and not the same as none set: 2.6 becomes 3 here,
    // where an unset item would keep its place.
    ItemInfo noDecimals;
    noDecimals.decimals = 0;
    // Without a setting, the larger of two counts wins: 2.125 needs three places and "3.50" shows
    // two, so three are used; 2 beside "2.00" gets two. A setting overrides both, and -0.04 at one
    // place becomes 0.0 without a minus sign.
    const struct
    {
        double value;
        ItemInfo info;
        const char* latest;
        const char* text;
    } cases[] = {
        {2, none, "2.00", "2.00"}, // as the live label shows
        {1.5, none, "5", "1.5"},   // never fewer places than the value has
        {2.125, none, "3.50", "2.125"},
        {-0.001, none, "0", "-0.001"},
        {0.5, none, "N/A", "0.5"},             // no number live: the general form
        {45.234, oneDecimal, "45.23", "45.2"}, // the item's decimals win
        {2, oneDecimal, "2", "2.0"},
        {-0.04, oneDecimal, "0", "0.0"},
        {2.6, noDecimals, "2", "3"},
    };
    // The second argument is the value in its general form, the text that remains when the latest
    // one is no number, as with 0.5 beside "N/A".
    for (const auto& c : cases)
        EXPECT_EQ(ItemNumberText(c.value, CommaToPoint(c.value), c.info, QLatin1String(c.latest)),
                  QLatin1String(c.text))
            << c.value << " beside " << c.latest;
    // The unit goes in brackets after the name; without a unit the name stands alone, with no
    // empty brackets.
    EXPECT_EQ(NameWithUnit(QStringLiteral("PV"), QStringLiteral("\u00B0C")),
              QStringLiteral("PV [\u00B0C]"));
    EXPECT_EQ(NameWithUnit(QStringLiteral("PV"), QString()), QStringLiteral("PV"));
}

} // namespace
} // namespace orvant
