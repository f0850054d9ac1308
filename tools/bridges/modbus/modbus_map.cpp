/*
 * Reads the map file that ties item names to Modbus addresses, plans the read requests and
 * converts between registers and text. Each line passes through parseLine() into an item, and the
 * first problem stops the whole map with its line number. Grouping works on indexes into that item
 * list, so the list must not change while groups are in use. Reading applies SCALE and OFFSET to
 * the raw number, and writing undoes them, rounds and checks the range before any register is
 * filled.
 */
#include "tools/bridges/modbus/modbus_map.h"

#include "core/item_info_fields.h"
#include "dde/transport/protocol.h"
#include "tools/common/item_limits.h"

#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QStringDecoder>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace orvant::tools {

namespace {

// Modbus carries an address in 16 bits.
constexpr int kMaxAddress = 65535;

struct KindName
{
    const char* name;
    ModbusKind kind;
};
// The order matters beyond the lookup: groupModbusReads() walks this table, so holding registers
// are read first and discrete inputs last.
constexpr KindName kKinds[] = {{"holding", ModbusKind::Holding},
                               {"input", ModbusKind::Input},
                               {"coil", ModbusKind::Coil},
                               {"discrete", ModbusKind::Discrete}};

// Bit has no name here, since parseLine() derives it from the kind.
struct TypeName
{
    const char* name;
    ModbusType type;
};
constexpr TypeName kTypes[] = {{"int16", ModbusType::Int16},
                               {"uint16", ModbusType::Uint16},
                               {"int32", ModbusType::Int32},
                               {"uint32", ModbusType::Uint32},
                               {"float32", ModbusType::Float32}};

// Reads the whole text as a finite number, independent of the locale. "1,5" fails because the
// parse stops at the comma, and "inf" or "nan" fail the last check. *value may be changed even
// when the result is false.
bool parseNumber(const QString& text, double* value)
{
    QByteArray bytes = text.trimmed().toLatin1();
    // from_chars does not accept a leading plus sign.
    if (bytes.startsWith('+'))
        bytes.remove(0, 1);
    if (bytes.isEmpty())
        return false;
    const char* end = bytes.constData() + bytes.size();
    const auto result = std::from_chars(bytes.constData(), end, *value);
    return result.ec == std::errc() && result.ptr == end && std::isfinite(*value);
}

bool parseAddress(const QString& text, int* address)
{
    bool ok = false;
    *address = text.toInt(&ok, 10);
    // toInt() would take "+5", which is refused here. Base 10 also keeps out "0x10".
    return ok && !text.startsWith(QLatin1Char('+')) && *address >= 0 && *address <= kMaxAddress;
}

// The item's line without its comment, split at blanks.
QStringList fieldsOf(QString line)
{
    // The mark counts anywhere in the line, so neither a name nor a unit can contain it.
    const qsizetype hash = line.indexOf(QLatin1Char('#'));
    if (hash >= 0)
        line.truncate(hash);
    // Leading blanks and the carriage return of a CRLF file give no empty fields, and a blank line
    // gives an empty list.
    return line.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
}

// UNIT [LOW HIGH] after OFFSET: what the bridge answers to ItemInfo. "-" is no unit.
QString parseDescription(const QStringList& fields, ModbusItem* item)
{
    if (fields.size() > 6 && fields.at(6) != QLatin1String("-") &&
        !setItemInfoField(item->info, QLatin1String(kInfoUnit), fields.at(6)))
        return QStringLiteral("UNIT \"%1\" is over %2 characters")
            .arg(fields.at(6))
            .arg(kMaxUnitLength);
    // Eight fields end with LOW. Seven or fewer have no limits, and nine have both.
    if (fields.size() == 8)
        return QStringLiteral("LOW needs HIGH after it");
    if (fields.size() < 9)
        return {};
    double low = 0;
    double high = 0;
    // Written as a negation so that equal limits are refused too.
    if (!parseNumber(fields.at(7), &low) || !parseNumber(fields.at(8), &high) || !(low < high))
        return QStringLiteral("LOW \"%1\" and HIGH \"%2\" are not two numbers, the lower first")
            .arg(fields.at(7), fields.at(8));
    item->info.low = low;
    item->info.high = high;
    return {};
}

// Fills the item from its fields and returns the problem, or an empty string when the line is
// good. After a problem the item is only partly filled. Fields left out keep the defaults of
// ModbusItem.
QString parseLine(const QStringList& fields, ModbusItem* item)
{
    if (fields.size() < 3)
        return QStringLiteral("ITEM KIND ADDRESS are needed");
    if (fields.size() > 9)
        return QStringLiteral("more than ITEM KIND ADDRESS TYPE SCALE OFFSET UNIT LOW HIGH");
    item->name = fields.at(0);
    if (!dde::nameFitsLimit(item->name))
        return QStringLiteral("the item name is over %1 bytes").arg(dde::kMaxNameBytes);
    // ModbusBridge answers pokes to this name itself, so a mapped item could never be written
    // under it.
    if (dde::sameName(item->name, QLatin1String(dde::kHandshakeItem)))
        return QStringLiteral("\"%1\" is the bridge's own item").arg(item->name);
    const auto kind = std::find_if(std::begin(kKinds), std::end(kKinds), [&](const KindName& k) {
        return fields.at(1) == QLatin1String(k.name);
    });
    if (kind == std::end(kKinds))
        return QStringLiteral("\"%1\" is not holding, input, coil or discrete").arg(fields.at(1));
    item->kind = kind->kind;
    if (!parseAddress(fields.at(2), &item->address))
        return QStringLiteral("\"%1\" is not an address from 0 to %2")
            .arg(fields.at(2))
            .arg(kMaxAddress);
    // Bits end here: UNIT and the limits come after TYPE, so they are refused with it.
    if (item->isBit()) {
        item->type = ModbusType::Bit;
        if (fields.size() > 3)
            return QStringLiteral("a %1 is one bit: no type, scale or offset").arg(fields.at(1));
        return {};
    }
    if (fields.size() > 3) {
        const auto type =
            std::find_if(std::begin(kTypes), std::end(kTypes),
                         [&](const TypeName& t) { return fields.at(3) == QLatin1String(t.name); });
        if (type == std::end(kTypes))
            return QStringLiteral("\"%1\" is not int16, uint16, int32, uint32 or float32")
                .arg(fields.at(3));
        item->type = type->type;
    }
    // Has to follow the type, which decides the width. An int32 at 65535 would need address 65536
    // and is refused, while one at 65534 just fits.
    if (item->address + item->width() - 1 > kMaxAddress)
        return QStringLiteral("a 32-bit value at %1 runs past address %2")
            .arg(item->address)
            .arg(kMaxAddress);
    // Zero is refused because modbusRegistersForText() divides by SCALE.
    if (fields.size() > 4 && (!parseNumber(fields.at(4), &item->scale) || item->scale == 0))
        return QStringLiteral("SCALE \"%1\" is not a number other than 0").arg(fields.at(4));
    if (fields.size() > 5 && !parseNumber(fields.at(5), &item->offset))
        return QStringLiteral("OFFSET \"%1\" is not a number").arg(fields.at(5));
    return parseDescription(fields, item);
}

// Exact comparison is right here: 1 and 0 are held exactly, and a plain item skips the arithmetic
// and its rounding.
bool isPlain(const ModbusItem& item)
{
    return item.scale == 1 && item.offset == 0;
}

// Scaled values carry the rounding of SCALE (3 x 0.1 is 0.30000000000000004); fifteen
// significant digits are what a double holds for sure.
double roundToSignificant(double value)
{
    // snprintf and strtod follow the same C locale, so the decimal mark written is the one read
    // back.
    char text[64];
    std::snprintf(text, sizeof text, "%.15g", value);
    return std::strtod(text, nullptr);
}

// Doubles hold every 32-bit integer exactly, so one pair of bounds serves all types, float32
// included.
struct IntRange
{
    double lowest;
    double highest;
};

// Limits of the raw value, before SCALE and OFFSET.
IntRange rangeOf(ModbusType type)
{
    switch (type) {
    case ModbusType::Int16:
        return {-32768.0, 32767.0};
    case ModbusType::Uint16:
        return {0.0, 65535.0};
    case ModbusType::Int32:
        return {-2147483648.0, 2147483647.0};
    case ModbusType::Uint32:
        return {0.0, 4294967295.0};
    case ModbusType::Float32:
        return {double(std::numeric_limits<float>::lowest()),
                double(std::numeric_limits<float>::max())};
    case ModbusType::Bit:
        return {0.0, 1.0};
    }
    return {0.0, 0.0};
}

// The range in the client's terms, for the error message.
QString rangeText(const ModbusItem& item)
{
    const IntRange raw = rangeOf(item.type);
    double low = raw.lowest * item.scale + item.offset;
    double high = raw.highest * item.scale + item.offset;
    // A negative SCALE turns the ends round: int16 with -0.1 gives 3276.8 and -3276.7, shown as
    // "-3276.7 to 3276.8".
    if (low > high)
        std::swap(low, high);
    const bool asFloat = item.type == ModbusType::Float32;
    return QStringLiteral("%1 to %2")
        .arg(shortestDecimal(asFloat ? low : roundToSignificant(low), asFloat),
             shortestDecimal(asFloat ? high : roundToSignificant(high), asFloat));
}

// Registers 0x1234 and 0x5678 give 0x12345678 with the high word first, else 0x56781234.
uint32_t joinWords(const uint16_t* registers, WordOrder order)
{
    const uint32_t first = registers[0];
    const uint32_t second = registers[1];
    return order == WordOrder::HighFirst ? (first << 16) | second : (second << 16) | first;
}

// The inverse of joinWords() for the same order, so a value written is read back unchanged.
void splitWords(uint32_t value, WordOrder order, uint16_t* registers)
{
    const auto high = uint16_t(value >> 16);
    const auto low = uint16_t(value & 0xFFFF);
    registers[0] = order == WordOrder::HighFirst ? high : low;
    registers[1] = order == WordOrder::HighFirst ? low : high;
}

// One past the item's last address: an int32 at 10 ends at 12.
int endOf(const ModbusItem& item)
{
    return item.address + item.width();
}

// Builds the smallest span that covers all members, gaps included: an int16 at 100 and an int32 at
// 104 give first 100 and count 6. The members must not be empty.
ModbusReadGroup groupOf(ModbusKind kind, const QList<int>& members, const QList<ModbusItem>& items)
{
    ModbusReadGroup group;
    group.kind = kind;
    group.items = members;
    group.first = items.at(members.constFirst()).address;
    int end = 0;
    for (int index : members) {
        group.first = std::min(group.first, items.at(index).address);
        end = std::max(end, endOf(items.at(index)));
    }
    group.count = end - group.first;
    return group;
}

} // namespace

