/*
 * Checks line drawing on a QImage pixel by pixel, first for bare lines, then for lines that pass
 * under furniture, a layer of opaque pixels that stays on top. The line tests paint a fresh image,
 * call a drawing function and compare the set of ink-coloured pixels that inked() collects. The
 * area test takes its expected pixels from drawn(), so it rests on the whole-image form that the
 * earlier tests check. In the furniture test, drawing and erasing share one image and must keep
 * their order, since erasing is judged on what drawing left.
 */
#include "controls/chart/pixel_lines.h"

#include <cmath>
#include <gtest/gtest.h>
#include <set>
#include <utility>

namespace orvant::test {
namespace {

// Both colours carry full alpha because pixel() of an RGB32 image reports alpha 0xFF; an ink with
// another alpha would never be matched by inked().
constexpr QRgb kInk = 0xFF0000FF;
constexpr QRgb kPaper = 0xFFFFFFFF;

std::set<std::pair<int, int>> inked(const QImage& image)
{
    std::set<std::pair<int, int>> out;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) == kInk)
                out.insert({x, y});
    return out;
}

// The default size makes 39 and 29 the last visible column and row, which the coordinates in the
// tests below are chosen around.
QImage drawn(QLine line, QSize size = {40, 30})
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(kPaper);
    drawPixelLines(image, &line, 1, kInk);
    return image;
}

// Every step along the longer axis inside the image gets exactly one pixel, the one
// nearest to the ideal line, and nothing else is touched.
TEST(PixelLines, OnePixelPerStepNearestToTheIdealLine)
{
    // The cases cover both axes, an exact diagonal, shallow and steep slopes in both directions, a
    // single point, lines that enter from outside, and coordinates so large that products of
    // differences overflow 32 bits.
    const QLine cases[] = {
        {2, 3, 30, 3},
        {5, 1, 5, 25},
        {0, 0, 20, 20},
        {1, 2, 37, 9},
        {36, 2, 3, 11},
        {4, 28, 9, 1},
        {7, 7, 7, 7},
        {-50, -40, 39, 29},
        {10, -100000000, 12, 20},
        {15, 20, 16, 900000000},
        {-5, 10, 60, 12},
    };
    for (const QLine& line : cases) {
        const QImage image = drawn(line);
        const auto pixels = inked(image);
        const double dx = line.dx();
        const double dy = line.dy();
        // An exact diagonal such as 0,0 to 20,20 counts as x-major, so its steps are columns.
        const bool xMajor = std::abs(dx) >= std::abs(dy);
        std::set<int> steps;
        for (const auto& [x, y] : pixels) {
            const int major = xMajor ? x : y;
            // insert() reports false for a step already seen, which is how a second pixel in the
            // same column or row shows up.
            EXPECT_TRUE(steps.insert(major).second) << "two pixels at one step " << major;
            // dx can be 0 here only for the single point 7,7, because x-major with dx 0 means dy
            // is 0 too; t is then 0 and the ideal is the point itself.
            const double t = xMajor ? (dx ? (x - line.x1()) / dx : 0) : (y - line.y1()) / dy;
            const double ideal = xMajor ? line.y1() + t * dy : line.x1() + t * dx;
            // Half a pixel is the furthest the nearest pixel can lie from the line; the small
            // extra absorbs floating-point error when the line runs exactly between two pixels.
            EXPECT_LE(std::abs((xMajor ? y : x) - ideal), 0.5 + 1e-9)
                << "pixel " << x << "," << y << " of line " << line.x1() << "," << line.y1() << " "
                << line.x2() << "," << line.y2();
        }
        const int major1 = xMajor ? line.x1() : line.y1();
        const int major2 = xMajor ? line.x2() : line.y2();
        // The range of steps is cut to the image first, so the loop stays short even for the line
        // that ends at y = 900000000.
        const int lo = std::max(0, std::min(major1, major2));
        const int hi =
            std::min((xMajor ? image.width() : image.height()) - 1, std::max(major1, major2));
        int visibleSteps = 0;
        for (int m = lo; m <= hi; ++m) {
            const double t = xMajor ? (dx ? (m - line.x1()) / dx : 0) : (m - line.y1()) / dy;
            const double minor = xMajor ? line.y1() + t * dy : line.x1() + t * dx;
            const int limit = xMajor ? image.height() : image.width();
            // A step is visible when its nearest pixel is in the image: with 30 rows, an ideal y
            // between -0.5 and 29.5.
            visibleSteps += minor > -0.5 && minor < limit - 0.5;
        }
        // One pixel of slack allows for a step that falls right on that border, where rounding may
        // go either way. For 1,2 to 37,9 there are 37 visible steps, so 36 to 38 pixels pass.
        EXPECT_NEAR(double(pixels.size()), visibleSteps, 1) << line.x1() << "," << line.y1();
    }
}

TEST(PixelLines, EndPointsInsideAreDrawnAndDirectionDoesNotMatter)
{
    const QLine cases[] = {{2, 3, 30, 3}, {1, 2, 37, 9}, {4, 28, 9, 1}, {0, 0, 2, 1}};
    for (const QLine& line : cases) {
        const QImage forward = drawn(line);
        EXPECT_EQ(forward.pixel(line.p1()), kInk);
        EXPECT_EQ(forward.pixel(line.p2()), kInk);
        // Swapping the ends must give the identical set, so ties between two pixels have to be
        // broken the same way in both directions.
        EXPECT_EQ(inked(forward), inked(drawn(QLine(line.p2(), line.p1()))));
    }
}

TEST(PixelLines, LinesOutsideTheImageLeaveItUntouched)
{
    // One line lies beyond the left and top, one starts to the right of column 39, and one starts
    // below row 29.
    const QLine cases[] = {{-10, -5, -1, -20}, {50, 0, 90, 29}, {0, 31, 39, 1000}};
    for (const QLine& line : cases)
        EXPECT_TRUE(inked(drawn(line)).empty());
}

