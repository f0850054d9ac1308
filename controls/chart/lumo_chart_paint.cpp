#include "core/twips.h"
#include "controls/chart/lumo_chart.h"
#include "controls/chart/pixel_lines.h"

#include <QBackingStore>
#include <QPaintEngine>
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

void LumoChart::DrawCurves()
{
    if (m_designMode)
        return;
    stepCycleItem();
    refreshSharedLabels();
    buildCurves(m_state, m_samples, m_layout, logicalDpiX(), logicalDpiY(), m_curves);
    m_curveBounds = boundsOf(m_curves) & rect();
    m_imageCurrent = false;
    // While the furniture stays, only the pixels under the old and the new curves change.
    if (m_shown.valid && sameFurniture())
        update(m_shown.bounds | m_curveBounds);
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

void LumoChart::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    QPoint offset;
    QImage* store = backingStoreImage(painter, &offset);
    if (store && paintInPlace(painter, *store, offset, event->region()))
        return;
    syncImage();
    if (m_image.size() != size())
        painter.fillRect(rect(), qColor(m_state.backColor));
    if (!m_image.isNull())
        painter.drawImage(0, 0, m_image);
    paintLines(painter);
    paintLabels(painter);
    if (store)
        rememberShown(*store, offset, event->region());
}

// The window's own raster backing store at one device pixel per pixel, where the chart
// may write pixels itself; nothing when painting anywhere else (render, print, a
// scaled screen).
QImage* LumoChart::backingStoreImage(QPainter& painter, QPoint* offset) const
{
    QBackingStore* store = backingStore();
    QPaintEngine* engine = painter.paintEngine();
    if (!store || !engine || !engine->paintDevice() ||
        engine->paintDevice() != store->paintDevice() ||
        engine->paintDevice()->devType() != QInternal::Image)
        return nullptr;
    auto* image = static_cast<QImage*>(engine->paintDevice());
    const QImage::Format format = image->format();
    if ((format != QImage::Format_RGB32 && format != QImage::Format_ARGB32 &&
         format != QImage::Format_ARGB32_Premultiplied) ||
        image->devicePixelRatio() != 1.0)
        return nullptr;
    const QTransform toDevice = painter.deviceTransform();
    if (toDevice.type() > QTransform::TxTranslate)
        return nullptr;
    const QPoint at(qRound(toDevice.dx()), qRound(toDevice.dy()));
    if (QPointF(at) != QPointF(toDevice.dx(), toDevice.dy()))
        return nullptr;
    *offset = at;
    return image;
}

bool LumoChart::sameFurniture() const
{
    return m_shown.layout == m_layout && m_shown.lineColors == m_state.lineColors &&
           m_shown.background == qColor(m_state.backColor) &&
           m_shown.palette == palette().cacheKey();
}

bool LumoChart::isShownIn(const QImage& store, QPoint offset) const
{
    return m_shown.valid && m_shown.bits == store.constBits() &&
           m_shown.stride == store.bytesPerLine() && m_shown.storeSize == store.size() &&
           m_shown.offset == offset && sameFurniture();
}

// Takes the curves of the frame the store shows off and puts the new ones on, and paints
// again what lies on them. Refuses, for a full paint, whenever the store may not hold
// that frame or the paint was asked for anything else.
bool LumoChart::paintInPlace(QPainter& painter, QImage& store, QPoint offset,
                             const QRegion& asked)
{
    if (!isShownIn(store, offset))
        return false;
    const QRect changed = m_shown.bounds | m_curveBounds;
    const QRegion allowed = painter.paintEngine()->systemClip().translated(-offset);
    if (!(QRegion(changed) - allowed).isEmpty() || !(asked - changed).isEmpty())
        return false;
    if (!ensureLineImage())
        return false;
    const QRect area = rect().translated(offset);
    const QRgb background = m_shown.background.rgb();
    for (const CurveRun& run : m_shown.curves.runs)
        erasePixelLines(store, area, m_shown.curves.segments.data() + run.first, run.count,
                        background, m_lineImage);
    // Label text is blended into what lies below it, so a label may only be painted
    // again over a clean background.
    forEachLabel([&](const LayoutLabel& label, int slot) {
        const QRect under = labelRect(label, slot) & changed;
        if (!under.isEmpty())
            restoreFurniture(store, area, under, background, m_lineImage);
    });
    for (const CurveRun& run : m_curves.runs)
        drawPixelLinesUnder(store, area, m_curves.segments.data() + run.first, run.count,
                            qColor(m_state.lineColors[run.item]).rgb(), m_lineImage);
    painter.setClipRect(changed);
    painter.setFont(m_labelFont);
    forEachLabel([&](const LayoutLabel& label, int slot) {
        if (labelRect(label, slot).intersects(changed))
            paintLabel(painter, label, slot);
    });
    m_shown.curves = m_curves;
    m_shown.bounds = m_curveBounds;
    ++m_inPlacePaints;
    return true;
}

