/*
 * Draws, erases and restores pixels directly in the memory of a 32-bit image. The line functions
 * share forEachPixel, which clips the area to the image, and walkLine, which hands the longer axis
 * to walk; they differ only in what they write to a pixel. Erasing therefore visits exactly the
 * pixels that drawing the same lines in the same area did.
 */
#include "controls/chart/pixel_lines.h"

#include <algorithm>
#include <cstdint>
#include <utility>

namespace orvant {

namespace {

// A window into the image: bits is its top-left pixel, while stride is the image's whole row in
// bytes, so stepping down skips what lies beside the window.
struct Target
{
    std::uint8_t* bits;
    qsizetype stride;
    int width;
    int height;

    bool contains(std::int64_t x, std::int64_t y) const
    {
        return x >= 0 && x < width && y >= 0 && y < height;
    }
    QRgb* at(std::int64_t x, std::int64_t y) const
    {
        return reinterpret_cast<QRgb*>(bits + y * stride) + x;
    }
};

std::int64_t floorDiv(std::int64_t n, std::int64_t d) // d > 0
{
    // C++ division rounds towards zero, which would shift lines with a negative slope: -3 / 2 is
    // -1, the floor is -2.
    const std::int64_t q = n / d;
    return (n % d != 0 && n < 0) ? q - 1 : q;
}

// Walks the major axis from `from` to `to` (major0 <= from <= to <= major1), placing the
// minor coordinate at round(minor0 + (m - major0) * dMinor / dMajor) with integer steps.
template <typename Plot>
void walk(std::int64_t major0, std::int64_t minor0, std::int64_t dMajor, std::int64_t dMinor,
          std::int64_t from, std::int64_t to, Plot plot)
{
    const std::int64_t den = 2 * dMajor;
    // Starts as if already walked from major0, so a clipped line keeps its pixels. For dMajor 4
    // and dMinor 1, den is 8 and rest starts at 4; it reaches 8 after two steps, giving minor
    // offsets 0, 0, 1, 1, 1.
    std::int64_t num = 2 * (from - major0) * dMinor + dMajor;
    std::int64_t minor = minor0 + floorDiv(num, den);
    std::int64_t rest = num - floorDiv(num, den) * den; // 0 <= rest < den
    for (std::int64_t m = from; m <= to; ++m) {
        plot(m, minor);
        // One correction per step is enough, because dMinor is never longer than dMajor.
        rest += 2 * dMinor;
        if (rest >= den) {
            rest -= den;
            ++minor;
        } else if (rest < 0) {
            rest += den;
            --minor;
        }
    }
}

// Calls put(x, y) for each pixel of the line inside the target.
template <typename Put> void walkLine(const Target& t, QPoint a, QPoint b, Put put)
{
    const auto plot = [&](std::int64_t x, std::int64_t y) {
        if (t.contains(x, y))
            put(x, y);
    };
    // Widened before subtracting, as the difference of two distant int coordinates can overflow.
    std::int64_t dx = std::int64_t(b.x()) - a.x();
    std::int64_t dy = std::int64_t(b.y()) - a.y();
    if (std::abs(dx) >= std::abs(dy)) {
        // The walk needs a rising major axis. Ordering the ends also gives a line the same pixels
        // in both directions.
        if (dx < 0) {
            std::swap(a, b);
            dx = -dx;
            dy = -dy;
        }
        // Both differences are zero here, a single point, and walk would divide by zero.
        if (dx == 0) {
            plot(a.x(), a.y());
            return;
        }
        const std::int64_t from = std::max<std::int64_t>(a.x(), 0);
        // A line wholly beside the target leaves from above to, and nothing is plotted.
        const std::int64_t to = std::min<std::int64_t>(b.x(), t.width - 1);
        walk(a.x(), a.y(), dx, dy, from, to, plot);
        return;
    }
    if (dy < 0) {
        std::swap(a, b);
        dx = -dx;
        dy = -dy;
    }
    const std::int64_t from = std::max<std::int64_t>(a.y(), 0);
    const std::int64_t to = std::min<std::int64_t>(b.y(), t.height - 1);
    walk(a.y(), a.x(), dy, dx, from, to, [&](std::int64_t y, std::int64_t x) { plot(x, y); });
}

// Calls put(pixel, x, y) for every pixel of the lines inside both the area and the image,
// with x and y relative to the area's top-left corner.
template <typename Put>
void forEachPixel(QImage& image, QRect area, const QLine* lines, int count, Put put)
{
    const QRect inside = area & image.rect();
    if (image.isNull() || image.depth() != 32 || inside.isEmpty())
        return;
    // Which pixels a line takes does not depend on where it is cut off, so the part of
    // the area outside the image only moves the origin.
    const QPoint shift = inside.topLeft() - area.topLeft();
    // The 4 bytes per pixel rely on the depth check above. bits() detaches an image that shares
    // its data, so its copies keep their pixels.
    const Target target{image.bits() + inside.top() * image.bytesPerLine() + inside.left() * 4,
                        image.bytesPerLine(), inside.width(), inside.height()};
    for (int i = 0; i < count; ++i)
        walkLine(target, lines[i].p1() - shift, lines[i].p2() - shift,
                 [&](std::int64_t x, std::int64_t y) {
                     // The shift is added back for the furniture's coordinates: with an area
                     // starting at x = -10, line position 12 is target pixel 2 but reported as 12.
                     put(target.at(x, y), int(x) + shift.x(), int(y) + shift.y());
                 });
}

bool fits(const Furniture& furniture, QRect area)
{
    // covers() and pixel() check no bounds, so another size would read wrong or missing words.
    return !furniture.isNull() && furniture.size() == area.size();
}

} // namespace

Furniture::Furniture(const QImage& source)
{
    const QImage image = source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // Rounded up, as each row starts a new word: 65 pixels take two.
    m_wordsPerRow = std::size_t(image.width() + 63) / 64;
    m_bits.assign(m_wordsPerRow * std::size_t(image.height()), 0);
    for (int y = 0; y < image.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const int alpha = qAlpha(row[x]);
            if (alpha == 0)
                continue;
            if (alpha != 255) {
                *this = Furniture();
                return;
            }
            m_bits[word(x, y)] |= std::uint64_t(1) << (x & 63);
            m_colours.push_back(row[x]);
        }
    }
    // A running total, so pixel() finds its colour without counting from the start: words with 3,
    // 0 and 5 covered pixels get 0, 3 and 3.
    m_coveredBefore.resize(m_bits.size());
    std::uint32_t covered = 0;
    for (std::size_t w = 0; w < m_bits.size(); ++w) {
        m_coveredBefore[w] = covered;
        covered += std::uint32_t(std::popcount(m_bits[w]));
    }
    m_size = image.size();
}

