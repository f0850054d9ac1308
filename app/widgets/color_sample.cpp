/*
 * Draws one horizontal line across the widget's middle in the current colour, and asks for a
 * repaint only when that colour changes.
 */
#include "app/widgets/color_sample.h"

#include <QPainter>

namespace orvant {

ColorSample::ColorSample(QWidget* parent) : QWidget(parent)
{
    // Clicks pass through to the widget beneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void ColorSample::setColor(const QColor& color)
{
    if (color == m_color)
        return;
    m_color = color;
    update();
}

void ColorSample::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setPen(QPen(m_color, 2));
    const int y = height() / 2;
    p.drawLine(0, y, width() - 1, y);
}

} // namespace orvant
