#pragma once

#include <QImage>
#include <QLine>
#include <bit>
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
// painting the furniture again. Kept as a bit per pixel, so that the many pixels without
// furniture cost no more than that bit, and the colours of the others in their order.
class Furniture
{
public:
    Furniture() = default;
    // Null when a pixel of the image is neither transparent nor opaque.
    explicit Furniture(const QImage& image);

    bool isNull() const { return m_size.isEmpty(); }
    QSize size() const { return m_size; }
    bool covers(int x, int y) const { return (m_bits[word(x, y)] >> (x & 63)) & 1U; }
    // Only where covers(x, y).
    QRgb pixel(int x, int y) const
    {
        const std::size_t w = word(x, y);
        const std::uint64_t below = (std::uint64_t(1) << (x & 63)) - 1;
        return m_colours[m_coveredBefore[w] + std::size_t(std::popcount(m_bits[w] & below))];
    }

private:
    std::size_t word(int x, int y) const
    {
        return std::size_t(y) * m_wordsPerRow + std::size_t(x >> 6);
    }

    QSize m_size;
    std::size_t m_wordsPerRow = 0;
    std::vector<std::uint64_t> m_bits;
    std::vector<std::uint32_t> m_coveredBefore; // covered pixels in the words before each
    std::vector<QRgb> m_colours;                // of the covered pixels, row by row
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
