#pragma once

#include <cmath>

namespace orvant {

// Geometry is designed in twips (1440 per inch) and converted once, at the widget boundary.
inline constexpr double kTwipsPerInch = 1440.0;

inline int twipsToPixels(double twips, double dpi)
{
    return static_cast<int>(std::lround(twips * dpi / kTwipsPerInch));
}

inline double pixelsToTwips(double pixels, double dpi)
{
    return pixels * kTwipsPerInch / dpi;
}

// Rounds to the nearest integer, halves to the even one.
inline double roundHalfEven(double v)
{
    return std::nearbyint(v); // the default rounding mode is to nearest, ties to even
}

} // namespace orvant
