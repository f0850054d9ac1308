/*
 * Swaps the curves of one chart frame for those of the next directly in the pixels of a 32-bit
 * image. A caller gets the image and the widget's offset in it from backingStoreImage() or
 * wholeWidgetImage(), then offers both to paint(). paint() works from what remember() noted after
 * a full paint: where the pixels lie, the furniture and the curves on them. All its checks come
 * before the first write, so a refused paint leaves the image as it was.
 */
#include "controls/chart/in_place_painter.h"

#include <QBackingStore>
#include <QPaintEngine>
#include <QPainter>
#include <QWidget>

namespace orvant {

QImage* InPlacePainter::backingStoreImage(const QWidget& widget, QPainter& painter, QPoint* offset)
{
    QBackingStore* store = widget.backingStore();
    QPaintEngine* engine = painter.paintEngine();
    // The painter may be writing to another device than the window's store, as with render(), so
    // the two devices must be the same.
    if (!store || !engine || engine->paintDevice() != store->paintDevice())
        return nullptr;
    return targetImage(painter, offset);
}

QImage* InPlacePainter::targetImage(QPainter& painter, QPoint* offset)
{
    QPaintEngine* engine = painter.paintEngine();
    // The device type is what makes the cast to QImage below valid.
    if (!engine || !engine->paintDevice() || engine->paintDevice()->devType() != QInternal::Image)
        return nullptr;
    auto* image = static_cast<QImage*>(engine->paintDevice());
    const QImage::Format format = image->format();
    // These formats keep a pixel as one 32-bit word in QRgb order, and an opaque colour has the
    // same value in each, so colours can be written without conversion.
    if ((format != QImage::Format_RGB32 && format != QImage::Format_ARGB32 &&
         format != QImage::Format_ARGB32_Premultiplied) ||
        image->devicePixelRatio() != 1.0)
        return nullptr;
    const QTransform toDevice = painter.deviceTransform();
    if (toDevice.type() > QTransform::TxTranslate)
        return nullptr;
    // Only whole-pixel offsets pass: a shift of 10.5 rounds to 11, differs from the original and
    // is refused.
    const QPoint at(qRound(toDevice.dx()), qRound(toDevice.dy()));
    if (QPointF(at) != QPointF(toDevice.dx(), toDevice.dy()))
        return nullptr;
    *offset = at;
    return image;
}

QImage* InPlacePainter::wholeWidgetImage(const QWidget& widget, QPainter& painter,
                                         const QRegion& asked, QPoint* offset)
{
    QImage* image = targetImage(painter, offset);
    if (!image || !(QRegion(widget.rect()) - asked).isEmpty())
        return nullptr;
    // The system clip is in device coordinates, so the widget's rectangle is moved by the offset
    // before comparing. An empty clip means there is no limit.
    const QRegion allowed = painter.paintEngine()->systemClip();
    if (!allowed.isEmpty() && !(QRegion(widget.rect().translated(*offset)) - allowed).isEmpty())
        return nullptr;
    return image;
}

bool InPlacePainter::sameFurniture(const ChartFrame& frame) const
{
    return m_layout == frame.layout && m_curveColours == frame.curveColours &&
           m_background == frame.background && m_palette == frame.palette;
}

bool InPlacePainter::isShownIn(const QImage& store, QPoint offset, const ChartFrame& frame) const
{
    // A new store may be allocated at the old address, so stride, size and offset must match as
    // well as the pointer.
    return m_valid && m_bits == store.constBits() && m_stride == store.bytesPerLine() &&
           m_storeSize == store.size() && m_offset == offset && sameFurniture(frame);
}

// Takes the curves of the frame the store shows off and puts the new ones on, and paints
// again what lies on them. Refuses, for a full paint, whenever the store may not hold
// that frame or the paint was asked for anything else.
bool InPlacePainter::paint(QPainter& painter, QImage& store, QPoint offset, const QRegion& asked,
                           const ChartFrame& frame, FurniturePainter& furniture)
{
    if (!isShownIn(store, offset, frame))
        return false;
    // Covers the old curves, which must vanish, and the new ones, in widget coordinates.
    const QRect changed = m_bounds | frame.bounds;
    const QRegion allowed = painter.paintEngine()->systemClip().translated(-offset);
    if (!(QRegion(changed) - allowed).isEmpty() || !(asked - changed).isEmpty())
        return false;
    // Must succeed before anything is erased, since both erasing and drawing need the line image.
    if (!ensureLineImage(frame, furniture))
        return false;
    const QRect area = QRect(QPoint(0, 0), frame.size).translated(offset);
    const QRgb background = m_background.rgb();
    // Erases the remembered curves, not those of the new frame, in the colour the store was
    // painted with.
    for (const CurveRun& run : m_curves.runs)
        erasePixelLines(store, area, m_curves.segments.data() + run.first, run.count, background,
                        m_lineImage);
    // Label text is blended into what lies below it, so a label may only be painted
    // again over a clean background.
    FurniturePainter::forEachLabel(frame.layout, [&](const LayoutLabel& label, int slot) {
        const QRect under = furniture.labelRect(label, slot) & changed;
        if (!under.isEmpty())
            restoreFurniture(store, area, under, background, m_lineImage);
    });
    // The new curves go on after the labels' ground is restored and before their text is painted,
    // so that the text ends up on top.
    for (const CurveRun& run : frame.curves.runs)
        drawPixelLinesUnder(store, area, frame.curves.segments.data() + run.first, run.count,
                            frame.curveColours[run.item], m_lineImage);
    // A label may reach beyond the restored area. Without the clip its text there would be blended
    // a second time onto itself and grow darker at the edges.
    painter.setClipRect(changed);
    painter.setFont(furniture.font());
    FurniturePainter::forEachLabel(frame.layout, [&](const LayoutLabel& label, int slot) {
        if (furniture.labelRect(label, slot).intersects(changed))
            furniture.paintLabel(painter, label, slot);
    });
    // Only curves and bounds need noting for the next erase; isShownIn() has already proved the
    // rest equal.
    m_curves = frame.curves;
    m_bounds = frame.bounds;
    ++m_paints;
    return true;
}

// Drawn with the same painter calls as a full paint, so the lines come out the same; a
// painter that blends them (never seen) would leave nothing to put back, and then every
// frame paints whole.
bool InPlacePainter::ensureLineImage(const ChartFrame& frame, const FurniturePainter& furniture)
{
    std::vector<LayoutLine> lines = FurniturePainter::lines(frame.layout);
    if (m_lineImage.size() == frame.size && m_lineImageLines == lines &&
        m_lineImageTints == frame.layout.limitTints &&
        m_lineImagePalette == frame.palette && m_lineImageBackground == frame.background)
        return !m_lineImage.isNull();
    m_lineImageLines = std::move(lines);
    m_lineImageTints = frame.layout.limitTints;
    m_lineImagePalette = frame.palette;
    m_lineImageBackground = frame.background;
    QImage image(frame.size, QImage::Format_ARGB32_Premultiplied);
    // Pixels that no line touches stay fully transparent, which tells them from furniture.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    furniture.paintLines(painter, frame.layout);
    // The painter must be finished before the image is read.
    painter.end();
    m_lineImage = Furniture(image);
    return !m_lineImage.isNull();
}

void InPlacePainter::remember(const QImage& store, QPoint offset, const QRegion& painted,
                              const ChartFrame& frame)
{
    // After a partial paint the store may mix two frames, so in-place painting stays off until a
    // paint covers the whole chart.
    m_valid = (QRegion(QRect(QPoint(0, 0), frame.size)) - painted).isEmpty();
    if (!m_valid)
        return;
    m_bits = store.constBits();
    m_stride = store.bytesPerLine();
    m_storeSize = store.size();
    m_offset = offset;
    m_layout = frame.layout;
    m_curveColours = frame.curveColours;
    m_background = frame.background;
    m_palette = frame.palette;
    m_curves = frame.curves;
    m_bounds = frame.bounds;
}

} // namespace orvant
