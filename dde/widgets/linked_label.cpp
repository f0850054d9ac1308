#include "dde/widgets/linked_label.h"

#include "core/visible_text.h"

#include <QEvent>
#include <QPainter>
#include <QStyle>
#include <algorithm>

namespace orvant::dde {

LinkedLabel::LinkedLabel(LinkHub& hub, QWidget* parent)
    : QLabel(parent), m_link(new DdeLink(hub, this))
{
    m_link->setOwnerResolver([this] { return static_cast<QObject*>(window()); });
    // A label that fills its own background repaints alone when its text changes,
    // instead of dragging the frames and panels behind it along.
    setAttribute(Qt::WA_OpaquePaintEvent);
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
    const QRect before = textRect(painted(m_shown));
    m_shown = std::move(shown);
    update(before.united(textRect(painted(m_shown))));
}

void LinkedLabel::setUnit(const QString& unit)
{
    QString shown = visibleText(unit);
    if (shown == m_unit)
        return;
    const QRect before = textRect(painted(m_shown));
    m_unit = std::move(shown);
    update(before.united(textRect(painted(m_shown))));
}

QString LinkedLabel::painted(const QString& shown) const
{
    const bool number =
        std::any_of(shown.cbegin(), shown.cend(), [](QChar c) { return c.isDigit(); });
    if (m_unit.isEmpty() || !number)
        return shown;
    return shown + QChar(0x00A0) + m_unit; // a unit never wraps away from its number
}

// Where drawItemText puts one line of `shown`, with room for overhangs. The width is the
// sum of its characters' advances, each measured once per font: laying the text out to
// measure it would shape it twice more per value than painting does, and shaping is most
// of what a tick costs a label. Shaping (kerning, ligatures, marks) seldom makes a line
// wider than that sum; the room of an average character covers it.
QRect LinkedLabel::textRect(const QString& shown) const
{
    if (shown.isEmpty())
        return {};
    const QFontMetrics metrics = fontMetrics();
    // A server may send any characters over time; the table stays small.
    if (m_advances.size() > 512)
        m_advances.clear();
    int width = 0;
    for (const char32_t c : shown.toUcs4()) {
        auto known = m_advances.constFind(c);
        if (known == m_advances.cend())
            known = m_advances.insert(c, metrics.horizontalAdvance(QString::fromUcs4(&c, 1)));
        width += *known;
    }
    const int room = std::max(2, metrics.averageCharWidth());
    return QStyle::alignedRect(layoutDirection(), alignment(), QSize(width, metrics.height()),
                               contentsRect())
               .adjusted(-room, -1, room, 1) &
           rect();
}

void LinkedLabel::changeEvent(QEvent* event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        m_advances.clear();
    if (event->type() == QEvent::FontChange || event->type() == QEvent::LayoutDirectionChange)
        update();
}

void LinkedLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // The label paints every pixel itself, so that no second painter fills it first.
    painter.fillRect(rect(), palette().brush(backgroundRole()));
    drawFrame(&painter);
    const QString text = painted(m_shown);
    if (!drawPlainLine(painter, text))
        style()->drawItemText(&painter, contentsRect(),
                              int(QStyle::visualAlignment(layoutDirection(), alignment())) |
                                  Qt::TextSingleLine,
                              palette(), isEnabled(), text, foregroundRole());
}

// Places the line where the style's text drawing does (vertically centred on the font's
// ascent and descent, aligned by its advance, clipped only when it overflows), from glyphs
// that need no shaping.
bool LinkedLabel::drawPlainLine(QPainter& painter, const QString& text)
{
    if (layoutDirection() != Qt::LeftToRight)
        return false;
    m_plainGlyphs.setFont(font(), this);
    const std::optional<PlainGlyphs::Line> line = m_plainGlyphs.layOut(text);
    if (!line)
        return false;
    const QRectF area = contentsRect();
    const QFontMetricsF metrics(font(), this);
    const qreal height = metrics.ascent() + metrics.descent();
    const Qt::Alignment align = alignment();
    qreal y = area.y();
    if (align & Qt::AlignBottom)
        y += area.height() - height;
    else if (align & Qt::AlignVCenter)
        y += (area.height() - height) / 2;
    qreal x = area.x();
    if (align & Qt::AlignRight)
        x += area.width() - line->width;
    else if (align & Qt::AlignHCenter)
        x += (area.width() - line->width) / 2;
    const bool overflows = line->width > area.width() || height > area.height();
    if (overflows) {
        painter.save();
        painter.setClipRect(area, Qt::IntersectClip);
    }
    painter.setPen(QPen(palette().brush(foregroundRole()), painter.pen().widthF()));
    painter.drawGlyphRun(QPointF(x, y + metrics.ascent()), line->glyphs);
    if (overflows)
        painter.restore();
    return true;
}

} // namespace orvant::dde
