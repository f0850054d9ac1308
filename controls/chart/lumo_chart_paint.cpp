#include "controls/chart/lumo_chart.h"
#include "controls/chart/pixel_lines.h"
#include "core/twips.h"

#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>

namespace orvant {

int LumoChart::snapHeightTwips(int heightTwips)
{
    if (heightTwips % 120 == 0)
        return heightTwips;
    return 120 * static_cast<int>(roundHalfEven(heightTwips / 120.0));
}

void LumoChart::updateCurves()
{
    if (m_designMode)
        return;
    stepCycleItem();
    refreshSharedLabels();
    if (m_history && m_timeMap)
        buildHistoryCurves(m_state, *m_history, m_layout, *m_timeMap, logicalDpiX(),
                           logicalDpiY(), m_curves);
    else
        buildCurves(m_state, m_samples, m_layout, logicalDpiX(), logicalDpiY(), m_curves);
    m_curveBounds = boundsOf(m_curves) & rect();
    m_imageCurrent = false;
    refreshCurveColours();
    // While the furniture stays, only the pixels under the old and the new curves change.
    if (m_inPlace.isValid() && m_inPlace.sameFurniture(frame()))
        update(m_inPlace.shownBounds() | m_curveBounds);
    else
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
    m_imageCurrent = false;
}

const QImage& LumoChart::curveImage()
{
    syncImage();
    return m_image;
}

// The image is brought up to date only when something paints from it: in the window a
// tick normally paints in place and never needs it.
void LumoChart::syncImage()
{
    ensureImage();
    if (m_image.isNull() || m_imageCurrent)
        return;
    clearImage();
    paintRuns(m_image, m_image.rect(), m_curves, std::nullopt);
    m_imageCurves = m_curves;
    m_imageCurrent = true;
}

// The image holds nothing but the background and the last curves, so painting those
// curves over in the background colour clears it to the same pixels as a fill, at a
// fraction of the cost of filling a large image.
void LumoChart::clearImage()
{
    const QColor background = qColor(m_state.backColor);
    if (background == m_imageBackground) {
        paintRuns(m_image, m_image.rect(), m_imageCurves, background.rgb());
        return;
    }
    m_image.fill(background);
    m_imageBackground = background;
}

void LumoChart::repaintBackground()
{
    m_imageCurrent = false;
    if (!m_image.isNull() && m_image.size() == size())
        syncImage();
}

void LumoChart::paintRuns(QImage& image, QRect area, const CurveSet& curves,
                          std::optional<QRgb> erase) const
{
    for (const CurveRun& run : curves.runs) {
        const QRgb colour = erase ? *erase : qColor(m_state.lineColors[run.item]).rgb();
        drawPixelLines(image, area, curves.segments.data() + run.first, run.count, colour);
    }
}

QColor LumoChart::qColor(OleColor c) const
{
    return toQColor(c, palette());
}

void LumoChart::refreshCurveColours()
{
    for (int i = 1; i <= kChartItems; ++i)
        m_curveColours[i] = qColor(m_state.lineColors[i]).rgb();
}

ChartFrame LumoChart::frame() const
{
    return ChartFrame{
        m_layout,      m_curveColours, qColor(m_state.backColor), palette().cacheKey(), m_curves,
        m_curveBounds, size()};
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
    updateLayout();
    // The columns of the past were read for the old width.
    if (m_history)
        emit viewSpanRequested(m_history->fromMs, m_history->toMs);
}

void LumoChart::changeEvent(QEvent* event)
{
    // A system colour as background (the default) follows the palette: the kept image too.
    if (event->type() == QEvent::PaletteChange) {
        repaintBackground();
        update();
    }
    QWidget::changeEvent(event);
}

void LumoChart::paintEvent(QPaintEvent* event)
{
    refreshCurveColours();
    const QColor background = qColor(m_state.backColor);
    m_furniture.setDevice(logicalDpiX(), logicalDpiY(), palette(), background);
    QPainter painter(this);
    QPoint offset;
    QImage* store = InPlacePainter::backingStoreImage(*this, painter, &offset);
    if (store && m_inPlace.paint(painter, *store, offset, event->region(), frame(), m_furniture))
        return;
    // A whole paint into a 32-bit image takes the curves straight, the same pixels as
    // through the chart's own image, without copying a whole image each frame.
    QPoint at;
    if (QImage* target = InPlacePainter::wholeWidgetImage(*this, painter, event->region(), &at)) {
        painter.fillRect(rect(), QColor(background.rgb())); // opaque, as the chart's own image
        paintRuns(*target, QRect(at, size()), m_curves, std::nullopt);
    } else {
        syncImage();
        if (m_image.size() != size())
            painter.fillRect(rect(), background);
        if (!m_image.isNull())
            painter.drawImage(0, 0, m_image);
    }
    m_furniture.paintLines(painter, m_layout);
    m_furniture.paintLabels(painter, m_layout);
    if (store)
        m_inPlace.remember(*store, offset, event->region(), frame());
}

} // namespace orvant