int ModbusItem::width() const
{
    switch (type) {
    case ModbusType::Int32:
    case ModbusType::Uint32:
    case ModbusType::Float32:
        return 2;
    default:
        return 1;
    }
}

// Clears the list first and stops at the first bad line, so after a failure it may hold the items
// before that line and must not be used.
bool parseModbusMap(const QByteArray& text, QList<ModbusItem>* items, QString* error)
{
    items->clear();
    // Keyed by folded name: two spellings that the server treats as one name count as a duplicate.
    QHash<QString, int> lineOfName;
    const QList<QByteArray> lines = text.split('\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const int lineNumber = int(i + 1);
        // A fresh stateless decoder per line reports a sequence cut off at the line's end as an
        // error and carries nothing into the next line.
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString line = decoder.decode(lines.at(i));
        if (decoder.hasError()) {
            *error = QStringLiteral("line %1: not UTF-8 text").arg(lineNumber);
            return false;
        }
        const QStringList fields = fieldsOf(line);
        if (fields.isEmpty())
            continue;
        ModbusItem item;
        item.lineNumber = lineNumber;
        QString problem = parseLine(fields, &item);
        const QString key = dde::foldName(item.name);
        if (problem.isEmpty() && lineOfName.contains(key))
            problem = QStringLiteral("\"%1\" is already on line %2")
                          .arg(item.name)
                          .arg(lineOfName.value(key));
        if (problem.isEmpty() && items->size() >= kMaxCreatedItems)
            problem = QStringLiteral("more than %1 items").arg(kMaxCreatedItems);
        if (!problem.isEmpty()) {
            *error = QStringLiteral("line %1: %2").arg(lineNumber).arg(problem);
            return false;
        }
        lineOfName.insert(key, lineNumber);
        items->append(item);
    }
    if (items->isEmpty()) {
        *error = QStringLiteral("no items");
        return false;
    }
    return true;
}

