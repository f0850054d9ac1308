#pragma once

#include <QImage>
#include <QLine>

namespace orvant {

// One-pixel solid lines written straight into a 32-bit image, both end points included:
// exactly one pixel per step along the longer axis, each at the nearest pixel of the
// ideal line (halves rounded up). Anything outside the image is skipped; end points far
// outside (a spike of a huge value) cost at most one pass across the image.
// Far cheaper than the painter's stroker for the short segments of a dense curve.
void drawPixelLines(QImage& image, const QLine* lines, int count, QRgb colour);

// The same into `area` of the image only, the lines given relative to its top-left
// corner: a widget's own rectangle of its window's backing store.
void drawPixelLines(QImage& image, QRect area, const QLine* lines, int count, QRgb colour);

} // namespace orvant
