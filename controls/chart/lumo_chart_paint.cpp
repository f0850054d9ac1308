#include "core/twips.h"
#include "controls/chart/lumo_chart.h"
#include "controls/chart/pixel_lines.h"

#include <QPainter>
#include <QResizeEvent>

namespace orvant {

int LumoChart::snapHeightTwips(int heightTwips)
{
    if (heightTwips % 120 == 0)
        return heightTwips;
    return 120 * static_cast<int>(roundHalfEven(heightTwips / 120.0));
}

void LumoChart::DrawCurves()
{
    if (m_designMode)
        return;
    stepCycleItem();
    refreshSharedLabels();
    ensureImage();
    if (!m_image.isNull()) {
        clearImage();
        buildCurves(m_state, m_samples, m_layout, logicalDpiX(), logicalDpiY(), m_curves);
        paintRuns(m_curves, std::nullopt);
    }
    update();
}

// In mode 2 the shared labels step to the next shown item once per redraw; with no item
// shown they fall back to the shared limits in black.
void LumoChart::stepCycleItem()
{
    ChartState& s = m_state;
    if (s.showMinMax != 2) {
        s.cycleItem = 0;
        return;
    }
    for (int step = 0; step < s.itemCount; ++step) {
        s.cycleItem = s.cycleItem < s.itemCount ? s.cycleItem + 1 : 1;
        if (s.shown[s.cycleItem])
            return;
    }
    s.cycleItem = 0;
}

void LumoChart::refreshSharedLabels()
{
    ChartState& s = m_state;
    if (s.showMinMax == 0) {
        m_layout.maxLabels[0].visible = m_layout.minLabels[0].visible = false;
        return;
    }
    if (!s.allMaxEqual) {
        s.sharedMaxColor = s.lineColors[s.cycleItem];
        s.maxCaption[0] = s.maxCaption[s.cycleItem];
    }
    if (!s.allMinEqual) {
        s.sharedMinColor = s.lineColors[s.cycleItem];
        s.minCaption[0] = s.minCaption[s.cycleItem];
    }
    applyLabelAppearance(s, m_layout);
}

void LumoChart::ensureImage()
{
    if (m_image.size() == size())
        return;
    m_image = size().isEmpty() ? QImage() : QImage(size(), QImage::Format_RGB32);
    m_imageBackground = QColor();
}

// The image holds nothing but the background and the last curves, so painting those
// curves over in the background colour clears it to the same pixels as a fill, at a
// fraction of the cost of filling a large image.
void LumoChart::clearImage()
{
    const QColor background = qColor(m_state.backColor);
    if (background == m_imageBackground) {
        paintRuns(m_curves, background.rgb());
        return;
    }
    m_image.fill(background);
    m_imageBackground = background;
}

void LumoChart::repaintBackground()
{
    if (m_image.isNull() || m_image.size() != size())
        return; // the next redraw makes a new image; until then paintEvent fills
    clearImage();
    paintRuns(m_curves, std::nullopt);
}

void LumoChart::paintRuns(const CurveSet& curves, std::optional<QRgb> erase)
{
    for (const CurveRun& run : curves.runs) {
        const QRgb colour = erase ? *erase : qColor(m_state.lineColors[run.item]).rgb();
        drawPixelLines(m_image, curves.segments.data() + run.first, run.count, colour);
    }
}

QColor LumoChart::qColor(OleColor c) const
{
    return toQColor(c, palette());
}

QSize LumoChart::pixelSize(QSize twips) const
{
    return {twipsToPixels(twips.width(), logicalDpiX()),
            twipsToPixels(twips.height(), logicalDpiY())};
}

void LumoChart::setSizeTwips(int widthTwips, int heightTwips)
{
    m_sizeTwips = QSize(widthTwips, heightTwips);
    resize(pixelSize(m_sizeTwips));
    onResized();
}

void LumoChart::resizeEvent(QResizeEvent* event)
{
    // A size set in twips is kept exactly; one that comes from outside is read back.
    if (event->size() != pixelSize(m_sizeTwips))
        m_sizeTwips =
            QSize(int(roundHalfEven(pixelsToTwips(event->size().width(), logicalDpiX()))),
                  int(roundHalfEven(pixelsToTwips(event->size().height(), logicalDpiY()))));
    onResized();
}

void LumoChart::onResized()
{
    const int snapped = snapHeightTwips(m_sizeTwips.height());
    if (snapped != m_sizeTwips.height()) {
        m_sizeTwips.setHeight(snapped);
        resize(pixelSize(m_sizeTwips));
    }
    LayoutChart();
}

void LumoChart::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (m_image.size() != size())
        painter.fillRect(rect(), qColor(m_state.backColor));
    if (!m_image.isNull())
        painter.drawImage(0, 0, m_image);
    paintLines(painter);
    paintLabels(painter);
}

void LumoChart::paintLines(QPainter& painter) const
{
    const double dx = logicalDpiX();
    const double dy = logicalDpiY();
    auto draw = [&](const LayoutLine& line) {
        if (!line.visible)
            return;
        const Qt::PenStyle style =
            line.style == ChartLineStyle::Dotted ? Qt::DotLine : Qt::SolidLine;
        painter.setPen(QPen(qColor(line.color), 0, style));
        painter.drawLine(twipsToPixels(line.x1, dx), twipsToPixels(line.y1, dy),
                         twipsToPixels(line.x2, dx), twipsToPixels(line.y2, dy));
    };
    const ChartLayout& l = m_layout;
    for (int i = 1; i <= kChartItems; ++i) {
        draw(l.zLines[i]);
        draw(l.gLines[i]);
        draw(l.wLines[i]);
    }
    for (const LayoutLine& line : l.itemLines)
        draw(line);
    for (const LayoutLine& line : l.pointLines)
        draw(line);
    draw(l.halfPoint);
    draw(l.xAxis);
    draw(l.yAxis);
}

void LumoChart::paintLabels(QPainter& painter)
{
    painter.setFont(m_labelFont);
    const ChartLayout& l = m_layout;
    int slot = 0;
    for (int i = 0; i <= kChartItems; ++i) {
        paintLabel(painter, l.maxLabels[i], slot++);
        paintLabel(painter, l.minLabels[i], slot++);
        paintLabel(painter, l.zeroLabels[i], slot++);
    }
    paintLabel(painter, l.halfPoints, slot++);
    paintLabel(painter, l.maxPoints, slot++);
}

// Text layout is cached per label and redone only when its caption changes.
void LumoChart::paintLabel(QPainter& painter, const LayoutLabel& label, int slot)
{
    if (!label.visible)
        return;
    LabelCache& cache = m_labelCache[slot];
    if (cache.caption != label.caption || cache.text.text().isEmpty()) {
        cache.caption = label.caption;
        cache.text.setTextFormat(Qt::PlainText);
        cache.text.setText(label.caption);
        cache.text.prepare(QTransform(), m_labelFont);
    }
    const double dx = logicalDpiX();
    const double dy = logicalDpiY();
    double x = twipsToPixels(label.left, dx);
    if (label.alignRight)
        x += twipsToPixels(label.width, dx) - cache.text.size().width();
    painter.setPen(qColor(label.color));
    painter.drawStaticText(QPointF(x, twipsToPixels(label.top, dy)), cache.text);
}

} // namespace orvant