bool readModbusMap(const QString& path, QList<ModbusItem>* items, QString* error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read the map file %1: %2").arg(path, file.errorString());
        return false;
    }
    // One byte more than allowed is enough to tell that a file is too large without loading the
    // rest of it.
    const QByteArray text = file.read(kMaxMapFileBytes + 1);
    if (text.size() > kMaxMapFileBytes) {
        *error = QStringLiteral("the map file %1 is over %2 bytes").arg(path).arg(kMaxMapFileBytes);
        return false;
    }
    QString problem;
    if (!parseModbusMap(text, items, &problem)) {
        *error = QStringLiteral("map file %1: %2").arg(path, problem);
        return false;
    }
    return true;
}

// Plans as few requests as a single pass allows: for each kind the items are sorted by address and
// added to the current group while its span stays within the limit of one read. Gaps between items
// are read along with them.
QList<ModbusReadGroup> groupModbusReads(const QList<ModbusItem>& items, const QList<int>& indexes)
{
    QList<ModbusReadGroup> groups;
    for (const KindName& kind : kKinds) {
        QList<int> ofKind;
        for (int index : indexes) {
            if (items.at(index).kind == kind.kind)
                ofKind.append(index);
        }
        std::stable_sort(ofKind.begin(), ofKind.end(),
                         [&](int a, int b) { return items.at(a).address < items.at(b).address; });
        const int limit = (kind.kind == ModbusKind::Coil || kind.kind == ModbusKind::Discrete)
                              ? kMaxBitsPerRead
                              : kMaxRegistersPerRead;
        QList<int> members;
        int first = 0;
        for (int index : ofKind) {
            const ModbusItem& item = items.at(index);
            // Measured to the end of the item, so a 32-bit value is never divided between two
            // requests. After the sort, first is the lowest address of the group.
            if (!members.isEmpty() && endOf(item) - first > limit) {
                groups.append(groupOf(kind.kind, members, items));
                members.clear();
            }
            if (members.isEmpty())
                first = item.address;
            members.append(index);
        }
        if (!members.isEmpty())
            groups.append(groupOf(kind.kind, members, items));
    }
    return groups;
}