// Drawn into an area of a larger image, a line takes the same pixels as in an image of
// the area's size, moved by the area's corner; the part of the area outside the image and
// everything outside the area stay untouched.
TEST(PixelLines, InAnAreaTheSamePixelsMovedByItsCorner)
{
    const QLine cases[] = {{2, 3, 30, 3},
                           {1, 2, 37, 9},
                           {36, 2, 3, 11},
                           {-50, -40, 39, 29},
                           {10, -100000000, 12, 20},
                           {-5, 10, 60, 12}};
    // On the 60 by 45 image the first area fits inside, the second hangs over the top left corner,
    // and the third runs past the right and bottom edges.
    const QRect areas[] = {{7, 5, 40, 30}, {-6, -4, 40, 30}, {30, 22, 40, 30}};
    for (const QRect& area : areas) {
        for (const QLine& line : cases) {
            QImage big(60, 45, QImage::Format_RGB32);
            big.fill(kPaper);
            drawPixelLines(big, area, &line, 1, kInk);
            std::set<std::pair<int, int>> expected;
            // The line's coordinates are relative to the area, so the same line is drawn on an
            // image of the area's size and each pixel is then shifted by the corner.
            for (const auto& [x, y] : inked(drawn(line, area.size()))) {
                const QPoint at = QPoint(x, y) + area.topLeft();
                if (big.rect().contains(at))
                    expected.insert({at.x(), at.y()});
            }
            EXPECT_EQ(inked(big), expected)
                << "area at " << area.x() << "," << area.y() << ", line " << line.x1() << ","
                << line.y1() << " " << line.x2() << "," << line.y2();
        }
    }
}

// With furniture over the lines (here an opaque column at x = 12 of the area): drawing
// leaves the furniture's pixels alone, erasing and restoring put them back, and
// everything else becomes the line colour or the background.
TEST(PixelLines, FurnitureStaysOverTheLines)
{
    constexpr QRgb kFurniture = 0xFF00FF00;
    const QRect area(5, 4, 30, 20);
    QImage lines(area.size(), QImage::Format_ARGB32_Premultiplied);
    lines.fill(Qt::transparent);
    for (int y = 0; y < lines.height(); ++y)
        lines.setPixel(12, y, kFurniture);
    const Furniture furniture(lines);
    ASSERT_FALSE(furniture.isNull());
    const QLine line(0, 10, 29, 10);
    // Row 14 of the image is the line's row 10 in the area, whose top is at 4.
    const auto pixelAt = [&](const QImage& image, int x) { return image.pixel(area.x() + x, 14); };

    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(kPaper);
    drawPixelLinesUnder(image, area, &line, 1, kInk, furniture);
    EXPECT_EQ(pixelAt(image, 11), kInk);
    EXPECT_EQ(pixelAt(image, 12), kPaper) << "under the furniture nothing is drawn";
    // The line covers 30 columns, 0 to 29, and the one under the furniture is left out.
    EXPECT_EQ(inked(image).size(), 29u);

    // Ink is put under the furniture by hand so that the next check shows erasing writes the
    // furniture's colour there, not merely that it skips the pixel.
    image.setPixel(area.x() + 12, 14, kInk);
    erasePixelLines(image, area, &line, 1, 0xFF123456, furniture);
    EXPECT_EQ(pixelAt(image, 11), 0xFF123456u);
    EXPECT_EQ(pixelAt(image, 12), kFurniture);
    EXPECT_TRUE(inked(image).empty());

    image.fill(kInk);
    // The part is in area coordinates and spans columns 10 to 13 and rows 2 to 4, so column 14 and
    // row 5 are the first ones that must keep their ink.
    restoreFurniture(image, area, QRect(10, 2, 4, 3), kPaper, furniture);
    EXPECT_EQ(image.pixel(area.x() + 11, area.y() + 3), kPaper);
    EXPECT_EQ(image.pixel(area.x() + 12, area.y() + 3), kFurniture);
    EXPECT_EQ(image.pixel(area.x() + 14, area.y() + 3), kInk) << "outside the part";
    EXPECT_EQ(image.pixel(area.x() + 12, area.y() + 5), kInk) << "outside the part";

    lines.setPixel(3, 3, qPremultiply(qRgba(0, 0, 255, 128)));
    EXPECT_TRUE(Furniture(lines).isNull()) << "a blended pixel cannot be put back alone";
}

// Every pixel of the furniture is found again, with its own colour, across the words of a
// row and from row to row.
TEST(PixelLines, FurnitureKeepsEveryPixelAndItsColour)
{
    QImage lines(150, 4, QImage::Format_ARGB32_Premultiplied);
    lines.fill(Qt::transparent);
    for (int y = 0; y < lines.height(); ++y)
        for (int x = 0; x < lines.width(); ++x)
            if ((x * 7 + y * 13) % 5 < 2 || x == 63 || x == 64 || x == 149)
                lines.setPixel(x, y, qRgb(x, y * 40, (x * 3) % 256));
    const Furniture furniture(lines);
    ASSERT_EQ(furniture.size(), lines.size());
    for (int y = 0; y < lines.height(); ++y) {
        for (int x = 0; x < lines.width(); ++x) {
            const QRgb expected = lines.pixel(x, y);
            ASSERT_EQ(furniture.covers(x, y), qAlpha(expected) != 0) << x << "," << y;
            if (furniture.covers(x, y)) {
                ASSERT_EQ(furniture.pixel(x, y), expected) << x << "," << y;
            }
        }
    }
}

} // namespace
} // namespace orvant::test
