/*
 * Switches the chart between live curves and a frame of the past, and turns mouse, wheel and key
 * input into cursors and span requests. Both modes share m_timeMap, which updateTimeAxis rebuilds
 * from the frame or from the live tick times and which the cursors and the pixel-time conversions
 * depend on. Dragging, zooming and paging do not move the shown span themselves: they emit
 * viewSpanRequested, and the chart moves once showHistory is given another frame.
 */
#include "controls/chart/clock_axis.h"
#include "controls/chart/lumo_chart.h"
#include "core/twips.h"
#include "core/view_span.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

namespace orvant {

namespace {

// A press that moves less than this is a click.
constexpr double kDragThresholdPx = 3;
// A narrower span is not asked for: the view would only widen it again.
constexpr double kMinSpanMs = ViewSpan::kMinWidthMs;
// One notch of the wheel shows this much of the span (or, backwards, this much more).
constexpr double kZoomPerNotch = 0.8;
constexpr double kArrowStep = 0.1; // of the span
constexpr double kPageStep = 1.0;

} // namespace

void LumoChart::setClockAxis(bool on)
{
    if (on == m_clockAxis)
        return;
    m_clockAxis = on;
    updateLayout();
    updateCurves();
}

void LumoChart::setAlarmLimits(int item, std::optional<double> low, std::optional<double> high)
{
    if (item < 1 || item > kChartItems)
        return;
    std::vector<LimitSpan> spans;
    // With neither limit the list stays empty, which takes the item's earlier limits away. The
    // zero times carry no meaning, as live limits are laid out without a time map.
    if (low || high)
        spans.push_back({0, 0, low, high});
    if (spans == m_liveLimits[item])
        return;
    m_liveLimits[item] = std::move(spans);
    // While the past is shown the limits are only stored, since updateTimeAxis then lays out those
    // of the frame.
    if (!m_history) {
        updateTimeAxis();
        update();
    }
}

void LumoChart::showHistory(HistoryFrame frame)
{
    // An empty or reversed span gives no usable time map, so the frame already shown stays.
    if (frame.toMs <= frame.fromMs)
        return;
    m_history = std::move(frame);
    takeKeysWhenWanted();
    // This goes before updateCurves, which builds the curves of the past through m_timeMap.
    updateTimeAxis();
    updateCurves();
}

void LumoChart::showLive()
{
    if (!m_history)
        return;
    m_history.reset();
    // A press holds a span of the past, which must not be dragged further once live.
    m_press.reset();
    takeKeysWhenWanted();
    updateLayout();
    updateCurves();
}

void LumoChart::takeKeysWhenWanted()
{
    // The past's keys and Esc for the cursors need the focus; without either, arrow keys
    // move the focus between the window's controls, as before.
    setFocusPolicy(m_history || m_cursors[0] || m_cursors[1] ? Qt::ClickFocus : Qt::NoFocus);
}

int LumoChart::historyColumns() const
{
    const double pxPerTwip = logicalDpiX() / double(kTwipsPerInch);
    // At least 1, because mouseMoveEvent divides by it.
    return std::max(1, toPixel(m_layout.plotRight(), pxPerTwip) -
                           toPixel(m_layout.plotLeft(), pxPerTwip));
}

// Live, the positions with known times span the map; the ticks are close enough to even
// for one straight map from the oldest known to the newest.
std::optional<ScaleMap> LumoChart::liveTimeMap() const
{
    const int last = m_state.pointCount;
    int first = 1;
    while (first < last && m_tickTimes[first] == kNoTime)
        ++first;
    // No map with fewer than two points, or when the newest has no time. With five points timed
    // none, none, 1000, 2000, 3000, first stops at 3 and the map runs from 1000 at position 3 to
    // 3000 at position 5.
    if (first >= last || m_tickTimes[last] == kNoTime || m_tickTimes[last] <= m_tickTimes[first])
        return std::nullopt;
    return ScaleMap::between(double(m_tickTimes[first]), double(m_tickTimes[last]),
                             m_layout.positionX(first), m_layout.positionX(last));
}

qint64 LumoChart::newestTickTime() const
{
    const qint64 newest = m_tickTimes[m_state.pointCount];
    if (newest != kNoTime || !m_history)
        return newest;
    return m_history->toMs; // a chart fed without times: its past ends at live
}

void LumoChart::updateTimeAxis()
{
    if (m_history)
        m_timeMap = ScaleMap::between(double(m_history->fromMs), double(m_history->toMs),
                                             m_layout.plotLeft(), m_layout.plotRight());
    else
        m_timeMap = liveTimeMap();
    if (m_timeMap && (m_history || m_clockAxis)) {
        // Rounded inwards, so that no tick falls outside the plot: edges at 1000.4 and 5000.7 give
        // 1001 to 5000.
        const qint64 from = qint64(std::ceil(m_timeMap->invTransform(m_layout.plotLeft())));
        const qint64 to = qint64(std::floor(m_timeMap->invTransform(m_layout.plotRight())));
        const int labelWidth =
            QFontMetrics(m_furniture.font()).horizontalAdvance(QStringLiteral("0000-00-00")) + 16;
        // Without clock time the past counts back from the newest tick.
        const qint64 live = m_clockAxis ? kNoTime : newestTickTime();
        layOutClockAxis(m_state,
                        live == kNoTime
                            ? clockTicks(from, to, historyColumns(), labelWidth)
                            : ticksBackFromLive(from, to, live, historyColumns(), labelWidth),
                        *m_timeMap, m_layout);
    }
    layOutCursors(m_cursors, m_timeMap, m_layout);
    // Live, the limits span the plot whatever the times; in the past they follow them.
    if (m_history && m_timeMap) {
        layOutAlarmLimits(m_state, m_history->limits, m_timeMap, m_layout);
        layOutAlarmMarks(m_state, m_history->alarms, *m_timeMap, m_layout);
    } else {
        layOutAlarmLimits(m_state, m_liveLimits, std::nullopt, m_layout);
        m_layout.alarmMarks.clear();
    }
}

std::optional<qint64> LumoChart::timeAtPixel(double x) const
{
    if (!m_timeMap)
        return std::nullopt;
    // The map works in twips, so the pixel is converted first. An x beyond the plot still gets a
    // time, extended along the same straight map.
    const double twips = pixelsToTwips(x, logicalDpiX());
    return qint64(std::llround(m_timeMap->invTransform(twips)));
}

std::optional<double> LumoChart::pixelAtTime(qint64 timeMs) const
{
    if (!m_timeMap)
        return std::nullopt;
    return m_timeMap->transform(double(timeMs)) * logicalDpiX() / kTwipsPerInch;
}

std::optional<qint64> LumoChart::cursor(int index) const
{
    return index == 0 || index == 1 ? m_cursors[index] : std::nullopt;
}

void LumoChart::setCursor(int index, std::optional<qint64> timeMs)
{
    // An unchanged time ends here without a signal, so a receiver may set the same time again
    // without starting a loop.
    if ((index != 0 && index != 1) || m_cursors[index] == timeMs)
        return;
    m_cursors[index] = timeMs;
    layOutCursors(m_cursors, m_timeMap, m_layout);
    takeKeysWhenWanted();
    update();
    emit cursorsChanged();
}

void LumoChart::clearCursors()
{
    // Both cursors go with one signal, where two calls of setCursor could send two.
    if (!m_cursors[0] && !m_cursors[1])
        return;
    m_cursors = {};
    layOutCursors(m_cursors, m_timeMap, m_layout);
    takeKeysWhenWanted();
    update();
    emit cursorsChanged();
}

void LumoChart::requestSpan(double fromMs, double toMs)
{
    // The negated comparison refuses NaN too. An infinite end can pass it, and llround has no
    // usable result for one, hence the finite checks.
    if (!(toMs - fromMs >= kMinSpanMs) || !std::isfinite(fromMs) || !std::isfinite(toMs))
        return;
    emit viewSpanRequested(qint64(std::llround(fromMs)), qint64(std::llround(toMs)));
}

void LumoChart::requestShift(double fraction)
{
    // Needs a frame of the past; keyPressEvent returns before this when live. A fraction of 0.1
    // moves 1000..2000 to 1100..2100.
    const double span = double(m_history->toMs - m_history->fromMs);
    requestSpan(m_history->fromMs + fraction * span, m_history->toMs + fraction * span);
}

void LumoChart::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !m_timeMap) {
        QWidget::mousePressEvent(event);
        return;
    }
    // The span at the press is kept because a drag is measured from it: frames arriving meanwhile
    // do not add their own shift to the distance.
    m_press = Press{event->position(), m_history ? m_history->fromMs : 0,
                    m_history ? m_history->toMs : 0, false};
}