// Halves by number of items, not by span: five become two and three. Each half gets its own span,
// so a gap between them is no longer read. A single item comes back as it is.
QList<ModbusReadGroup> splitModbusGroup(const ModbusReadGroup& group,
                                        const QList<ModbusItem>& items)
{
    if (group.items.size() < 2)
        return {group};
    const qsizetype half = group.items.size() / 2;
    return {groupOf(group.kind, group.items.mid(0, half), items),
            groupOf(group.kind, group.items.mid(half), items)};
}

// Gives the fewest digits that read back as the same value, without an exponent. The width
// matters: the float nearest 0.1 prints as "0.1", but taken as a double it would be
// "0.10000000149011612".
QString shortestDecimal(double value, bool asFloat)
{
    if (value == 0)
        return QStringLiteral("0"); // also for -0
    char text[512];
    const auto result =
        asFloat ? std::to_chars(text, text + sizeof text, float(value), std::chars_format::fixed)
                : std::to_chars(text, text + sizeof text, value, std::chars_format::fixed);
    if (result.ec != std::errc())
        return QString::number(value, 'g', 17);
    return QString::fromLatin1(text, result.ptr - text);
}

QString modbusBitText(bool bit)
{
    return bit ? QStringLiteral("1") : QStringLiteral("0");
}

