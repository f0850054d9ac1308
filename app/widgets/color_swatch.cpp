#include "app/widgets/color_swatch.h"

#include <QPainter>

namespace orvant {

ColorSwatch::ColorSwatch(QWidget* parent) : QAbstractButton(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
}

void ColorSwatch::setColor(OleColor color)
{
    if (color == m_color)
        return;
    m_color = color;
    update();
}

QSize ColorSwatch::sizeHint() const
{
    return {fontMetrics().height() * 3, fontMetrics().height() + 6};
}

void ColorSwatch::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QRect area = rect().adjusted(0, 0, -1, -1);
    const QColor shown = toQColor(m_color, palette());
    p.fillRect(area, shown);
    p.setPen(palette().color(QPalette::WindowText));
    p.drawRect(area);
    if (hasFocus())
        drawFocusFrame(p, shown);
}

// A dotted frame just inside the border, black on light colours and white on dark ones.
// The style's own focus frame fills its area with a tint, so the swatch would show
// another colour than the one chosen.
void ColorSwatch::drawFocusFrame(QPainter& p, const QColor& shown) const
{
    constexpr int kInset = 2;
    const bool light = shown.lightnessF() >= 0.5;
    QPen pen(light ? Qt::black : Qt::white);
    pen.setStyle(Qt::DotLine);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawRect(rect().adjusted(kInset, kInset, -1 - kInset, -1 - kInset));
}

} // namespace orvant
