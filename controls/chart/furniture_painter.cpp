/*
 * Paints the lines, tints and labels of a finished layout, converting twips to device pixels and
 * OLE colours to inks that show on the background. setDevice must come before painting or
 * measuring, because resolution, palette and background are all read from what it stores. Lines
 * are gathered into one list whose order decides what covers what. Label texts are cached by slot,
 * and painting and measuring share the same text and origin, so a label's rectangle matches where
 * it is drawn.
 */
#include "controls/chart/furniture_painter.h"

#include "controls/common/ole_color.h"
#include "core/twips.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

namespace orvant {

namespace {

double luminance(const QColor& c)
{
    const auto channel = [](double v) {
        return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    // The weights add up to 1, so black gives 0 and white gives 1.
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

double contrastRatio(const QColor& a, const QColor& b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    // The lighter colour is always on top, so the order of arguments does not matter and the ratio
    // is at least 1. Black against white gives 1.05 / 0.05 = 21.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Below this the eye has trouble finding a thin line (the ratio asked of large text and
// graphics for legibility).
constexpr double kLegibleRatio = 3.0;

} // namespace

QColor contrastingInk(const QColor& ink, const QColor& background)
{
    // Yellow on white reaches only about 1.07, so it is replaced by black, which has 21 there. An
    // ink at or above the threshold keeps its own colour.
    if (contrastRatio(ink, background) >= kLegibleRatio)
        return ink;
    const QColor black(Qt::black);
    const QColor white(Qt::white);
    return contrastRatio(black, background) >= contrastRatio(white, background) ? black : white;
}

FurniturePainter::FurniturePainter(const QFont& font) : m_font(font) {}

// The background has to be the colour the furniture really lies on, since inks are chosen against
// it. Cached texts stay valid here, as they depend on caption and font only.
void FurniturePainter::setDevice(double dpiX, double dpiY, const QPalette& palette,
                                 const QColor& background)
{
    m_dpiX = dpiX;
    m_dpiY = dpiY;
    m_palette = palette;
    m_background = background;
}

QColor FurniturePainter::resolve(OleColor c) const
{
    return toQColor(c, m_palette);
}

// The light half of an etched separator is meant to vanish on a light background.
QColor FurniturePainter::lineInk(const LayoutLine& line) const
{
    return line.etch ? resolve(line.color) : contrastingInk(resolve(line.color), m_background);
}

// Labels in an item's colour keep it, as the curve does; the black ones must stay legible.
QColor FurniturePainter::labelInk(const LayoutLabel& label) const
{
    return label.color == 0 ? contrastingInk(resolve(label.color), m_background)
                            : resolve(label.color);
}

std::vector<LayoutLine> FurniturePainter::lines(const ChartLayout& l)
{
    std::vector<LayoutLine> lines;
    // The 5 stands for the half-point line, the two axes and the two cursor lines. Hidden lines
    // are included in the list; paintLines skips them.
    lines.reserve(3 * kChartItems + l.itemLines.size() + l.pointLines.size() + l.clockLines.size() +
                  l.limitLines.size() + l.alarmMarks.size() + 5);
    for (int i = 1; i <= kChartItems; ++i)
        lines.insert(lines.end(), {l.zLines[i], l.gLines[i], l.wLines[i]});
    // Later entries are painted over earlier ones, so the axes cover the grid and limit lines, and
    // the cursors lie on top of everything.
    lines.insert(lines.end(), l.itemLines.begin(), l.itemLines.end());
    lines.insert(lines.end(), l.pointLines.begin(), l.pointLines.end());
    lines.insert(lines.end(), l.clockLines.begin(), l.clockLines.end());
    lines.insert(lines.end(), l.limitLines.begin(), l.limitLines.end());
    lines.insert(lines.end(), {l.halfPoint, l.xAxis, l.yAxis});
    lines.insert(lines.end(), l.alarmMarks.begin(), l.alarmMarks.end());
    lines.insert(lines.end(), l.cursorLines.begin(), l.cursorLines.end());
    return lines;
}

void FurniturePainter::paintLines(QPainter& painter, const ChartLayout& layout) const
{
    // A sparse dot pattern, never blended: the in-place painter keeps such furniture as
    // pixels that are either its colour or transparent.
    for (const LayoutTint& tint : layout.limitTints) {
        // QRect includes its corner pixels, hence the -1: edges at 10 and 20 fill 10..19, and a
        // tint that begins at 20 does not overlap. Tints are filled first so that the lines stay
        // visible above them.
        const QRect area(QPoint(twipsToPixels(tint.left, m_dpiX), twipsToPixels(tint.top, m_dpiY)),
                         QPoint(twipsToPixels(tint.right, m_dpiX) - 1,
                                twipsToPixels(tint.bottom, m_dpiY) - 1));
        painter.fillRect(area, QBrush(resolve(tint.color), Qt::Dense7Pattern));
    }
    for (const LayoutLine& line : lines(layout)) {
        if (!line.visible)
            continue;
        const Qt::PenStyle style = line.style == ChartLineStyle::Dotted   ? Qt::DotLine
                                   : line.style == ChartLineStyle::Dashed ? Qt::DashLine
                                                                          : Qt::SolidLine;
        // Width 0 makes a cosmetic pen, one pixel wide under any painter transform.
        painter.setPen(QPen(lineInk(line), 0, style));
        painter.drawLine(twipsToPixels(line.x1, m_dpiX), twipsToPixels(line.y1, m_dpiY),
                         twipsToPixels(line.x2, m_dpiX), twipsToPixels(line.y2, m_dpiY));
    }
}

void FurniturePainter::paintLabels(QPainter& painter, const ChartLayout& layout)
{
    painter.setFont(m_font);
    forEachLabel(layout,
                 [&](const LayoutLabel& label, int slot) { paintLabel(painter, label, slot); });
}

const QStaticText& FurniturePainter::labelText(const LayoutLabel& label, int slot)
{
    // Growing the cache may move its entries, so treat the returned reference as good only until
    // the next call.
    if (slot >= int(m_labelCache.size()))
        m_labelCache.resize(slot + 1);
    LabelCache& cache = m_labelCache[slot];
    if (cache.caption != label.caption || cache.text.text().isEmpty()) {
        cache.caption = label.caption;
        cache.text.setTextFormat(Qt::PlainText);
        cache.text.setText(label.caption);
        // Lays the text out ahead for this font without scaling or rotation. paintLabels sets the
        // same font on the painter; a different one would force a new layout at each draw.
        cache.text.prepare(QTransform(), m_font);
    }
    return cache.text;
}

QPointF FurniturePainter::labelOrigin(const LayoutLabel& label, const QStaticText& text) const
{
    double x = twipsToPixels(label.left, m_dpiX);
    const double width = twipsToPixels(label.width, m_dpiX);
    // Tested before alignRight, which is true by default and would otherwise win. In a 60 px box
    // at 100, a 41 px text starts at 110 when centred (9.5 rounds to 10) and at 119 when
    // right-aligned. A text wider than its box gives a negative shift and begins left of it.
    if (label.centred)
        x += std::round((width - text.size().width()) / 2);
    else if (label.alignRight)
        x += width - text.size().width();
    return {x, double(twipsToPixels(label.top, m_dpiY))};
}

QRect FurniturePainter::labelRect(const LayoutLabel& label, int slot)
{
    const QStaticText& text = labelText(label, slot);
    constexpr int kOverhang = 3;
    // Rounded outward to whole pixels and widened by 3 on each side, because glyphs can reach
    // beyond the text's layout size: 40 by 12 at a whole-pixel origin becomes 46 by 18.
    return QRectF(labelOrigin(label, text), text.size())
        .toAlignedRect()
        .adjusted(-kOverhang, -kOverhang, kOverhang, kOverhang);
}

void FurniturePainter::paintLabel(QPainter& painter, const LayoutLabel& label, int slot)
{
    const QStaticText& text = labelText(label, slot);
    painter.setPen(labelInk(label));
    painter.drawStaticText(labelOrigin(label, text), text);
}

} // namespace orvant