// Reads one register or two, by the item's type. Numbers pass through a double, which holds every
// 32-bit integer exactly.
QString modbusValueText(const ModbusItem& item, const uint16_t* registers, WordOrder order)
{
    double raw = 0;
    switch (item.type) {
    case ModbusType::Int16:
        // The cast brings back the sign: 0xFFFF is -1.
        raw = int16_t(registers[0]);
        break;
    case ModbusType::Uint16:
        raw = registers[0];
        break;
    case ModbusType::Int32:
        raw = int32_t(joinWords(registers, order));
        break;
    case ModbusType::Uint32:
        raw = joinWords(registers, order);
        break;
    case ModbusType::Float32: {
        const uint32_t bits = joinWords(registers, order);
        float value = 0;
        std::memcpy(&value, &bits, sizeof value);
        // Answered before scaling, since the decimal conversion below is meant for finite numbers.
        if (!std::isfinite(value))
            return QString::fromLatin1(std::isnan(value) ? "nan" : (value > 0 ? "inf" : "-inf"));
        // Computed in double and narrowed once, so the shortest float text hides the rounding of
        // SCALE.
        if (!isPlain(item))
            value = float(double(value) * item.scale + item.offset);
        return shortestDecimal(value, true);
    }
    case ModbusType::Bit:
        return modbusBitText(registers[0] != 0);
    }
    if (isPlain(item))
        return QString::number(qint64(raw));
    // A raw 215 with SCALE 0.1 and OFFSET -40 gives "-18.5".
    return shortestDecimal(roundToSignificant(raw * item.scale + item.offset), false);
}

// The inverse of modbusValueText(). On failure the registers are left untouched and the error
// quotes at most 32 characters of the client's text.
bool modbusRegistersForText(const ModbusItem& item, const QString& text, WordOrder order,
                            uint16_t* registers, QString* error)
{
    const QString trimmed = text.trimmed();
    if (item.type == ModbusType::Bit) {
        if (trimmed != QLatin1String("0") && trimmed != QLatin1String("1")) {
            *error = QStringLiteral("\"%1\" is not 0 or 1").arg(text.left(32));
            return false;
        }
        registers[0] = trimmed == QLatin1String("1") ? 1 : 0;
        return true;
    }
    double value = 0;
    if (!parseNumber(trimmed, &value)) {
        *error = QStringLiteral("\"%1\" is not a number").arg(text.left(32));
        return false;
    }
    // The division seldom comes out exact: 21.7 with SCALE 0.1 may land just beside 217, so
    // integer types round to the nearest whole number. A float32 keeps its fraction.
    const double raw = (value - item.offset) / item.scale;
    const IntRange range = rangeOf(item.type);
    const double rounded = item.type == ModbusType::Float32 ? raw : std::nearbyint(raw);
    // Checked after rounding and before the casts, which are undefined for values that do not fit.
    // For int16, 32767.4 passes as 32767 and 32767.6 is refused. A very small SCALE can make the
    // quotient infinite.
    if (!std::isfinite(raw) || rounded < range.lowest || rounded > range.highest) {
        *error = QStringLiteral("%1 is out of range: %2 takes %3")
                     .arg(trimmed.left(32), item.name, rangeText(item));
        return false;
    }
    switch (item.type) {
    case ModbusType::Int16:
    case ModbusType::Uint16:
        // Both 16-bit types fit in int32_t, and the mask keeps the two's complement pattern: -1
        // becomes 0xFFFF.
        registers[0] = uint16_t(int32_t(rounded) & 0xFFFF);
        break;
    case ModbusType::Int32:
        // Goes through int32_t first, because converting a negative double straight to an unsigned
        // type is undefined.
        splitWords(uint32_t(int32_t(rounded)), order, registers);
        break;
    case ModbusType::Uint32:
        splitWords(uint32_t(rounded), order, registers);
        break;
    case ModbusType::Float32: {
        const float single = float(raw);
        uint32_t bits = 0;
        // Copies the bit pattern; a cast would convert the number instead.
        std::memcpy(&bits, &single, sizeof bits);
        splitWords(bits, order, registers);
        break;
    }
    // Bits have already returned above; the case keeps the switch complete.
    case ModbusType::Bit:
        break;
    }
    return true;
}

} // namespace orvant::tools
