#pragma once

#include "core/item_info.h"

#include <QList>
#include <QString>
#include <cstdint>

namespace orvant::tools {

// The four data tables of a Modbus device.
enum class ModbusKind
{
    Holding,
    Input,
    Coil,
    Discrete
};

enum class ModbusType
{
    Int16,
    Uint16,
    Int32,
    Uint32,
    Float32,
    Bit // coils and discrete inputs
};

// Which register of a 32-bit value comes first on the wire.
enum class WordOrder
{
    HighFirst,
    LowFirst
};

// One line of a map file: the item served and where its value lives on the device.
struct ModbusItem
{
    QString name;
    ModbusKind kind = ModbusKind::Holding;
    int address = 0; // 0-based, as on the wire
    ModbusType type = ModbusType::Int16;
    double scale = 1;
    double offset = 0;
    ItemInfo info; // the optional UNIT LOW HIGH after OFFSET
    int lineNumber = 0;

    bool isBit() const { return kind == ModbusKind::Coil || kind == ModbusKind::Discrete; }
    bool isWritable() const { return kind == ModbusKind::Holding || kind == ModbusKind::Coil; }
    // Registers (or bits) the value takes.
    int width() const;
};

// A map file is read whole: it names at most this many bytes, so a wrong path (a log,
// a device file) is refused rather than read.
inline constexpr qint64 kMaxMapFileBytes = 1024 * 1024;

// Parses the text of a map file; on the first bad line returns false with
// "line N: what is wrong".
bool parseModbusMap(const QByteArray& text, QList<ModbusItem>* items, QString* error);

// Reads and parses the file; the error names the file.
bool readModbusMap(const QString& path, QList<ModbusItem>* items, QString* error);

// One read request: a run of addresses of one table covering the items it serves.
struct ModbusReadGroup
{
    ModbusKind kind = ModbusKind::Holding;
    int first = 0;
    int count = 0;
    QList<int> items; // indexes into the item list
};

// The most a single request may ask for.
inline constexpr int kMaxRegistersPerRead = 125;
inline constexpr int kMaxBitsPerRead = 2000;

// Groups the items into as few requests as the limits allow: items of one table sorted by
// address, a group spanning the gaps between them while it stays within the limit.
QList<ModbusReadGroup> groupModbusReads(const QList<ModbusItem>& items, const QList<int>& indexes);

// The two halves of a group whose request failed: each half covers half of the items.
// A group of one item does not split.
QList<ModbusReadGroup> splitModbusGroup(const ModbusReadGroup& group,
                                        const QList<ModbusItem>& items);

// The value of an item from its registers (width() of them, in `order` for 32-bit types),
// scaled, as the shortest decimal text that reads back to the same number in the item's
// type.
QString modbusValueText(const ModbusItem& item, const uint16_t* registers, WordOrder order);
QString modbusBitText(bool bit);

// The registers (or the bit, in registers[0]) a written text stands for, the scale and
// offset undone and rounded to the nearest value of the type. False with a reason (which
// gives the range for a value out of it).
bool modbusRegistersForText(const ModbusItem& item, const QString& text, WordOrder order,
                            uint16_t* registers, QString* error);

// Shortest decimal text of a number, without exponent; `asFloat` reads it back as float.
QString shortestDecimal(double value, bool asFloat);

} // namespace orvant::tools