void drawPixelLines(QImage& image, const QLine* lines, int count, QRgb colour)
{
    drawPixelLines(image, image.rect(), lines, count, colour);
}

void drawPixelLines(QImage& image, QRect area, const QLine* lines, int count, QRgb colour)
{
    forEachPixel(image, area, lines, count, [&](QRgb* pixel, int, int) { *pixel = colour; });
}

void drawPixelLinesUnder(QImage& image, QRect area, const QLine* lines, int count, QRgb colour,
                         const Furniture& furniture)
{
    if (!fits(furniture, area))
        return;
    forEachPixel(image, area, lines, count, [&](QRgb* pixel, int x, int y) {
        if (!furniture.covers(x, y))
            *pixel = colour;
    });
}

void erasePixelLines(QImage& image, QRect area, const QLine* lines, int count, QRgb background,
                     const Furniture& furniture)
{
    if (!fits(furniture, area))
        return;
    // A pixel shared with another line is erased too, so lines that stay and cross an erased one
    // have to be drawn again.
    forEachPixel(image, area, lines, count, [&](QRgb* pixel, int x, int y) {
        *pixel = furniture.covers(x, y) ? furniture.pixel(x, y) : background;
    });
}

void restoreFurniture(QImage& image, QRect area, QRect part, QRgb background,
                      const Furniture& furniture)
{
    if (!fits(furniture, area) || image.depth() != 32)
        return;
    // Moved from area to image coordinates, then clipped; an empty result leaves both loops
    // without a pass.
    const QRect inside = part.translated(area.topLeft()) & area & image.rect();
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        const int fy = y - area.top();
        for (int x = inside.left(); x <= inside.right(); ++x) {
            const int fx = x - area.left();
            row[x] = furniture.covers(fx, fy) ? furniture.pixel(fx, fy) : background;
        }
    }
}

} // namespace orvant
