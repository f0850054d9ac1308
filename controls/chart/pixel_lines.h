#pragma once

#include <QImage>
#include <QLine>

#include <cstddef>
#include <cstdint>
#include <vector>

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

// What lies over the lines in an area (a grid, axes): opaque pixels on a transparent image
// of the area's size. With it the lines of a frame already shown can be changed without
// painting the furniture again. A bit per pixel says where it lies, so that the many
// pixels without furniture cost no look into the image.
class Furniture
{
public:
    Furniture() = default;
    // Null when a pixel of the image is neither transparent nor opaque.
    explicit Furniture(QImage image);

    bool isNull() const { return m_image.isNull(); }
    QSize size() const { return m_image.size(); }
    bool covers(int x, int y) const
    {
        return (m_bits[std::size_t(y) * m_wordsPerRow + std::size_t(x >> 6)] >> (x & 63)) & 1U;
    }
    QRgb pixel(int x, int y) const { return reinterpret_cast<const QRgb*>(m_image.constScanLine(y))[x]; }

private:
    QImage m_image;
    std::vector<std::uint64_t> m_bits;
    std::size_t m_wordsPerRow = 0;
};

// The same pixels as drawPixelLines, left alone where the furniture lies over them.
void drawPixelLinesUnder(QImage& image, QRect area, const QLine* lines, int count, QRgb colour,
                         const Furniture& furniture);

// The pixels of the lines back to the furniture, or to the background where it has none.
void erasePixelLines(QImage& image, QRect area, const QLine* lines, int count, QRgb background,
                     const Furniture& furniture);

// `part` (relative to the area) back to the furniture over the background.
void restoreFurniture(QImage& image, QRect area, QRect part, QRgb background,
                      const Furniture& furniture);

} // namespace orvant
