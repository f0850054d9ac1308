#pragma once

#include "core/value.h"

#include <QString>
#include <array>
#include <optional>

namespace orvant {

// The value of a three-state check box as the dialogs store it: 0, 1, 2.
enum class BoxValue : int
{
    Unchecked = 0,
    Checked = 1,
    Grayed = 2
};

struct ItemBox
{
    BoxValue value = BoxValue::Unchecked;
    bool enabled = true;
    friend bool operator==(const ItemBox&, const ItemBox&) = default;
};

// The enable box of an item row after the server or topic was applied: an empty item
// cannot be enabled; a new server or topic (relinkAll) checks every named item.
ItemBox BoxAfterServerTopic(ItemBox box, bool itemEmpty, bool relinkAll);

// After an item field was edited and left: a grayed box turns unchecked.
ItemBox BoxAfterItemApplied(ItemBox box);

// What testing one row does: the box afterwards and whether its test link opens.
struct RowTest
{
    ItemBox box;
    bool open = false;
};
RowTest TestRow(ItemBox box, bool itemEmpty, bool testAll);

// The box of a row whose link could not be read or written.
inline constexpr ItemBox kFailedRowBox{BoxValue::Unchecked, false};

// Which fields of the connection dialog changed since they were last applied.
enum class ConnectionField
{
    Server,
    Topic,
    Item1,
    Item2,
    Item3,
    Item4,
    Item5,
    Item6
};
class ChangeFlags
{
public:
    void mark(ConnectionField field) { m_changed.at(index(field)) = true; }
    // True once after a change: the caller applies it.
    bool take(ConnectionField field);
    bool isSet(ConnectionField field) const { return m_changed.at(index(field)); }
    void clear() { m_changed.fill(false); }
    static ConnectionField item(int slot) { return static_cast<ConnectionField>(slot + 1); }

private:
    static std::size_t index(ConnectionField f) { return static_cast<std::size_t>(f); }
    std::array<bool, 8> m_changed{};
};

// An observed limit still at the marker takes the value the test link showed.
Value ObservedAfterTest(const Value& observed, const QString& testValue);

// The text written for a new value: ".0" appended when the current value holds a
// point and the new text does not, so a server keeps the type of the item.
QString TextToWrite(const QString& currentValue, const QString& newText);

// "<link topic>|<item>", the title of a dialog's link messages.
QString LinkMessageTitle(const QString& linkTopic, const QString& item);

// Read error of the connection dialog: "DDE Read-Error! 282", a line break, the text.
QString ReadErrorWithNumber(int number, const QString& description);
// Read and write errors of the write dialog: the heading, a line break, the text.
QString ReadErrorText(const QString& description);
QString WriteErrorText(const QString& description);

// The link-error report: "Error number : 290", a line break, the text in quotes.
QString LinkErrorReportText(int number, const QString& description);

} // namespace orvant
