#pragma once

#include <QColor>
#include <QPalette>

#include <cstdint>

namespace orvant {

// Colours travel as 0x00BBGGRR; 0x80000000 + n names system colour n.
using OleColor = std::uint32_t;

inline constexpr OleColor kSystemColorFlag = 0x80000000u;
inline constexpr OleColor kSysWindowBackground = kSystemColorFlag + 5;
inline constexpr OleColor kSysWindowText = kSystemColorFlag + 8;
inline constexpr OleColor kSysButtonFace = kSystemColorFlag + 15;

constexpr OleColor oleRgb(int r, int g, int b)
{
    return static_cast<OleColor>((r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16));
}

// The one conversion between stored colours and Qt colours.
QColor toQColor(OleColor color, const QPalette& palette = QPalette());
OleColor fromQColor(const QColor& color);

} // namespace orvant
