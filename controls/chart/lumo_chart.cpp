/*
 * Keeps the chart's settings and samples and brings the picture up to date when either changes.
 * Setters write m_state, updateLayout() derives the furniture from it and updateCurves() rebuilds
 * the curves; where both are needed, the layout comes first. New samples enter at position
 * pointCount and push the older ones towards position 1, with their tick times in step. Accepted
 * property changes end with propertyChanged, carrying the key under which save() stores the value.
 */
#include "controls/chart/lumo_chart.h"

#include "controls/chart/chart_font.h"
#include "core/number_helpers.h"
#include "core/twips.h"

#include <QPainter>
#include <QResizeEvent>
#include <algorithm>
#include <cmath>

namespace orvant {

namespace {

// These keys are shared by saving, restoring and propertyChanged; a changed text would leave
// values saved earlier unread.
const QString kBackColor = QStringLiteral("BackColor");
const QString kItemCount = QStringLiteral("ItemCount");
const QString kPointCount = QStringLiteral("PointCount");
const QString kBiPolar = QStringLiteral("BiPolar");
const QString kShowMinMax = QStringLiteral("ShowMinMax");
const QString kShowGrid = QStringLiteral("ShowGrid");
const QString kTileChart = QStringLiteral("TileChart");

QString lineColorKey(int n)
{
    return QStringLiteral("LineColor%1").arg(n);
}

bool validItem(int item)
{
    // Element 0 of the per-item arrays belongs to the shared scale and labels, so it does not
    // count as an item.
    return item >= 1 && item <= kChartItems;
}

OleColor readColor(const PropertyBag& bag, const QString& key, OleColor fallback)
{
    const QVariant v = bag.value(key);
    // save() writes colours as signed 32-bit numbers. The mask turns a negative one back into its
    // bits: -2147483643 becomes 0x80000005.
    return v.isValid() ? static_cast<OleColor>(v.toLongLong() & 0xFFFFFFFFll) : fallback;
}

int readInt(const PropertyBag& bag, const QString& key, int fallback)
{
    const QVariant v = bag.value(key);
    // The fallback stands in only for a missing key; a value that is present but not a number
    // gives 0.
    return v.isValid() ? v.toInt() : fallback;
}

bool readBool(const PropertyBag& bag, const QString& key, bool fallback)
{
    const QVariant v = bag.value(key);
    return v.isValid() ? v.toBool() : fallback;
}

} // namespace

LumoChart::LumoChart(QWidget* parent) : QWidget(parent), m_furniture(chartLabelFont())
{
    m_tickTimes.fill(kNoTime);
    // The curve image covers the whole client area, so Qt need not paint a background.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // A twip is 1/1440 inch, so 100 pixels at 96 dpi give 1500 twips.
    m_sizeTwips = QSize(int(roundHalfEven(pixelsToTwips(width(), logicalDpiX()))),
                        int(roundHalfEven(pixelsToTwips(height(), logicalDpiY()))));
    // An empty bag gives each property its default. This comes after the size is set, because
    // restoring also lays the chart out.
    restore(PropertyBag());
}

// Sets the state directly: samples and tick times stay, and no propertyChanged is emitted.
void LumoChart::initialise()
{
    m_state.itemCount = 6;
    m_state.pointCount = 200;
    m_state.lineColors = kDefaultLineColors;
    m_state.lowerLimit.fill(-100.0f);
    m_state.upperLimit.fill(100.0f);
    m_state.savedUpper.fill(100.0f);
    m_state.savedLower.fill(0.0f);
    m_state.sharedMaxColor = m_state.sharedMinColor = 0;
    m_state.shown.fill(true);
    m_state.showMinMax = 1;
    m_state.showGrid = 0;
    m_state.tileChart = false;
    m_state.biPolar = true;
    m_state.backColor = kChartInitialBackColor;
    updateLayout();
}

void LumoChart::restore(const PropertyBag& bag)
{
    readProperties(bag);
    m_state.upperLimit[0] = 100.0f;
    m_state.lowerLimit[0] = -100.0f;
    m_state.shown[0] = true;
    // Runs after the properties are read and before SetMinMax(), which needs item 1's reset
    // limits.
    resetItems();
    m_state.allMaxEqual = m_state.allMinEqual = true;
    m_state.cycleItem = 1;
    // Gives item 1 the limits it already has, to bring the flags, layout and curves into line with
    // the restored state.
    SetMinMax(1, m_state.lowerLimit[1], m_state.upperLimit[1]);
}

void LumoChart::readProperties(const PropertyBag& bag)
{
    // The fallbacks here equal the defaults in save(), so a property left out on saving comes back
    // with the same value. Change them only together.
    m_state.backColor = readColor(bag, kBackColor, kChartDefaultBackColor);
    for (int n = 1; n <= kChartItems; ++n)
        m_state.lineColors[n] = readColor(bag, lineColorKey(n), kDefaultLineColors[n]);
    // The store only holds values that passed the setters; a damaged one must still not
    // index outside the sample store.
    m_state.itemCount = std::clamp(readInt(bag, kItemCount, 6), 1, kChartItems);
    m_state.pointCount = std::clamp(readInt(bag, kPointCount, 200), kMinPointCount, kMaxPointCount);
    m_state.biPolar = readBool(bag, kBiPolar, true);
    m_state.showMinMax = readInt(bag, kShowMinMax, 1);
    m_state.showGrid = readInt(bag, kShowGrid, 0);
    m_state.tileChart = readBool(bag, kTileChart, false);
}

void LumoChart::resetItems()
{
    m_state.resetItems();
    for (int i = 1; i <= kChartItems; ++i) {
        m_samples[i].fill(Value::marker());
        m_state.shown[i] = true;
    }
    m_tickTimes.fill(kNoTime);
}

void LumoChart::save(PropertyBag& bag) const
{
    writeUnlessDefault<qint32>(bag, kBackColor, qint32(m_state.backColor),
                               qint32(kChartDefaultBackColor));
    for (int n = 1; n <= kChartItems; ++n)
        writeUnlessDefault<qint32>(bag, lineColorKey(n), qint32(m_state.lineColors[n]),
                                   qint32(kDefaultLineColors[n]));
    writeUnlessDefault<qint16>(bag, kItemCount, qint16(m_state.itemCount), 6);
    writeUnlessDefault<qint16>(bag, kPointCount, qint16(m_state.pointCount), 200);
    writeUnlessDefault(bag, kBiPolar, m_state.biPolar, true);
    writeUnlessDefault<qint32>(bag, kShowMinMax, m_state.showMinMax, 1);
    writeUnlessDefault<qint32>(bag, kShowGrid, m_state.showGrid, 0);
    writeUnlessDefault(bag, kTileChart, m_state.tileChart, false);
}

void LumoChart::setDesignMode(bool on)
{
    m_designMode = on;
}

void LumoChart::SetNewValues(const Value& v1, const Value& v2, const Value& v3, const Value& v4,
                             const Value& v5, const Value& v6)
{
    // The null pointer fills element 0, so that v1 lands at index 1; shiftIn() starts reading
    // there.
    shiftIn({nullptr, &v1, &v2, &v3, &v4, &v5, &v6}, kNoTime);
}

void LumoChart::setNewValuesAt(qint64 tickTimeMs, const Value& v1, const Value& v2, const Value& v3,
                               const Value& v4, const Value& v5, const Value& v6)
{
    shiftIn({nullptr, &v1, &v2, &v3, &v4, &v5, &v6}, tickTimeMs);
}

void LumoChart::shiftIn(const std::array<const Value*, kChartItems + 1>& values, qint64 timeMs)
{
    const int last = m_state.pointCount;
    // With 200 points, positions 2 to 200 move to 1 to 199 and position 200 is free for the new
    // value. Copying forwards is right for this overlap, as the target lies before the source.
    for (int i = 1; i <= m_state.itemCount; ++i)
        std::copy(m_samples[i].begin() + 2, m_samples[i].begin() + last + 1,
                  m_samples[i].begin() + 1);
    for (int i = 1; i <= kChartItems; ++i)
        m_samples[i][last] = *values[i];
    // The times move by the same step as the samples, or a position would show the wrong time.
    std::copy(m_tickTimes.begin() + 2, m_tickTimes.begin() + last + 1, m_tickTimes.begin() + 1);
    m_tickTimes[last] = timeMs;
    // A frame of the past stays as it is while the ring goes on filling; only an axis that
    // counts back from live moves on.
    if (m_history) {
        if (!m_clockAxis) {
            // Repainted only when a mark lands on another pixel column or changes its words:
            // over a wide span a tick moves the marks by a fraction of a pixel.
            const auto marks = [this] {
                std::vector<std::pair<int, QString>> out;
                // At 96 dpi this is 96 / 1440, so 15 twips make one pixel.
                const double pixelsPerTwip = logicalDpiX() / kTwipsPerInch;
                // Each line has its label at the same index.
                for (std::size_t i = 0; i < m_layout.clockLines.size(); ++i)
                    out.emplace_back(toPixel(m_layout.clockLines[i].x1, pixelsPerTwip),
                                     m_layout.clockLabels[i].caption);
                return out;
            };
            // Must be taken before updateTimeAxis(), which changes the marks in m_layout.
            const auto before = marks();
            updateTimeAxis();
            if (marks() != before)
                update();
        }
        return;
    }
    // The furniture stays as it is unless the axis or a cursor moves with the times, so
    // that the tick can be painted in place.
    if (m_clockAxis || m_cursors[0] || m_cursors[1])
        updateTimeAxis();
    else
        m_timeMap = liveTimeMap(); // so that a click can set a cursor
    updateCurves();
}

void LumoChart::ShowLine(int item, bool show)
{
    if (!validItem(item))
        return;
    // Only the visibility changes; the samples stay and go on being shifted in while the line is
    // hidden.
    m_state.shown[item] = show;
    // Tiled, the band's labels follow; laid out by the one rule, so a limit of 0 keeps
    // its label hidden under the zero label.
    if (m_state.tileChart)
        updateLayout();
    updateCurves();
}

void LumoChart::SetMinMax(int item, float low, float high)
{
    if (!validItem(item))
        return;
    // Goes first, because the tests below read the flags it updates.
    m_state.setRange(item, low, high, m_state.itemCount);
    if (m_state.allMaxEqual)
        m_state.sharedMaxColor = 0;
    if (m_state.allMinEqual)
        m_state.sharedMinColor = 0;
    // Assigned directly, since setBiPolar() would change the limits and call back into this
    // method.
    if (!m_state.allSymmetric)
        m_state.biPolar = false;
    afterScaleChange();
}

void LumoChart::afterScaleChange()
{
    updateLayout();
    updateCurves();
}

void LumoChart::SetNewMaximums(float h1, float h2, float h3, float h4, float h5, float h6)
{
    // The leading 0 fills the shared element, so that h1 lands at index 1.
    m_state.setMaximums({0, h1, h2, h3, h4, h5, h6}, m_state.itemCount);
    if (m_state.allMaxEqual)
        m_state.sharedMaxColor = 0;
    afterScaleChange();
}

void LumoChart::SetNewMinimums(float l1, float l2, float l3, float l4, float l5, float l6)
{
    m_state.setMinimums({0, l1, l2, l3, l4, l5, l6}, m_state.itemCount);
    if (m_state.allMinEqual)
        m_state.sharedMinColor = 0;
    afterScaleChange();
}

float LumoChart::GetMax(int item) const
{
    // An invalid item gives 0, which a caller cannot tell from a real limit of 0.
    return validItem(item) ? m_state.upperLimit[item] : 0.0f;
}

float LumoChart::GetMin(int item) const
{
    return validItem(item) ? m_state.lowerLimit[item] : 0.0f;
}

void LumoChart::clearLines()
{
    // Tick times are kept, so the time axis and the cursors keep their meaning over the emptied
    // curves.
    for (int i = 1; i <= kChartItems; ++i)
        std::fill(m_samples[i].begin() + 1, m_samples[i].end(), Value::marker());
    updateCurves();
}

void LumoChart::setItemCount(int n)
{
    // A count out of range is ignored without a signal.
    if (n < 1 || n > kChartItems)
        return;
    m_state.itemCount = n;
    if (m_state.tileChart) {
        updateLayout();
        updateCurves();
    }
    emit propertyChanged(kItemCount);
}

void LumoChart::setPointCount(int n)
{
    if (n < kMinPointCount || n > kMaxPointCount || n == m_state.pointCount)
        return;
    // The samples stay at their positions: after growing from 200 to n, the newest old one is
    // still at 200, while the next tick goes in at n.
    m_state.pointCount = n;
    // The step between positions changes: the curves, clock labels and cursors follow it.
    updateLayout();
    updateCurves();
    emit propertyChanged(kPointCount);
}

void LumoChart::setBiPolar(bool on)
{
    ChartState& s = m_state;
    if (on == s.biPolar)
        return;
    s.biPolar = on;
    s.applyBiPolar(on, s.itemCount);
    // Passes the last item its own limits, so that the flags, layout and curves follow what
    // applyBiPolar() did. This may clear biPolar again if the scales are not all symmetric, so
    // read biPolar() rather than assume the value passed in.
    SetMinMax(s.itemCount, s.lowerLimit[s.itemCount], s.upperLimit[s.itemCount]);
    emit propertyChanged(kBiPolar);
}

void LumoChart::setBackColor(OleColor c)
{
    m_state.backColor = c;
    // The kept curves go onto the new background now: without new samples (no
    // connection, recording stopped) no redraw would ever come to paint it.
    repaintBackground();
    update();
    emit propertyChanged(kBackColor);
}

OleColor LumoChart::lineColor(int n) const
{
    // Index 0 can be read here, though setLineColor() refuses it.
    return n >= 0 && n <= kChartItems ? m_state.lineColors[n] : 0;
}

void LumoChart::setLineColor(int n, OleColor c)
{
    if (!validItem(n))
        return;
    m_state.lineColors[n] = c;
    // A colour moves nothing, so the labels are recoloured in place rather than laid out anew.
    m_layout.maxLabels[n].color = m_layout.minLabels[n].color = c;
    m_layout.zeroLabels[n].color = c;
    updateCurves();
    emit propertyChanged(lineColorKey(n));
}

void LumoChart::setShowMinMax(int mode)
{
    ChartState& s = m_state;
    s.showMinMax = mode;
    if (mode == 0) {
        for (int k = 0; k <= kChartItems; ++k)
            m_layout.maxLabels[k].visible = m_layout.minLabels[k].visible = false;
    } else if (s.tileChart) {
        updateLayout();
    } else {
        // Untiled, the shared labels at index 0 carry the range. In mode 2 they borrow the colour
        // and captions of the cycle item: with cycleItem 3, those of item 3. In other modes they
        // show the shared limits in colour 0.
        if (mode == 2) {
            s.sharedMaxColor = s.sharedMinColor = s.lineColors[s.cycleItem];
            s.maxCaption[0] = s.maxCaption[s.cycleItem];
            s.minCaption[0] = s.minCaption[s.cycleItem];
        } else {
            s.sharedMaxColor = s.sharedMinColor = 0;
            s.maxCaption[0] = CommaToPoint(s.upperLimit[0]);
            s.minCaption[0] = CommaToPoint(s.lowerLimit[0]);
        }
        // Comes after the colours and captions are set in the state, from which it updates the
        // layout's labels.
        applyLabelAppearance(s, m_layout);
        m_layout.maxLabels[0].visible = m_layout.minLabels[0].visible = true;
    }
    update();
    emit propertyChanged(kShowMinMax);
}

void LumoChart::setShowGrid(int mode)
{
    m_state.showGrid = mode;
    // The grid is furniture only, so the curves need no rebuilding.
    updateLayout();
    emit propertyChanged(kShowGrid);
}

void LumoChart::setTileChart(bool on)
{
    m_state.tileChart = on;
    updateLayout();
    updateCurves();
    emit propertyChanged(kTileChart);
}

Value LumoChart::sample(int item, int position) const
{
    // The check is against the size of the store, not pointCount, so positions beyond the visible
    // ones can be read too.
    if (item < 0 || item > kChartItems || position < 0 || position > kChartPositions)
        return Value::marker();
    return m_samples[item][position];
}

bool LumoChart::isShown(int item) const
{
    return item >= 0 && item <= kChartItems && m_state.shown[item];
}

void LumoChart::updateLayout()
{
    // Replaces the whole layout, so whatever a setter changed in m_layout directly must also be in
    // m_state to survive. The clock labels and cursors are part of the layout, which is why
    // updateTimeAxis() has to follow.
    m_layout = layoutChart(m_state, m_sizeTwips);
    updateTimeAxis();
    update();
}

} // namespace orvant