// Drawn with the same painter calls as a full paint, so the lines come out the same; a
// painter that blends them (never seen) would leave nothing to put back, and then every
// tick paints whole.
bool LumoChart::ensureLineImage()
{
    std::vector<LayoutLine> lines = furnitureLines();
    if (m_lineImage.size() == size() && m_lineImageLines == lines &&
        m_lineImagePalette == palette().cacheKey())
        return !m_lineImage.isNull();
    m_lineImageLines = std::move(lines);
    m_lineImagePalette = palette().cacheKey();
    QImage image(size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    paintLines(painter);
    painter.end();
    m_lineImage = Furniture(image);
    return !m_lineImage.isNull();
}

// A full paint that covered the whole chart leaves the present frame in the store; after
// any other the next tick paints whole.
void LumoChart::rememberShown(const QImage& store, QPoint offset, const QRegion& painted)
{
    m_shown.valid = (QRegion(rect()) - painted).isEmpty();
    if (!m_shown.valid)
        return;
    m_shown.bits = store.constBits();
    m_shown.stride = store.bytesPerLine();
    m_shown.storeSize = store.size();
    m_shown.offset = offset;
    m_shown.layout = m_layout;
    m_shown.lineColors = m_state.lineColors;
    m_shown.background = qColor(m_state.backColor);
    m_shown.palette = palette().cacheKey();
    m_shown.curves = m_curves;
    m_shown.bounds = m_curveBounds;
}

// In the order they are painted.
std::vector<LayoutLine> LumoChart::furnitureLines() const
{
    const ChartLayout& l = m_layout;
    std::vector<LayoutLine> lines;
    lines.reserve(3 * kChartItems + l.itemLines.size() + l.pointLines.size() + 3);
    for (int i = 1; i <= kChartItems; ++i)
        lines.insert(lines.end(), {l.zLines[i], l.gLines[i], l.wLines[i]});
    lines.insert(lines.end(), l.itemLines.begin(), l.itemLines.end());
    lines.insert(lines.end(), l.pointLines.begin(), l.pointLines.end());
    lines.insert(lines.end(), {l.halfPoint, l.xAxis, l.yAxis});
    return lines;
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
    for (const LayoutLine& line : furnitureLines())
        draw(line);
}

void LumoChart::paintLabels(QPainter& painter)
{
    painter.setFont(m_labelFont);
    forEachLabel([&](const LayoutLabel& label, int slot) { paintLabel(painter, label, slot); });
}

// Visible labels only, each with its place in the text cache.
template <typename Visit> void LumoChart::forEachLabel(Visit visit) const
{
    const ChartLayout& l = m_layout;
    int slot = 0;
    const auto one = [&](const LayoutLabel& label) {
        if (label.visible)
            visit(label, slot);
        ++slot;
    };
    for (int i = 0; i <= kChartItems; ++i) {
        one(l.maxLabels[i]);
        one(l.minLabels[i]);
        one(l.zeroLabels[i]);
    }
    one(l.halfPoints);
    one(l.maxPoints);
}

// Text layout is cached per label and redone only when its caption changes.
const QStaticText& LumoChart::labelText(const LayoutLabel& label, int slot)
{
    LabelCache& cache = m_labelCache[slot];
    if (cache.caption != label.caption || cache.text.text().isEmpty()) {
        cache.caption = label.caption;
        cache.text.setTextFormat(Qt::PlainText);
        cache.text.setText(label.caption);
        cache.text.prepare(QTransform(), m_labelFont);
    }
    return cache.text;
}

QPointF LumoChart::labelOrigin(const LayoutLabel& label, const QStaticText& text) const
{
    const double dx = logicalDpiX();
    double x = twipsToPixels(label.left, dx);
    if (label.alignRight)
        x += twipsToPixels(label.width, dx) - text.size().width();
    return {x, double(twipsToPixels(label.top, logicalDpiY()))};
}

// Where a label's ink may fall: its text box and a margin for glyphs that overhang it.
QRect LumoChart::labelRect(const LayoutLabel& label, int slot)
{
    const QStaticText& text = labelText(label, slot);
    constexpr int kOverhang = 3;
    return QRectF(labelOrigin(label, text), text.size())
        .toAlignedRect()
        .adjusted(-kOverhang, -kOverhang, kOverhang, kOverhang);
}

void LumoChart::paintLabel(QPainter& painter, const LayoutLabel& label, int slot)
{
    const QStaticText& text = labelText(label, slot);
    painter.setPen(qColor(label.color));
    painter.drawStaticText(labelOrigin(label, text), text);
}

} // namespace orvant