void LumoChart::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_press || !m_history || !(event->buttons() & Qt::LeftButton))
        return;
    const double dx = event->position().x() - m_press->at.x();
    // The threshold counts only until the drag has begun, so moving back close to the start still
    // shifts the span.
    if (!m_press->dragging && std::fabs(dx) < kDragThresholdPx)
        return;
    m_press->dragging = true;
    // With 60000 ms over 600 columns a pixel is 100 ms, and dragging 30 pixels to the right asks
    // for a span 3000 ms earlier.
    const double msPerPixel = double(m_press->toMs - m_press->fromMs) / historyColumns();
    requestSpan(m_press->fromMs - dx * msPerPixel, m_press->toMs - dx * msPerPixel);
}

void LumoChart::mouseReleaseEvent(QMouseEvent* event)
{
    // Taken and cleared in one step, so none of the returns below leaves a press behind.
    const std::optional<Press> press = std::exchange(m_press, std::nullopt);
    if (!press || press->dragging || event->button() != Qt::LeftButton)
        return;
    const double pxPerTwip = logicalDpiX() / double(kTwipsPerInch);
    const double x = event->position().x();
    if (x < m_layout.plotLeft() * pxPerTwip || x > m_layout.plotRight() * pxPerTwip)
        return;
    setCursor(event->modifiers() & Qt::ShiftModifier ? 1 : 0, timeAtPixel(x));
    // Live, the press gave no focus; Esc must reach the cursor it set.
    setFocus(Qt::MouseFocusReason);
}

