// The map file, the read plan and the value conversions of orvant-dde modbus, without a
// device.
#include "tools/bridges/modbus/modbus_map.h"
#include "tools/bridges/modbus/modbus_options.h"

#include <gtest/gtest.h>

using namespace orvant::tools;
using orvant::ItemInfo;

namespace {

// Calls the map parser, the register conversions, the read planner and the option parser directly
// and compares what they return. Map text goes through parsed(), whose items feed the field checks
// and, as indexes from allOf(), the read plan, while the value tests build their items with item()
// and skip the parser. Refusals are tables of inputs paired with part of the expected message, run
// by one loop. parsed() returns a value, so it can only use EXPECT; a caller must check the list's
// size with ASSERT before it indexes the result.
QList<ModbusItem> parsed(const QByteArray& text)
{
    QList<ModbusItem> items;
    QString error;
    EXPECT_TRUE(parseModbusMap(text, &items, &error)) << error.toStdString();
    return items;
}

TEST(ModbusMap, BadLinesAreRefusedWithTheirNumberAndWhatIsWrong)
{
    // One byte over the 255 the parser allows for a name.
    const QByteArray longName(256, 'N');
    QByteArray tooMany;
    for (int i = 0; i <= 4096; ++i)
        tooMany += "I" + QByteArray::number(i) + " holding " + QByteArray::number(i % 60000) + "\n";
    // Most entries break one rule and keep the rest of the line valid. A 32-bit value takes two
    // registers, so at 65535 it would need 65536. TEMP after Temp shows that names are compared
    // without regard to case, and its line numbers 4 and 3 show that blank and comment lines are
    // counted.
    const struct
    {
        QByteArray text;
        const char* error;
    } cases[] = {
        {"A holding 0\nB\n", "line 2: ITEM KIND ADDRESS are needed"},
        {"A register 0", "line 1: \"register\" is not holding, input, coil or discrete"},
        {"A holding -1", "line 1: \"-1\" is not an address from 0 to 65535"},
        {"A holding 65536", "line 1: \"65536\" is not an address"},
        {"A holding 0x10", "line 1: \"0x10\" is not an address"},
        {"A holding 65535 float32", "line 1: a 32-bit value at 65535 runs past address 65535"},
        {"A holding 1 float64",
         "line 1: \"float64\" is not int16, uint16, int32, uint32 or float32"},
        {"A holding 1 0.1", "line 1: \"0.1\" is not int16"},
        {"A holding 1 int16 0", "line 1: SCALE \"0\" is not a number other than 0"},
        {"A holding 1 int16 1,5", "line 1: SCALE \"1,5\" is not a number"},
        {"A holding 1 int16 nan", "line 1: SCALE \"nan\" is not a number"},
        {"A holding 1 int16 1 x", "line 1: OFFSET \"x\" is not a number"},
        {"A holding 1 int16 1 0 m 0 9 x",
         "line 1: more than ITEM KIND ADDRESS TYPE SCALE OFFSET UNIT LOW HIGH"},
        {"A holding 1 int16 1 0 m 0", "line 1: LOW needs HIGH after it"},
        {"A holding 1 int16 1 0 m 9 0", "line 1: LOW \"9\" and HIGH \"0\" are not two numbers"},
        {"A holding 1 int16 1 0 m low 9", "line 1: LOW \"low\" and HIGH \"9\""},
        {"A holding 1 int16 1 0 " + QByteArray(33, 'u'), "line 1: UNIT \""},
        {"A coil 1 m", "line 1: a coil is one bit: no type, scale or offset"},
        {"A coil 1 int16", "line 1: a coil is one bit: no type, scale or offset"},
        {"# head\n\nTemp holding 0\n  TEMP input 3 # again\n",
         "line 4: \"TEMP\" is already on line 3"},
        {"Handshake holding 0", "line 1: \"Handshake\" is the bridge's own item"},
        {longName + " holding 0", "line 1: the item name is over 255 bytes"},
        {"A holding 0\n\xff holding 1\n", "line 2: not UTF-8 text"},
        {tooMany, "line 4097: more than 4096 items"},
        {"# only a comment\n", "no items"},
    };
    for (const auto& c : cases) {
        QList<ModbusItem> items;
        QString error;
        // Only the first 60 bytes are printed, as the text with too many items runs to thousands
        // of lines.
        EXPECT_FALSE(parseModbusMap(c.text, &items, &error)) << c.text.left(60).toStdString();
        // Compared from the start, so the line number is checked while an entry may leave out the
        // end of a long message.
        EXPECT_TRUE(error.startsWith(QLatin1String(c.error)))
            << c.text.left(60).toStdString() << " gave: " << error.toStdString();
    }
}

TEST(ModbusMap, FieldsDefaultsAndCommentsAreRead)
{
    // Mixes CRLF and LF line ends, a leading tab and a comment after the fields. None of them may
    // end up in a name or a value.
    const QList<ModbusItem> items = parsed("# PLC line 1\r\n"
                                           "TEMP holding 0 float32   # outlet\r\n"
                                           "\tFLOW input 10 int16 0.1 -5\n"
                                           "Level holding 7\n"
                                           "Pump coil 3\n"
                                           "Alarm discrete 65535\n");
    // Stops the test here if the count is wrong, since the lines below index the list.
    ASSERT_EQ(items.size(), 5);
    EXPECT_EQ(items[0].name, QStringLiteral("TEMP"));
    EXPECT_EQ(items[0].type, ModbusType::Float32);
    EXPECT_EQ(items[0].lineNumber, 2);
    // Width is in registers: a float32 fills two of 16 bits.
    EXPECT_EQ(items[0].width(), 2);
    EXPECT_EQ(items[1].kind, ModbusKind::Input);
    EXPECT_EQ(items[1].address, 10);
    EXPECT_DOUBLE_EQ(items[1].scale, 0.1);
    EXPECT_DOUBLE_EQ(items[1].offset, -5);
    // Input registers and discrete inputs are read-only in Modbus; holding registers and coils can
    // be written.
    EXPECT_FALSE(items[1].isWritable());
    // Level names no type, scale or offset, so it gets int16 and a scale of 1. The coil below gets
    // Bit from its kind alone.
    EXPECT_EQ(items[2].type, ModbusType::Int16);
    EXPECT_DOUBLE_EQ(items[2].scale, 1);
    EXPECT_EQ(items[3].type, ModbusType::Bit);
    EXPECT_TRUE(items[3].isWritable());
    // The last address is allowed for an item that takes one place, unlike the float32 at 65535 in
    // the refusals.
    EXPECT_EQ(items[4].address, 65535);
    EXPECT_FALSE(items[4].isWritable());
}

// A unit and a display range after OFFSET; today's lines without them describe nothing.
TEST(ModbusMap, UnitAndRangeFollowTheOffset)
{
    // The literal is split after \xb0 because a hex escape takes in as many hex digits as follow,
    // and the C of the unit would be read as one of them.
    const QList<ModbusItem> items = parsed("TEMP holding 0 float32 1 0 \xc2\xb0"
                                           "C 0 120\n"
                                           "FLOW input 10 int16 0.1 -5 m3/h # no range\n"
                                           "LEVEL holding 7 int16 1 0 - -2.5 2.5\n"
                                           "PLAIN holding 8 int16 0.1\n"
                                           "PUMP coil 3\n");
    ASSERT_EQ(items.size(), 5);
    ItemInfo temp;
    temp.unit = QStringLiteral("\u00B0C");
    temp.low = 0.0;
    temp.high = 120.0;
    EXPECT_EQ(items[0].info, temp);
    // Only the unit is set: LOW and HIGH may be left out together, and the comment after the unit
    // is not taken for them.
    ItemInfo flow;
    flow.unit = QStringLiteral("m3/h");
    EXPECT_EQ(items[1].info, flow);
    // A "-" in the UNIT place means no unit, which lets a line give a range without one. The minus
    // of -2.5 still belongs to the number.
    ItemInfo level;
    level.low = -2.5;
    level.high = 2.5;
    EXPECT_EQ(items[2].info, level);
    // A scale alone does not count as a description.
    EXPECT_TRUE(items[3].info.isEmpty());
    EXPECT_TRUE(items[4].info.isEmpty());
}

// Builds an item without the parser. The name X is what the range messages quote, as in "X takes 0
// to 65535". Kind and address keep their defaults.
ModbusItem item(ModbusType type, double scale = 1, double offset = 0)
{
    ModbusItem result;
    result.name = QStringLiteral("X");
    result.type = type;
    result.scale = scale;
    result.offset = offset;
    return result;
}

TEST(ModbusValues, ValuesAreTheShortestTextOfTheirType)
{
    // The text is raw * scale + offset. 0xFFFB is 65531 unsigned and 65531 - 65536 = -5 signed;
    // 0xFFFF at scale 0.1 and offset -40 is -1 * 0.1 - 40 = -40.1. In doubles 3 * 0.1 is slightly
    // more than 0.3, yet the text must be "0.3". Negative zero reads as "0", and 1e-6 is written
    // without an exponent.
    const struct
    {
        ModbusItem item;
        // A 16-bit type is read from the first register; the second is filler there.
        uint16_t registers[2];
        // Tells which register holds the upper half: 0xFFFE7960 is {0xFFFE, 0x7960} with HighFirst
        // and {0x7960, 0xFFFE} with LowFirst.
        WordOrder order;
        const char* text;
    } cases[] = {
        {item(ModbusType::Int16), {0xFFFB, 0}, WordOrder::HighFirst, "-5"},
        {item(ModbusType::Uint16), {0xFFFB, 0}, WordOrder::HighFirst, "65531"},
        {item(ModbusType::Int16), {7, 0}, WordOrder::HighFirst, "7"},
        {item(ModbusType::Int32), {0xFFFE, 0x7960}, WordOrder::HighFirst, "-100000"},
        {item(ModbusType::Int32), {0x7960, 0xFFFE}, WordOrder::LowFirst, "-100000"},
        {item(ModbusType::Uint32), {0xB2D0, 0x5E00}, WordOrder::HighFirst, "3000000000"},
        {item(ModbusType::Uint32), {0x5E00, 0xB2D0}, WordOrder::LowFirst, "3000000000"},
        {item(ModbusType::Float32), {0x41AC, 0x0000}, WordOrder::HighFirst, "21.5"},
        {item(ModbusType::Float32), {0x3DCC, 0xCCCD}, WordOrder::HighFirst, "0.1"},
        {item(ModbusType::Float32), {0xCCCD, 0x3DCC}, WordOrder::LowFirst, "0.1"},
        {item(ModbusType::Float32), {0x40E0, 0x0000}, WordOrder::HighFirst, "7"},
        {item(ModbusType::Float32), {0x8000, 0x0000}, WordOrder::HighFirst, "0"},
        {item(ModbusType::Float32, 10), {0x3DCC, 0xCCCD}, WordOrder::HighFirst, "1"},
        {item(ModbusType::Float32, 2, 1), {0x412C, 0x0000}, WordOrder::HighFirst, "22.5"},
        {item(ModbusType::Int16, 0.1), {215, 0}, WordOrder::HighFirst, "21.5"},
        {item(ModbusType::Int16, 0.1), {3, 0}, WordOrder::HighFirst, "0.3"},
        {item(ModbusType::Int16, 0.1, -40), {0xFFFF, 0}, WordOrder::HighFirst, "-40.1"},
        {item(ModbusType::Uint32, 0.001), {0x0001, 0x0000}, WordOrder::HighFirst, "65.536"},
        {item(ModbusType::Uint16, 1, 0.5), {2, 0}, WordOrder::HighFirst, "2.5"},
        {item(ModbusType::Uint16, 1e-6), {1, 0}, WordOrder::HighFirst, "0.000001"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(modbusValueText(c.item, c.registers, c.order), QLatin1String(c.text))
            << c.text << " from " << std::hex << c.registers[0] << " " << c.registers[1];
    }
}

TEST(ModbusValues, WrittenTextsGiveTheRegistersThatReadBackToThem)
{
    // Writing runs the formula backwards, (text - offset) / scale, and rounds for integer types:
    // 21.5 / 0.1 gives 215, and (22.5 - 1) / 2 gives 10.75, which is 0x412C0000 as a float32.
    const struct
    {
        ModbusItem item;
        const char* text;
        WordOrder order;
        uint16_t registers[2];
        // Kept apart from the text because the two can differ: "1.6" is stored as 2 in an int16,
        // and " +12 " loses its blanks and sign.
        const char* readBack;
    } cases[] = {
        {item(ModbusType::Int16), "-5", WordOrder::HighFirst, {0xFFFB, 0}, "-5"},
        {item(ModbusType::Int16), "1.6", WordOrder::HighFirst, {2, 0}, "2"},
        {item(ModbusType::Int16), " +12 ", WordOrder::HighFirst, {12, 0}, "12"},
        {item(ModbusType::Uint16), "65535", WordOrder::HighFirst, {0xFFFF, 0}, "65535"},
        {item(ModbusType::Int32), "-100000", WordOrder::LowFirst, {0x7960, 0xFFFE}, "-100000"},
        {item(ModbusType::Uint32),
         "3000000000",
         WordOrder::HighFirst,
         {0xB2D0, 0x5E00},
         "3000000000"},
        {item(ModbusType::Float32), "0.1", WordOrder::HighFirst, {0x3DCC, 0xCCCD}, "0.1"},
        {item(ModbusType::Float32), "21.5", WordOrder::LowFirst, {0x0000, 0x41AC}, "21.5"},
        {item(ModbusType::Float32, 2, 1), "22.5", WordOrder::HighFirst, {0x412C, 0x0000}, "22.5"},
        {item(ModbusType::Int16, 0.1), "21.5", WordOrder::HighFirst, {215, 0}, "21.5"},
        {item(ModbusType::Int16, 0.1, -40), "-40.1", WordOrder::HighFirst, {0xFFFF, 0}, "-40.1"},
        {item(ModbusType::Bit), "1", WordOrder::HighFirst, {1, 0}, "1"},
    };
    for (const auto& c : cases) {
        uint16_t registers[2] = {0, 0};
        QString error;
        ASSERT_TRUE(
            modbusRegistersForText(c.item, QLatin1String(c.text), c.order, registers, &error))
            << c.text << ": " << error.toStdString();
        EXPECT_EQ(registers[0], c.registers[0]) << c.text;
        // A one-register item makes no promise about the second register, so that is compared for
        // 32-bit types only.
        if (c.item.width() == 2) {
            EXPECT_EQ(registers[1], c.registers[1]) << c.text;
        }
        // Reads back the registers just produced, not those of the table, so both directions are
        // checked against each other.
        EXPECT_EQ(modbusValueText(c.item, registers, c.order), QLatin1String(c.readBack)) << c.text;
    }
}

TEST(ModbusValues, TextsOutsideTheTypeAreRefusedWithTheRange)
{
    // The limit applies to the raw value after scaling and rounding, and the message gives it in
    // the item's own units. At scale 0.1, 6553.6 is raw 65536, one too many, so the range ends at
    // 6553.5. Scale -1 turns the ends round: raw 32767 is -32767 and raw -32768 is 32768, and the
    // lower one is still named first. "inf" is refused although a float32 could hold it.
    const struct
    {
        ModbusItem item;
        const char* text;
        const char* error;
    } cases[] = {
        {item(ModbusType::Int16), "32768", "32768 is out of range: X takes -32768 to 32767"},
        {item(ModbusType::Int16), "-32768.6", "out of range: X takes -32768 to 32767"},
        {item(ModbusType::Uint16), "-1", "-1 is out of range: X takes 0 to 65535"},
        {item(ModbusType::Uint16, 0.1), "6553.6", "X takes 0 to 6553.5"},
        {item(ModbusType::Int16, -1), "40000", "X takes -32767 to 32768"},
        {item(ModbusType::Uint32), "4294967296", "X takes 0 to 4294967295"},
        {item(ModbusType::Float32), "1e39", "is out of range: X takes -3402823"},
        {item(ModbusType::Int16), "1,5", "\"1,5\" is not a number"},
        {item(ModbusType::Int16), "", "\"\" is not a number"},
        {item(ModbusType::Float32), "inf", "\"inf\" is not a number"},
        {item(ModbusType::Bit), "2", "\"2\" is not 0 or 1"},
        {item(ModbusType::Bit), "true", "\"true\" is not 0 or 1"},
    };
    for (const auto& c : cases) {
        uint16_t registers[2] = {0xAAAA, 0xAAAA};
        QString error;
        EXPECT_FALSE(modbusRegistersForText(c.item, QLatin1String(c.text), WordOrder::HighFirst,
                                            registers, &error))
            << c.text;
        // Looked for anywhere in the message, since several entries leave out its beginning.
        EXPECT_TRUE(error.contains(QLatin1String(c.error)))
            << c.text << " gave: " << error.toStdString();
    }
}

// The planner takes indexes into the item list rather than items, so a group's items can be
// compared with the positions of the map lines.
QList<int> allOf(const QList<ModbusItem>& items)
{
    QList<int> indexes;
    for (qsizetype i = 0; i < items.size(); ++i)
        indexes.append(int(i));
    return indexes;
}

TEST(ModbusReadPlan, GroupsSpanGapsWithinTheRequestLimitsPerTable)
{
    // One request can carry 125 registers or 2000 bits. A to C cover 0 to 124, exactly 125, and
    // the unused addresses between them are read along. D needs 124 and 125, which would make 126,
    // so it starts a new group. Coils 0 to 1999 fill one request and 2000 falls outside it.
    const QList<ModbusItem> items = parsed("A holding 0\n"
                                           "B holding 100 float32\n" // ends at 102
                                           "C holding 124\n"         // 0..124: 125 registers
                                           "D holding 124 int32\n"   // would make 126
                                           "E input 0\n"
                                           "F coil 0\n"
                                           "G coil 1999\n"
                                           "H coil 2000\n"
                                           "I discrete 5\n");
    const QList<ModbusReadGroup> groups = groupModbusReads(items, allOf(items));
    ASSERT_EQ(groups.size(), 6);
    EXPECT_EQ(groups[0].kind, ModbusKind::Holding);
    EXPECT_EQ(groups[0].first, 0);
    EXPECT_EQ(groups[0].count, 125);
    EXPECT_EQ(groups[0].items, (QList<int>{0, 1, 2}));
    // Register 124 is read twice, for C in the first group and for D here, because an item is not
    // cut across two requests.
    EXPECT_EQ(groups[1].first, 124);
    EXPECT_EQ(groups[1].count, 2);
    EXPECT_EQ(groups[2].kind, ModbusKind::Input);
    EXPECT_EQ(groups[3].kind, ModbusKind::Coil);
    EXPECT_EQ(groups[3].count, 2000);
    EXPECT_EQ(groups[3].items, (QList<int>{5, 6}));
    EXPECT_EQ(groups[4].first, 2000);
    EXPECT_EQ(groups[5].kind, ModbusKind::Discrete);
    EXPECT_EQ(groups[5].first, 5);
    EXPECT_EQ(groups[5].count, 1);
}

TEST(ModbusReadPlan, AFailedGroupSplitsUntilEachItemStandsAlone)
{
    // A, B and C take registers 0, 5 to 6 and 20, near enough for one read of 21 registers.
    const QList<ModbusItem> items = parsed("A holding 0\nB holding 5 float32\nC holding 20\n");
    const QList<ModbusReadGroup> whole = groupModbusReads(items, allOf(items));
    ASSERT_EQ(whole.size(), 1);
    const QList<ModbusReadGroup> halves = splitModbusGroup(whole[0], items);
    ASSERT_EQ(halves.size(), 2);
    // Three items split into one and two. The halves get bounds of their own: the second runs from
    // 5 to 20, 16 registers, and no longer covers the gap after A.
    EXPECT_EQ(halves[0].items, QList<int>{0});
    EXPECT_EQ(halves[0].first, 0);
    EXPECT_EQ(halves[0].count, 1);
    EXPECT_EQ(halves[1].items, (QList<int>{1, 2}));
    EXPECT_EQ(halves[1].first, 5);
    EXPECT_EQ(halves[1].count, 16);
    // A group of one item comes back as a single group, not as an empty list. Code that splits
    // repeatedly has to take a size of 1 as the end.
    const QList<ModbusReadGroup> alone = splitModbusGroup(halves[0], items);
    ASSERT_EQ(alone.size(), 1);
    EXPECT_EQ(alone[0].items, QList<int>{0});
}

TEST(ModbusOptions, OptionsAreBoundedAndNamesRequired)
{
    ModbusOptions options;
    QString error;
    // Covers both ways to give a value, --unit=7 and --period 50, and uses the lowest period and
    // the highest timeout that are accepted. The brackets keep the colons of an IPv6 address apart
    // from the port and are not part of the host.
    ASSERT_TRUE(parseModbusOptions({"--device", "[::1]:1502", "--unit=7", "--period", "50",
                                    "--timeout", "2000", "--word-order", "low", "--allow-writes",
                                    "map.txt", "PLC", "LINE1"},
                                   &options, &error))
        << error.toStdString();
    EXPECT_EQ(options.host, QStringLiteral("::1"));
    EXPECT_EQ(options.port, 1502);
    EXPECT_EQ(options.unit, 7);
    EXPECT_EQ(options.periodMs, 50);
    EXPECT_EQ(options.timeoutMs, 2000);
    EXPECT_EQ(options.wordOrder, WordOrder::LowFirst);
    EXPECT_TRUE(options.allowWrites);
    EXPECT_EQ(options.mapFile, QStringLiteral("map.txt"));

    // A fresh object, so nothing from the parse above can pass for a default.
    ModbusOptions defaults;
    ASSERT_TRUE(parseModbusOptions({"--device", "plc1", "m", "S", "T"}, &defaults, &error));
    EXPECT_EQ(defaults.port, 502);
    EXPECT_EQ(defaults.unit, 1);
    EXPECT_EQ(defaults.periodMs, 1000);
    EXPECT_EQ(defaults.timeoutMs, 1000);
    EXPECT_FALSE(defaults.allowWrites);

    // The numbers lie just outside their limits: 49 and 60001 for the period, 2001 for the
    // timeout, 256 for the unit. Port 0 makes the whole device text invalid.
    const struct
    {
        QStringList args;
        const char* error;
    } cases[] = {
        {{"m", "S", "T"}, "--device HOST[:PORT] is needed"},
        {{"--device", "h", "m", "S"}, "MAPFILE, SERVER and TOPIC are needed"},
        {{"--device", "h:0", "m", "S", "T"}, "is not HOST or HOST:PORT"},
        {{"--device", "h", "--period", "49", "m", "S", "T"}, "--period is 50 to 60000 ms"},
        {{"--device", "h", "--period", "60001", "m", "S", "T"}, "--period is 50 to 60000 ms"},
        {{"--device", "h", "--timeout", "2001", "m", "S", "T"}, "--timeout is 50 to 2000 ms"},
        {{"--device", "h", "--unit", "256", "m", "S", "T"}, "--unit is a number from 0 to 255"},
        {{"--device", "h", "--word-order", "big", "m", "S", "T"}, "--word-order is high or low"},
        {{"--device", "h", "--writes", "m", "S", "T"}, "unknown option --writes"},
    };
    for (const auto& c : cases) {
        ModbusOptions wrong;
        EXPECT_FALSE(parseModbusOptions(c.args, &wrong, &error)) << c.args.join(' ').toStdString();
        EXPECT_TRUE(error.contains(QLatin1String(c.error)))
            << c.args.join(' ').toStdString() << " gave: " << error.toStdString();
    }
}

} // namespace
