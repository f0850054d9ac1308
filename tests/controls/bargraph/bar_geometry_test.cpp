/*
 * Checks DrawBarGeometry, which turns limits, a value, an alignment and a frame size into a span,
 * a zero line and a bar rectangle. Two tables hold expected results as literals, one for scales
 * that contain zero and one for scales wholly above it, and both go through expectGeometry. Where
 * Min is zero or less, a second calculation, originalDrawBar, supplies the expected result for a
 * grid of limits and values. The remaining tests cover equal limits and the zero line's visible
 * flag, which is both an input and an output.
 */
#include "controls/bargraph/bar_geometry.h"

#include <cmath>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace orvant {
namespace {

constexpr int kHorizontal = 0;
constexpr int kVertical = 1;

// Filled by position in the tables: span, zeroPos, then the bar as left, top, width, height. Since
// y grows downwards, a bar standing on the bottom edge has top + height equal to the frame height.
struct Expected
{
    float span;
    double zeroPos; // x of the vertical zero line, or y of the horizontal one
    BarRect bar;
};

struct GeometryCase
{
    std::string name;
    float min;
    float max;
    float value;
    int alignment;
    double width;
    double height;
    Expected expected;
};

// The zero line goes in as visible, but its flag is not compared here; only the span, the line's
// position and the bar are.
void expectGeometry(const GeometryCase& c)
{
    SCOPED_TRACE(c.name);
    const BarGeometry g =
        DrawBarGeometry({c.min, c.max, c.value, c.alignment, true}, c.width, c.height);
    EXPECT_FLOAT_EQ(g.span, c.expected.span);
    // Compared with 0 rather than with kVertical, so that alignment 7 is checked by its y position
    // like any other vertical bar.
    const bool horizontal = c.alignment == kHorizontal;
    // Both ends must share the coordinate, otherwise the line would be slanted.
    EXPECT_DOUBLE_EQ(horizontal ? g.zeroLine.x1 : g.zeroLine.y1, c.expected.zeroPos);
    EXPECT_DOUBLE_EQ(horizontal ? g.zeroLine.x2 : g.zeroLine.y2, c.expected.zeroPos);
    EXPECT_DOUBLE_EQ(g.bar.left, c.expected.bar.left);
    EXPECT_DOUBLE_EQ(g.bar.top, c.expected.bar.top);
    EXPECT_DOUBLE_EQ(g.bar.width, c.expected.bar.width);
    EXPECT_DOUBLE_EQ(g.bar.height, c.expected.bar.height);
}

TEST(BarGeometry, DesignExamplesAroundZero)
{
    // For -100..100 on a height of 2000 the span is 200, so one unit is 10 high and zero lies at y
    // = 1000. Value 50 is then 500 high with its top at 1000 - 500 = 500, while -50 has its top on
    // the zero line. On a width of 3000 one unit is 15 wide, which puts zero at x = 1500 and makes
    // the bar 750 wide.
    const std::vector<GeometryCase> cases = {
        {"vertical positive value grows up from zero",
         -100,
         100,
         50,
         kVertical,
         1000,
         2000,
         {200, 1000, {0, 500, 1000, 500}}},
        {"vertical negative value grows down from zero",
         -100,
         100,
         -50,
         kVertical,
         1000,
         2000,
         {200, 1000, {0, 1000, 1000, 500}}},
        {"value above Max is shown at Max",
         0,
         100,
         150,
         kVertical,
         1000,
         2000,
         {100, 2000, {0, 0, 1000, 2000}}},
        {"zero value has zero height",
         0,
         100,
         0,
         kVertical,
         1000,
         2000,
         {100, 2000, {0, 2000, 1000, 0}}},
        {"value below Min is shown at Min",
         -100,
         100,
         -400,
         kVertical,
         1000,
         2000,
         {200, 1000, {0, 1000, 1000, 1000}}},
        {"horizontal positive value grows right",
         -100,
         100,
         50,
         kHorizontal,
         3000,
         300,
         {200, 1500, {1500, 0, 750, 300}}},
        {"horizontal negative value grows left",
         -100,
         100,
         -50,
         kHorizontal,
         3000,
         300,
         {200, 1500, {750, 0, 750, 300}}},
        {"any non-zero alignment is vertical",
         -100,
         100,
         50,
         7,
         1000,
         2000,
         {200, 1000, {0, 500, 1000, 500}}},
    };
    for (const GeometryCase& c : cases)
        expectGeometry(c);
}

// With a scale wholly above zero the bar must span Min..Max and grow from the Min edge.
TEST(BarGeometry, PositiveLimitsFillFromMinEdge)
{
    // For 10..20 the span is 10, so on a width of 3000 one unit is 300 wide, and value 15, five
    // units above Min, gives 1500. The zero line is expected on the Min edge: x = 0 when
    // horizontal, y = 2000 when vertical.
    const std::vector<GeometryCase> cases = {
        {"horizontal value at Max fills the width",
         10,
         20,
         20,
         kHorizontal,
         3000,
         300,
         {10, 0, {0, 0, 3000, 300}}},
        {"horizontal midpoint fills half",
         10,
         20,
         15,
         kHorizontal,
         3000,
         300,
         {10, 0, {0, 0, 1500, 300}}},
        {"horizontal value below Min is empty",
         10,
         20,
         5,
         kHorizontal,
         3000,
         300,
         {10, 0, {0, 0, 0, 300}}},
        {"vertical value at Max fills the height",
         10,
         20,
         20,
         kVertical,
         1000,
         2000,
         {10, 2000, {0, 0, 1000, 2000}}},
        {"vertical midpoint fills the lower half",
         10,
         20,
         15,
         kVertical,
         1000,
         2000,
         {10, 2000, {0, 1000, 1000, 1000}}},
        {"vertical value above Max is shown at Max",
         10,
         20,
         99,
         kVertical,
         1000,
         2000,
         {10, 2000, {0, 0, 1000, 2000}}},
        {"vertical value at Min is empty at the bottom",
         10,
         20,
         10,
         kVertical,
         1000,
         2000,
         {10, 2000, {0, 2000, 1000, 0}}},
    };
    for (const GeometryCase& c : cases)
        expectGeometry(c);
}

TEST(BarGeometry, EqualLimitsUseUnitSpan)
{
    // Max - Min is 0 for each of these limits, and dividing a size by it would give infinity or
    // NaN.
    for (float limit : {-5.0f, 0.0f, 100.0f}) {
        const BarGeometry g = DrawBarGeometry({limit, limit, limit, kVertical, true}, 100, 200);
        EXPECT_FLOAT_EQ(g.span, 1.0f) << limit;
        EXPECT_TRUE(std::isfinite(g.bar.top) && std::isfinite(g.bar.height)) << limit;
    }
}

// The original drawing rule, branch for branch: span |Min| + Max, bar anchored at the zero
// line when Min < 0, else at the bottom or left edge.
BarGeometry originalDrawBar(const BarState& s, double sw, double sh)
{
    BarGeometry g;
    // For -80..-20 this gives 80 - 20 = 60, the true distance. For 10..20 it gives 30 instead of
    // 10, so this function can serve as a reference only while Min is not positive.
    g.span = s.max != s.min ? std::abs(s.min) + s.max : 1.0f;
    float v = s.value;
    if (v > s.max)
        v = s.max;
    if (v < s.min)
        v = s.min;
    // Tests the clamped value, not the one passed in: with limits -80..-20 a value of 0 becomes
    // -20 and hides the line.
    g.zeroLine.visible = s.zeroLineVisible && v == 0;
    if (s.alignment == 0) {
        const double k = sw / g.span;
        // Zero can fall outside the frame: for -80..-20 on a width of 1500, k is 25 and x0 is
        // 2000.
        const double x0 = std::abs(s.min) * k;
        g.zeroLine = {g.zeroLine.visible, x0, 0, x0, sh};
        // A negative value ends at the zero line, so its left edge moves back by its own length.
        // For -100..100 on 1500, k is 7.5 and x0 is 750, so -50 starts at 750 - 375 = 375.
        const double left = s.min < 0 ? (v < 0 ? x0 - std::abs(v) * k : x0) : 0.0;
        g.bar = {left, 0, std::abs(v) * k, sh};
    } else {
        const double k = sh / g.span;
        const double y0 = sh - std::abs(s.min) * k;
        g.zeroLine = {g.zeroLine.visible, 0, y0, sw, y0};
        // Mirrors the horizontal case with y pointing down: here the positive value moves the top
        // edge away from the zero line and the negative one starts on it.
        const double top = s.min < 0 ? (v < 0 ? y0 : y0 - std::abs(v) * k) : sh - k * v;
        g.bar = {0, top, sw, std::abs(v) * k};
    }
    return g;
}

// Limits enclosing zero, starting at zero or wholly below it must draw exactly as before.
TEST(BarGeometry, NonPositiveMinMatchesOriginalDrawing)
{
    struct Limits
    {
        float min;
        float max;
    };
    // No pair has a positive Min, because there the two span rules differ on purpose.
    const std::vector<Limits> limits = {{-100, 100}, {-50, 10}, {-0.001f, 1000},
                                        {-80, -20},  {-20, 0},  {-7.5f, -7.5f},
                                        {0, 100},    {0, 0},    {-1e6f, -1e-3f}};
    // Includes values far beyond all the limits, to exercise clamping, and some that equal a
    // limit, such as -20, -7.5 and 0.
    const std::vector<float> values = {-1e9f, -150, -50, -20, -7.5f, -0.5f,
                                       0,     0.5f, 5,   20,  99,    1e9f};
    for (const Limits& l : limits)
        for (float v : values)
            for (int alignment : {kHorizontal, kVertical})
                for (bool zeroShown : {true, false}) {
                    const BarState s{l.min, l.max, v, alignment, zeroShown};
                    const BarGeometry want = originalDrawBar(s, 1500, 2400);
                    const BarGeometry got = DrawBarGeometry(s, 1500, 2400);
                    SCOPED_TRACE(testing::Message() << "min " << l.min << " max " << l.max
                                                    << " value " << v << " align " << alignment);
                    // The span must match bit for bit, whereas the coordinates below may differ by
                    // a few units in the last place.
                    EXPECT_EQ(got.span, want.span);
                    EXPECT_EQ(got.zeroLine.visible, want.zeroLine.visible);
                    EXPECT_DOUBLE_EQ(got.zeroLine.x1, want.zeroLine.x1);
                    EXPECT_DOUBLE_EQ(got.zeroLine.y1, want.zeroLine.y1);
                    EXPECT_DOUBLE_EQ(got.zeroLine.x2, want.zeroLine.x2);
                    EXPECT_DOUBLE_EQ(got.zeroLine.y2, want.zeroLine.y2);
                    EXPECT_DOUBLE_EQ(got.bar.left, want.bar.left);
                    EXPECT_DOUBLE_EQ(got.bar.top, want.bar.top);
                    EXPECT_DOUBLE_EQ(got.bar.width, want.bar.width);
                    EXPECT_DOUBLE_EQ(got.bar.height, want.bar.height);
                }
}

TEST(BarGeometry, ZeroLineHiddenByNonZeroShownValueOnly)
{
    struct Case
    {
        std::string name;
        BarState state;
        bool visible;
    };
    // The flag in the state is the line's visibility before the call. It survives only if the
    // value, once clamped, is 0: for 10..20 a value of 0 becomes 10 and hides the line, for -20..0
    // a value of 50 becomes 0 and keeps it.
    const std::vector<Case> cases = {
        {"zero value keeps a shown line", {-100, 100, 0, kVertical, true}, true},
        {"zero value keeps a hidden line hidden", {-100, 100, 0, kVertical, false}, false},
        {"non-zero value hides the line", {-100, 100, 3, kHorizontal, true}, false},
        {"zero clamped up to a positive Min hides the line", {10, 20, 0, kVertical, true}, false},
        {"value clamped down to Max 0 keeps the line", {-20, 0, 50, kVertical, true}, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DrawBarGeometry(c.state, 100, 100).zeroLine.visible, c.visible) << c.name;
}

} // namespace
} // namespace orvant
