#include "app/widgets/color_swatch.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOptionFocusRect>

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
    p.fillRect(area, toQColor(m_color, palette()));
    p.setPen(palette().color(QPalette::WindowText));
    p.drawRect(area);
    if (hasFocus()) {
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        focus.rect = rect().adjusted(2, 2, -2, -2);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &p, this);
    }
}

} // namespace orvant