void LumoChart::wheelEvent(QWheelEvent* event)
{
    const std::optional<qint64> at = timeAtPixel(event->position().x());
    if (!m_history || !at || event->angleDelta().y() == 0) {
        QWidget::wheelEvent(event);
        return;
    }
    // Qt reports 120 for a usual notch: forwards the factor is 0.8, backwards 1.25, and finer
    // wheels get the power in between.
    const double factor = std::pow(kZoomPerNotch, event->angleDelta().y() / 120.0);
    const double t = double(*at);
    // Both sides shrink by the same factor, so the time under the pointer stays in place: 0..1000
    // with the pointer at 250 becomes 50..850 after one notch, still a quarter of the way in.
    requestSpan(t - (t - m_history->fromMs) * factor, t + (m_history->toMs - t) * factor);
    event->accept();
}

void LumoChart::keyPressEvent(QKeyEvent* event)
{
    // Tested before the mode, so Esc clears cursors in live view as well. With none set it goes on
    // to the base class.
    if (event->key() == Qt::Key_Escape && (m_cursors[0] || m_cursors[1])) {
        clearCursors();
        return;
    }
    if (!m_history) {
        QWidget::keyPressEvent(event);
        return;
    }
    switch (event->key()) {
    case Qt::Key_Left:
        requestShift(-kArrowStep);
        break;
    case Qt::Key_Right:
        requestShift(kArrowStep);
        break;
    case Qt::Key_PageUp:
        requestShift(-kPageStep);
        break;
    case Qt::Key_PageDown:
        requestShift(kPageStep);
        break;
    case Qt::Key_Home:
        emit historyStartRequested();
        break;
    default:
        // The base class ignores the key, which lets the parent widget have it.
        QWidget::keyPressEvent(event);
        return;
    }
}

} // namespace orvant
