/*
 * Holds the decisions of the link dialogs apart from any window: what an item's enable box becomes
 * after an edit or a test, whether a test link opens, and how messages are worded. Apart from the
 * change flags, these are functions of their arguments; the caller passes the present box in and
 * stores the box that comes back.
 */
#include "core/link_dialog_rules.h"

#include "core/number_helpers.h"
#include "core/string_ids.h"
#include "core/string_table.h"

namespace orvant {

namespace {
const QString kLineBreak = QStringLiteral("\r\n");
} // namespace

ItemBox BoxAfterServerTopic(ItemBox box, bool itemEmpty, bool relinkAll)
{
    if (itemEmpty)
        return {BoxValue::Unchecked, false};
    if (relinkAll)
        return {BoxValue::Checked, true};
    // Only the value is carried over; a box disabled while its item was empty becomes usable
    // again.
    return {box.value, true};
}

ItemBox BoxAfterItemApplied(ItemBox box)
{
    if (box.value == BoxValue::Grayed)
        return {BoxValue::Unchecked, true};
    return box;
}

RowTest TestRow(ItemBox box, bool itemEmpty, bool testAll)
{
    if (itemEmpty)
        return {{BoxValue::Unchecked, false}, false};
    if (testAll) {
        // Testing all rows opens a link for unchecked ones too, and a grayed box settles to
        // unchecked.
        const BoxValue value = box.value == BoxValue::Grayed ? BoxValue::Unchecked : box.value;
        return {{value, true}, true};
    }
    // Tested singly, a grayed row counts as not checked and opens nothing.
    return {box, box.value == BoxValue::Checked};
}

bool ChangeFlags::take(ConnectionField field)
{
    // Read before clearing, or the change would be lost; a second call gives false until the field
    // is marked again.
    const bool was = isSet(field);
    m_changed.at(index(field)) = false;
    return was;
}

Value ObservedAfterTest(const Value& observed, const QString& testValue)
{
    if (!observed.isMarker())
        return observed;
    return ParseValue(testValue).value_or(Value::marker());
}

QString TextToWrite(const QString& currentValue, const QString& newText)
{
    if (currentValue.contains(u'.') && !newText.contains(u'.'))
        return newText + QStringLiteral(".0");
    return newText;
}

QString LinkMessageTitle(const QString& linkTopic, const QString& item)
{
    return linkTopic + u'|' + item;
}

QString ReadErrorWithNumber(int number, const QString& description)
{
    return ResText(text::kReadError) + u' ' + QString::number(number) + kLineBreak + description;
}

QString ReadErrorText(const QString& description)
{
    return ResText(text::kReadError) + kLineBreak + description;
}

QString WriteErrorText(const QString& description)
{
    return ResText(text::kWriteError) + kLineBreak + description;
}

QString LinkErrorReportText(int number, const QString& description)
{
    return ResText(text::kErrorNumber) + QString::number(number) + kLineBreak + u'"' + description + u'"';
}

} // namespace orvant
