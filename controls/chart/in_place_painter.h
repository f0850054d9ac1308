#pragma once

#include "controls/chart/chart_layout.h"
#include "controls/chart/curve_geometry.h"
#include "controls/chart/furniture_painter.h"
#include "controls/chart/pixel_lines.h"

#include <QColor>
#include <QImage>
#include <QRegion>
#include <vector>

class QPainter;
class QWidget;

namespace orvant {

// A frame of the chart as it is composed: the furniture, the colours and the curves.
struct ChartFrame
{
    const ChartLayout& layout;
    const PerItem<QRgb>& curveColours;
    QColor background;
    qint64 palette = 0; // QPalette::cacheKey()
    const CurveSet& curves;
    QRect bounds; // of the curves, within the widget
    QSize size;   // of the widget
};

// Changes a frame the widget's backing store already shows into the next one by taking the
// old curves off and putting the new ones on, instead of painting the whole chart again.
// It works only while the furniture stays and the store is known to hold the last frame; a
// paint it refuses is a full paint, after which remember() takes note of the store.
class InPlacePainter
{
public:
    // The window's own raster backing store at one device pixel per pixel, where the chart
    // may write pixels itself; nothing when painting anywhere else (render, print, a scaled
    // screen).
    static QImage* backingStoreImage(const QWidget& widget, QPainter& painter, QPoint* offset);
    // Any 32-bit image the painter writes to one to one (the backing store, render()),
    // when the paint covers the whole widget and may write all of it.
    static QImage* wholeWidgetImage(const QWidget& widget, QPainter& painter,
                                    const QRegion& asked, QPoint* offset);

    // True when the last frame shown had the same furniture: only the curves' pixels change.
    bool sameFurniture(const ChartFrame& frame) const;
    bool isValid() const { return m_valid; }
    QRect shownBounds() const { return m_bounds; }

    bool paint(QPainter& painter, QImage& store, QPoint offset, const QRegion& asked,
               const ChartFrame& frame, FurniturePainter& furniture);
    // After a full paint: if it covered the whole chart, the store holds this frame.
    void remember(const QImage& store, QPoint offset, const QRegion& painted,
                  const ChartFrame& frame);

    long paints() const { return m_paints; }

private:
    static QImage* targetImage(QPainter& painter, QPoint* offset);
    bool isShownIn(const QImage& store, QPoint offset, const ChartFrame& frame) const;
    bool ensureLineImage(const ChartFrame& frame, const FurniturePainter& furniture);

    bool m_valid = false;
    const uchar* m_bits = nullptr;
    qsizetype m_stride = 0;
    QSize m_storeSize;
    QPoint m_offset;
    ChartLayout m_layout;
    PerItem<QRgb> m_curveColours{};
    QColor m_background;
    qint64 m_palette = 0;
    CurveSet m_curves;
    QRect m_bounds;
    long m_paints = 0;

    // The lines of the furniture alone, opaque on a transparent image: what lies over the
    // curves wherever a frame changes them in place.
    Furniture m_lineImage;
    std::vector<LayoutLine> m_lineImageLines;
    std::vector<LayoutTint> m_lineImageTints;
    qint64 m_lineImagePalette = 0;
    QColor m_lineImageBackground;
};

} // namespace orvant
