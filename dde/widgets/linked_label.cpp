#include "dde/widgets/linked_label.h"

#include "core/visible_text.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QTransform>
#include <QStyle>

namespace orvant::dde {

LinkedLabel::LinkedLabel(LinkHub& hub, QWidget* parent)
    : QLabel(parent), m_link(new DdeLink(hub, this))
{
    m_link->setOwnerResolver([this] { return static_cast<QObject*>(window()); });
    m_shownLayout.setTextFormat(Qt::PlainText);
    // A label that fills its own background repaints alone when its text changes,
    // instead of dragging the frames and panels behind it along.
    setAutoFillBackground(true);
    connect(m_link, &DdeLink::valueArrived, this, &LinkedLabel::onValueArrived);
    connect(m_link, &DdeLink::linkError, this, &LinkedLabel::linkError);
}

void LinkedLabel::setText(const QString& text)
{
    if (text == m_text)
        return;
    m_text = text;
    showText();
    emit changed();
}

void LinkedLabel::showInstead(const QString& text)
{
    m_instead = text;
    showText();
}

void LinkedLabel::showLinkText()
{
    if (!m_instead)
        return;
    m_instead.reset();
    showText();
}

void LinkedLabel::onValueArrived(const QString& value)
{
    if (value == m_text)
        return;
    m_text = value;
    // Queued behind the values already waiting, so that a burst of them is shown once.
    if (!m_showPending) {
        m_showPending = true;
        QMetaObject::invokeMethod(this, &LinkedLabel::showText, Qt::QueuedConnection);
    }
    emit changed();
}

void LinkedLabel::showText()
{
    m_showPending = false;
    QString shown = visibleText(m_instead ? *m_instead : m_text);
    if (shown == m_shown)
        return;
    const QRect before = shownArea();
    m_shown = std::move(shown);
    layOutShown();
    update(before.united(shownArea()));
}

void LinkedLabel::layOutShown()
{
    m_shownLayout.setText(m_shown);
    m_shownLayout.prepare(QTransform(), font());
    // drawText centres the font's height, not the laid-out line's.
    m_shownHeight = QFontMetricsF(font()).height();
}

// Where one line of the shown text goes, placed as QPainter::drawText places it in the
// contents rectangle, so that the label looks as a plain label with that text does.
QRectF LinkedLabel::shownPlace() const
{
    const QRect contents = contentsRect();
    const QSizeF size(m_shownLayout.size().width(), m_shownHeight);
    const Qt::Alignment align = QStyle::visualAlignment(layoutDirection(), alignment());
    qreal x = 0;
    qreal y = 0;
    if (align & Qt::AlignRight)
        x = contents.width() - size.width();
    else if (align & Qt::AlignHCenter)
        x = (contents.width() - size.width()) / 2;
    if (align & Qt::AlignBottom)
        y = contents.height() - size.height();
    else if (align & Qt::AlignVCenter)
        y = (contents.height() - size.height()) / 2;
    return {QPointF(contents.x() + x, contents.y() + y), size};
}

// The pixels the shown text may touch, with a little room for overhangs.
QRect LinkedLabel::shownArea() const
{
    if (m_shown.isEmpty())
        return {};
    return shownPlace().toAlignedRect().adjusted(-2, -1, 2, 1) & rect();
}

void LinkedLabel::changeEvent(QEvent* event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::LayoutDirectionChange) {
        layOutShown();
        update();
    }
}

void LinkedLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    drawFrame(&painter);
    if (m_shown.isEmpty())
        return;
    if (!isEnabled()) {
        // Styles dither or etch disabled text; that path is rare enough to leave to them.
        style()->drawItemText(&painter, contentsRect(),
                              int(QStyle::visualAlignment(layoutDirection(), alignment())) |
                                  Qt::TextSingleLine,
                              palette(), false, m_shown, foregroundRole());
        return;
    }
    const QRectF place = shownPlace();
    // A text too large for the contents stays off the frame.
    if (!QRectF(contentsRect()).contains(place))
        painter.setClipRect(contentsRect(), Qt::IntersectClip);
    painter.setPen(QPen(palette().brush(foregroundRole()), painter.pen().widthF()));
    painter.drawStaticText(place.topLeft(), m_shownLayout);
}

} // namespace orvant::dde
