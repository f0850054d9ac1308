/*
 * Draws one value as a bar and keeps the properties behind it. Most property setters change
 * m_state and call drawBar, which turns state and client size into m_geometry in twips and asks
 * for a repaint of the pixels that differ; paintEvent works from that stored geometry. Colour and
 * highlight are not part of the geometry, so their setters request a full update instead. An
 * accepted property change is announced through propertyChanged, even when the value stays the
 * same.
 */
#include "controls/bargraph/bar_graph.h"

#include "core/twips.h"

#include <QPainter>
#include <QRegion>

namespace orvant {

namespace {

// These defaults serve both restore and save: a property left out of the bag because it equals its
// default comes back as that same default. A new control's fill colour is set at m_fillColor and
// differs from this one.
constexpr OleColor kDefaultFillColor = 0;
constexpr float kDefaultMin = 0.0f;
constexpr float kDefaultMax = 100.0f;
constexpr float kDefaultValue = 100.0f;
constexpr int kDefaultAlignment = 1;
constexpr int kDefaultBorderStyle = BarGraph::kBorderSingle;

// Stored colours may come back signed or unsigned; only the low 32 bits matter.
OleColor colorFromVariant(const QVariant& v)
{
    // For example, -1 and 4294967295 both leave the bits FFFFFFFF.
    return static_cast<OleColor>(v.toLongLong() & 0xFFFFFFFFll);
}

// A frame of `width` pixels inside `r`, filled: stroking it would cost a tick more.
void fillEdges(QPainter& p, const QRect& r, int width, const QColor& colour)
{
    // QRect's bottom and right are the last pixels inside, hence the + 1: with height 20 and width
    // 3 the lower band starts at row 17 and covers 17 to 19.
    for (const QRect& band : {QRect(r.left(), r.top(), r.width(), width),
                              QRect(r.left(), r.bottom() - width + 1, r.width(), width),
                              QRect(r.left(), r.top(), width, r.height()),
                              QRect(r.right() - width + 1, r.top(), width, r.height())})
        p.fillRect(band, colour);
}

} // namespace

BarGraph::BarGraph(QWidget* parent) : QWidget(parent)
{
    // Qt no longer clears the background before painting, so paintEvent has to fill the whole
    // widget itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    applyBorderStyle(m_borderStyle);
}

void BarGraph::setFillColor(OleColor c)
{
    m_fillColor = c;
    update();
    emit propertyChanged(QStringLiteral("FillColor"));
}

void BarGraph::setMin(float v)
{
    // Written as a negation so that NaN is refused too; a minimum equal to the maximum is
    // accepted, and BarSpan then supplies a span of 1.
    if (!(v <= m_state.max))
        return;
    m_state.min = v;
    drawBar();
    emit propertyChanged(QStringLiteral("Min"));
}

void BarGraph::setMax(float v)
{
    if (!(v >= m_state.min))
        return;
    m_state.max = v;
    drawBar();
    emit propertyChanged(QStringLiteral("Max"));
}

void BarGraph::setLimits(float min, float max)
{
    if (!(min <= max))
        return;
    // Both limits are in place before either signal goes out, so a listener never reads a
    // half-changed range.
    m_state.min = min;
    m_state.max = max;
    drawBar();
    emit propertyChanged(QStringLiteral("Min"));
    emit propertyChanged(QStringLiteral("Max"));
}

void BarGraph::setValue(float v)
{
    // Stored as given, even outside the limits; the clamping happens on drawing, so widening the
    // limits later reveals the real value.
    m_state.value = v;
    drawBar();
    emit propertyChanged(QStringLiteral("Value"));
}

void BarGraph::setAlignment(int a)
{
    m_state.alignment = a;
    drawBar();
    emit propertyChanged(QStringLiteral("Alignment"));
}

void BarGraph::setBorderStyle(int s)
{
    if (!applyBorderStyle(s))
        return;
    drawBar();
    emit propertyChanged(QStringLiteral("BorderStyle"));
}

void BarGraph::initialise()
{
    // Only the fields change here; the geometry follows at the next drawBar, such as the one a
    // resize causes.
    m_state.min = kDefaultMin;
    m_state.max = kDefaultMax;
    m_state.value = kDefaultValue;
    m_state.alignment = kDefaultAlignment;
}

void BarGraph::restore(const PropertyBag& bag)
{
    setFillColor(colorFromVariant(bag.value(QStringLiteral("FillColor"), kDefaultFillColor)));
    // Written straight to the state, because setMin and setMax would check each stored limit
    // against the old range. One drawBar at the end covers them all.
    m_state.min = bag.value(QStringLiteral("Min"), kDefaultMin).toFloat();
    m_state.max = bag.value(QStringLiteral("Max"), kDefaultMax).toFloat();
    m_state.value = bag.value(QStringLiteral("Value"), kDefaultValue).toFloat();
    m_state.alignment = bag.value(QStringLiteral("Alignment"), kDefaultAlignment).toInt();
    applyBorderStyle(bag.value(QStringLiteral("BorderStyle"), kDefaultBorderStyle).toInt());
    drawBar();
}

void BarGraph::save(PropertyBag& bag) const
{
    writeUnlessDefault<qint32>(bag, QStringLiteral("FillColor"), qint32(m_fillColor),
                               qint32(kDefaultFillColor));
    writeUnlessDefault(bag, QStringLiteral("Min"), m_state.min, kDefaultMin);
    writeUnlessDefault(bag, QStringLiteral("Max"), m_state.max, kDefaultMax);
    writeUnlessDefault(bag, QStringLiteral("Value"), m_state.value, kDefaultValue);
    writeUnlessDefault<qint32>(bag, QStringLiteral("Alignment"), m_state.alignment,
                               kDefaultAlignment);
    writeUnlessDefault<qint16>(bag, QStringLiteral("BorderStyle"), qint16(m_borderStyle),
                               qint16(kDefaultBorderStyle));
}

void BarGraph::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    drawBar();
}

