#pragma once

#include "core/value.h"
#include "controls/chart/chart_layout.h"
#include "controls/chart/chart_state.h"
#include "controls/chart/curve_geometry.h"
#include "controls/chart/pixel_lines.h"
#include "controls/common/ole_color.h"
#include "controls/common/property_bag.h"

#include <QImage>
#include <QSize>
#include <QStaticText>
#include <QString>
#include <QWidget>
#include <array>
#include <optional>
#include <vector>

class QPainter;

namespace orvant {

// The trend chart: up to six series scrolled through a fixed window of samples, each
// with its own scale. The furniture is described by ChartLayout; the curves are drawn
// into a retained image that paintEvent composes with it.
class LumoChart : public QWidget
{
    Q_OBJECT
public:
    explicit LumoChart(QWidget* parent = nullptr);

    void initialise();
    void restore(const PropertyBag& bag);
    void save(PropertyBag& bag) const;
    void setDesignMode(bool on);
    bool designMode() const { return m_designMode; }

    void SetNewValues(const Value& v1, const Value& v2, const Value& v3, const Value& v4,
                      const Value& v5, const Value& v6);
    void ShowLine(int item, bool show);
    void SetMinMax(int item, float low, float high);
    void SetNewMaximums(float h1, float h2, float h3, float h4, float h5, float h6);
    void SetNewMinimums(float l1, float l2, float l3, float l4, float l5, float l6);
    float GetMax(int item) const;
    float GetMin(int item) const;
    void clearLines();

    int itemCount() const { return m_state.itemCount; }
    void setItemCount(int n);
    int pointCount() const { return m_state.pointCount; }
    void setPointCount(int n);
    bool biPolar() const { return m_state.biPolar; }
    void setBiPolar(bool on);
    OleColor backColor() const { return m_state.backColor; }
    void setBackColor(OleColor c);
    OleColor lineColor(int n) const;
    void setLineColor(int n, OleColor c);
    int showMinMax() const { return m_state.showMinMax; }
    void setShowMinMax(int mode);
    int showGrid() const { return m_state.showGrid; }
    void setShowGrid(int mode);
    bool tileChart() const { return m_state.tileChart; }
    void setTileChart(bool on);

    QSize sizeTwips() const { return m_sizeTwips; }
    void setSizeTwips(int widthTwips, int heightTwips);
    const ChartLayout& chartLayout() const { return m_layout; }
    // The background and the curves, brought up to date on the way.
    const QImage& curveImage();
    Value sample(int item, int position) const;

    // Internal state, for tests and for the host's diagnostics.
    bool allMaxEqual() const { return m_state.allMaxEqual; }
    bool allMinEqual() const { return m_state.allMinEqual; }
    bool allSymmetric() const { return m_state.allSymmetric; }
    int cycleItem() const { return m_state.cycleItem; }
    bool isShown(int item) const;
    const CurveSet& curves() const { return m_curves; }
    // Paints that changed only the pixels of the curves in the window's backing store.
    long inPlacePaints() const { return m_inPlacePaints; }

    // Height snapping of a resize: to the nearest multiple of 120 twips, halves to even.
    static int snapHeightTwips(int heightTwips);

signals:
    void propertyChanged(const QString& key);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    static bool isUsableRange(float low, float high);
    void readProperties(const PropertyBag& bag);
    void resetItems();
    void electSharedLimits();
    void LayoutChart();
    void DrawCurves();
    void stepCycleItem();
    void refreshSharedLabels();
    void ensureImage();
    void clearImage();
    void syncImage();
    void repaintBackground();
    void paintRuns(QImage& image, QRect area, const CurveSet& curves,
                   std::optional<QRgb> erase) const;
    QImage* backingStoreImage(QPainter& painter, QPoint* offset) const;
    bool sameFurniture() const;
    bool isShownIn(const QImage& store, QPoint offset) const;
    bool paintInPlace(QPainter& painter, QImage& store, QPoint offset, const QRegion& asked);
    bool ensureLineImage();
    void rememberShown(const QImage& store, QPoint offset, const QRegion& painted);
    template <typename Visit> void forEachLabel(Visit visit) const;
    const QStaticText& labelText(const LayoutLabel& label, int slot);
    QPointF labelOrigin(const LayoutLabel& label, const QStaticText& text) const;
    QRect labelRect(const LayoutLabel& label, int slot);
    void onResized();
    QSize pixelSize(QSize twips) const;
    QColor qColor(OleColor c) const;
    void paintLines(QPainter& painter) const;
    std::vector<LayoutLine> furnitureLines() const;
    void paintLabels(QPainter& painter);
    void paintLabel(QPainter& painter, const LayoutLabel& label, int slot);

    ChartState m_state;
    SampleStore m_samples;
    ChartLayout m_layout;
    bool m_designMode = false;
    QSize m_sizeTwips;

    CurveSet m_curves; // the newest samples
    QRect m_curveBounds;

    QImage m_image;
    CurveSet m_imageCurves;   // what the image shows
    bool m_imageCurrent = false;
    QColor m_imageBackground; // what the image was last cleared to; invalid when unknown

    // What this chart last left in its window's backing store. While the furniture
    // stays, a tick only has to take the old curves off and put the new ones on there,
    // instead of copying the whole image over again.
    struct ShownFrame
    {
        bool valid = false;
        const uchar* bits = nullptr;
        qsizetype stride = 0;
        QSize storeSize;
        QPoint offset;
        ChartLayout layout;
        PerItem<OleColor> lineColors{};
        QColor background;
        qint64 palette = 0;
        CurveSet curves;
        QRect bounds;
    };
    ShownFrame m_shown;
    long m_inPlacePaints = 0;

    // The lines of the furniture alone, opaque on a transparent image: what lies over the
    // curves wherever a tick changes them in place.
    Furniture m_lineImage;
    std::vector<LayoutLine> m_lineImageLines;
    qint64 m_lineImagePalette = 0;
    struct LabelCache
    {
        QString caption;
        QStaticText text;
    };
    std::array<LabelCache, 3 * (kChartItems + 1) + 2> m_labelCache;
    QFont m_labelFont;
};

} // namespace orvant
