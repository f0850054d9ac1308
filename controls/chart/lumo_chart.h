#pragma once

#include "controls/chart/chart_layout.h"
#include "controls/chart/chart_state.h"
#include "controls/chart/curve_geometry.h"
#include "controls/chart/furniture_painter.h"
#include "controls/chart/history_frame.h"
#include "controls/chart/in_place_painter.h"
#include "controls/common/ole_color.h"
#include "controls/common/property_bag.h"
#include "core/value.h"

#include <QImage>
#include <QSize>
#include <QString>
#include <QWidget>
#include <array>
#include <limits>
#include <optional>
#include <vector>

class QPainter;

namespace orvant {

// The trend chart: up to six series scrolled through a fixed window of samples, each
// with its own scale. The furniture is described by ChartLayout; the curves are drawn
// into a retained image that paintEvent composes with it.
//
// Besides the live ring it can show a frame of the past (showHistory): a span of time and,
// per item, samples at their times or min/max columns (ask historyColumns() of them). While
// it does, the wheel zooms around the pointer, dragging pans and, with the focus (a click
// gives it), Left/Right/PgUp/PgDn step through time: each only asks for a new span
// (viewSpanRequested) or the start (historyStartRequested); the host reads it and shows it.
// Live ticks go on into the ring meanwhile; showLive() returns to it.
// Clicks set cursor 0 (Shift: cursor 1) wherever the chart knows the times it shows, Esc
// removes them (cursorsChanged). Times come with the samples through setNewValuesAt; with
// setClockAxis the time axis shows clock time, live and in the past; without it the past's
// axis counts back from the newest tick (-30 s, -5 min).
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

    // A live tick that knows its time (Unix ms), for clock time and cursors while live.
    void setNewValuesAt(qint64 tickTimeMs, const Value& v1, const Value& v2, const Value& v3,
                        const Value& v4, const Value& v5, const Value& v6);
    // A position whose sample came without a time.
    static constexpr qint64 kNoTime = std::numeric_limits<qint64>::min();
    bool clockAxis() const { return m_clockAxis; }
    void setClockAxis(bool on);

    // The alarm limits of an item drawn live; none for either side takes its line away.
    void setAlarmLimits(int item, std::optional<double> low, std::optional<double> high);

    void showHistory(HistoryFrame frame);
    void showLive();
    bool isShowingHistory() const { return m_history.has_value(); }
    const HistoryFrame* historyFrame() const { return m_history ? &*m_history : nullptr; }
    // The min/max columns that fill the plot at one per pixel.
    int historyColumns() const;

    // The one map between time and the chart's pixels, when the chart knows its times.
    std::optional<qint64> timeAtPixel(double x) const;
    std::optional<double> pixelAtTime(qint64 timeMs) const;
    // Cursors 0 and 1; none removes one.
    std::optional<qint64> cursor(int index) const;
    void setCursor(int index, std::optional<qint64> timeMs);
    void clearCursors();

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
    long inPlacePaints() const { return m_inPlace.paints(); }

    // Height snapping of a resize: to the nearest multiple of 120 twips, halves to even.
    static int snapHeightTwips(int heightTwips);

signals:
    void propertyChanged(const QString& key);
    // While showing history: the span the user asks to see next.
    void viewSpanRequested(qint64 fromMs, qint64 toMs);
    void historyStartRequested();
    void cursorsChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void readProperties(const PropertyBag& bag);
    void resetItems();
    void shiftIn(const std::array<const Value*, kChartItems + 1>& values, qint64 timeMs);
    void afterScaleChange();
    // Lays the furniture out anew for the present state and size.
    void updateLayout();
    // The time map, clock labels and cursors of the present layout.
    void updateTimeAxis();
    std::optional<ScaleMap> liveTimeMap() const;
    qint64 newestTickTime() const;
    // Builds the curves of the present samples (or frame of the past) and asks for the
    // pixels they change to be painted.
    void updateCurves();
    void stepCycleItem();
    void refreshSharedLabels();
    void ensureImage();
    void clearImage();
    void syncImage();
    void repaintBackground();
    void paintRuns(QImage& image, QRect area, const CurveSet& curves,
                   std::optional<QRgb> erase) const;
    void refreshCurveColours();
    ChartFrame frame() const;
    void onResized();
    QSize pixelSize(QSize twips) const;
    QColor qColor(OleColor c) const;
    void requestSpan(double fromMs, double toMs);
    void requestShift(double fraction);
    void takeKeysWhenWanted();

    ChartState m_state;
    SampleStore m_samples;
    std::array<qint64, kChartPositions + 1> m_tickTimes;
    ChartLayout m_layout;
    bool m_designMode = false;
    QSize m_sizeTwips;
    bool m_clockAxis = false;
    std::optional<HistoryFrame> m_history;
    // Unix time in ms to twips across the plot, when the chart knows the times it shows.
    std::optional<ScaleMap> m_timeMap;
    std::array<std::optional<qint64>, 2> m_cursors;
    PerItem<std::vector<LimitSpan>> m_liveLimits; // one span each, or none

    CurveSet m_curves; // the newest samples
    QRect m_curveBounds;
    PerItem<QRgb> m_curveColours{};

    QImage m_image;
    CurveSet m_imageCurves; // what the image shows
    bool m_imageCurrent = false;
    QColor m_imageBackground; // what the image was last cleared to; invalid when unknown

    FurniturePainter m_furniture;
    InPlacePainter m_inPlace;

    // A press on the plot: a click when released where it was, a drag of the span when moved.
    struct Press
    {
        QPointF at;
        qint64 fromMs = 0;
        qint64 toMs = 0;
        bool dragging = false;
    };
    std::optional<Press> m_press;
};

} // namespace orvant