void BarGraph::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), toQColor(m_backColor, palette()));
    if (m_borderStyle == kBorderSingle)
        fillEdges(p, rect(), 1, toQColor(kSysWindowText, palette()));
    // The geometry counts from the client area's corner, so the origin moves inside the border,
    // and the clip keeps the bar off it.
    p.setClipRect(contentsRect());
    p.translate(contentsRect().topLeft());
    const QColor fill = toQColor(m_fillColor, palette());
    p.fillRect(toPixels(m_geometry.bar), fill);
    // Width 0 is a cosmetic pen, one pixel wide at any scale.
    p.setPen(QPen(fill, 0));
    if (m_geometry.zeroLine.visible)
        p.drawLine(toPixels(m_geometry.zeroLine));
    if (m_highlight) {
        // The frame belongs to the whole widget and goes over border and bar, so the shift and the
        // clip must be lifted first.
        p.resetTransform();
        p.setClipping(false);
        fillEdges(p, rect(), kHighlightWidth, *m_highlight);
    }
}

void BarGraph::setHighlight(std::optional<QColor> colour)
{
    if (colour == m_highlight)
        return;
    m_highlight = colour;
    update();
}

void BarGraph::drawBar()
{
    const QSize client = contentsRect().size();
    // Must be taken before m_geometry is replaced. If a bar grows from 100 to 110 pixels, the
    // exclusive-or of both regions is just the strip of 10.
    const QRegion before = paintedRegion();
    m_geometry = DrawBarGeometry(m_state, pixelsToTwips(client.width(), logicalDpiX()),
                                 pixelsToTwips(client.height(), logicalDpiY()));
    m_state.zeroLineVisible = m_geometry.zeroLine.visible;
    // A new value mostly moves one edge of the bar, every tick: only what changed is
    // painted again, and nothing when the bar keeps its pixels.
    update((before ^ paintedRegion()).translated(contentsRect().topLeft()));
}

// The pixels the bar and its zero line cover in the client area.
QRegion BarGraph::paintedRegion() const
{
    QRegion painted(toPixels(m_geometry.bar));
    if (m_geometry.zeroLine.visible) {
        const QLineF line = toPixels(m_geometry.zeroLine);
        // A level or upright line spans a rectangle without height or width, which could come out
        // empty as a region; the extra pixel on each side gives it an area that covers the pen.
        painted += QRectF(line.p1(), line.p2()).normalized().toAlignedRect().adjusted(-1, -1, 1, 1);
    }
    return painted;
}

// The single-line border takes one pixel off each side of the client area; callers lay the
// bar out again as after a resize.
bool BarGraph::applyBorderStyle(int s)
{
    if (s != kBorderNone && s != kBorderSingle)
        return false;
    m_borderStyle = s;
    const int margin = s == kBorderSingle ? 1 : 0;
    setContentsMargins(margin, margin, margin, margin);
    update();
    return true;
}

// Edges are rounded one by one so that adjoining twip lengths meet without a gap.
QRect BarGraph::toPixels(const BarRect& r) const
{
    // At 96 dpi a pixel is 15 twips: edges at 0, 20 and 40 twips become 0, 1 and 3, so the two
    // pieces are 1 and 2 pixels wide and still meet. A bar of no length gives an empty rectangle.
    const int left = twipsToPixels(r.left, logicalDpiX());
    const int top = twipsToPixels(r.top, logicalDpiY());
    const int right = twipsToPixels(r.left + r.width, logicalDpiX());
    const int bottom = twipsToPixels(r.top + r.height, logicalDpiY());
    return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
}

QLineF BarGraph::toPixels(const BarLine& l) const
{
    // Lines keep their fractions of a pixel, unlike the rounded bar edges.
    const double sx = logicalDpiX() / kTwipsPerInch;
    const double sy = logicalDpiY() / kTwipsPerInch;
    return QLineF(l.x1 * sx, l.y1 * sy, l.x2 * sx, l.y2 * sy);
}

} // namespace orvant
