/*
 * Paints a background and evenly spaced lines from stored OLE colours. Each setter stores its
 * colour and asks for a repaint; colours become QColor, with the widget's palette at hand, only
 * while painting.
 */
#include "app/widgets/color_example.h"

#include <QPainter>

namespace orvant {

ColorExample::ColorExample(QWidget* parent) : QWidget(parent) {}

void ColorExample::setBackColor(OleColor color)
{
    m_back = color;
    update();
}

OleColor ColorExample::lineColor(int index) const
{
    return m_lines.at(static_cast<std::size_t>(index - 1));
}

void ColorExample::setLineColor(int index, OleColor color)
{
    m_lines.at(static_cast<std::size_t>(index - 1)) = color;
    update();
}

QSize ColorExample::sizeHint() const
{
    return {fontMetrics().height() * 6, fontMetrics().height() * 5};
}

void ColorExample::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), toQColor(m_back, palette()));
    // Six lines make seven gaps: at height 70 the step is 10 and the lines lie at 10 to 60.
    const int step = height() / (kLines + 1);
    const int margin = width() / 6;
    for (int i = 0; i < kLines; ++i) {
        p.setPen(QPen(toQColor(m_lines.at(static_cast<std::size_t>(i)), palette()), 2));
        const int y = step * (i + 1);
        p.drawLine(margin, y, width() - margin, y);
    }
}

} // namespace orvant
