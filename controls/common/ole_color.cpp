/*
 * Converts between stored colour numbers and Qt colours, looking system colours up in a palette.
 */
#include "controls/common/ole_color.h"

namespace orvant {

namespace {

QPalette::ColorRole systemRole(OleColor index)
{
    switch (index) {
    case 5:
        return QPalette::Base;
    case 8:
        return QPalette::Text;
    case 15:
        return QPalette::Button;
    case 18:
        return QPalette::ButtonText;
    case 13:
        return QPalette::Highlight;
    case 14:
        return QPalette::HighlightedText;
    default:
        return QPalette::Window;
    }
}

} // namespace

QColor toQColor(OleColor color, const QPalette& palette)
{
    if (color & kSystemColorFlag)
        return palette.color(systemRole(color & ~kSystemColorFlag));
    // Red sits in the lowest byte, so 0x000080FF gives red 255, green 128 and blue 0.
    return QColor(int(color & 0xFF), int((color >> 8) & 0xFF), int((color >> 16) & 0xFF));
}

OleColor fromQColor(const QColor& color)
{
    // Alpha is dropped, and a system colour comes back as plain RGB.
    return oleRgb(color.red(), color.green(), color.blue());
}

} // namespace orvant
