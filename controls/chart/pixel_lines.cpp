#include "controls/chart/pixel_lines.h"

#include <algorithm>
#include <cstdint>
#include <utility>

namespace orvant {

namespace {

struct Target
{
    std::uint8_t* bits;
    qsizetype stride;
    int width;
    int height;

    void plot(std::int64_t x, std::int64_t y, QRgb colour) const
    {
        if (x >= 0 && x < width && y >= 0 && y < height)
            reinterpret_cast<QRgb*>(bits + y * stride)[x] = colour;
    }
};

std::int64_t floorDiv(std::int64_t n, std::int64_t d) // d > 0
{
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
    std::int64_t num = 2 * (from - major0) * dMinor + dMajor;
    std::int64_t minor = minor0 + floorDiv(num, den);
    std::int64_t rest = num - floorDiv(num, den) * den; // 0 <= rest < den
    for (std::int64_t m = from; m <= to; ++m) {
        plot(m, minor);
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

void drawLine(const Target& t, QPoint a, QPoint b, QRgb colour)
{
    std::int64_t dx = std::int64_t(b.x()) - a.x();
    std::int64_t dy = std::int64_t(b.y()) - a.y();
    if (std::abs(dx) >= std::abs(dy)) {
        if (dx < 0) {
            std::swap(a, b);
            dx = -dx;
            dy = -dy;
        }
        if (dx == 0) {
            t.plot(a.x(), a.y(), colour);
            return;
        }
        const std::int64_t from = std::max<std::int64_t>(a.x(), 0);
        const std::int64_t to = std::min<std::int64_t>(b.x(), t.width - 1);
        walk(a.x(), a.y(), dx, dy, from, to,
             [&](std::int64_t x, std::int64_t y) { t.plot(x, y, colour); });
        return;
    }
    if (dy < 0) {
        std::swap(a, b);
        dx = -dx;
        dy = -dy;
    }
    const std::int64_t from = std::max<std::int64_t>(a.y(), 0);
    const std::int64_t to = std::min<std::int64_t>(b.y(), t.height - 1);
    walk(a.y(), a.x(), dy, dx, from, to,
         [&](std::int64_t y, std::int64_t x) { t.plot(x, y, colour); });
}

} // namespace

void drawPixelLines(QImage& image, const QLine* lines, int count, QRgb colour)
{
    drawPixelLines(image, image.rect(), lines, count, colour);
}

void drawPixelLines(QImage& image, QRect area, const QLine* lines, int count, QRgb colour)
{
    const QRect inside = area & image.rect();
    if (image.isNull() || image.depth() != 32 || inside.isEmpty())
        return;
    // Which pixels a line takes does not depend on where it is cut off, so the part of
    // the area outside the image only moves the origin.
    const QPoint shift = inside.topLeft() - area.topLeft();
    const Target target{image.bits() + inside.top() * image.bytesPerLine() + inside.left() * 4,
                        image.bytesPerLine(), inside.width(), inside.height()};
    for (int i = 0; i < count; ++i)
        drawLine(target, lines[i].p1() - shift, lines[i].p2() - shift, colour);
}

} // namespace orvant
