#include "app/alarm_indicators.h"

#include "app/widgets/indexed_name.h"
#include "controls/bargraph/bar_graph.h"
#include "controls/chart/lumo_chart.h"
#include "controls/common/ole_color.h"
#include "core/string_ids.h"
#include "core/string_table.h"
#include "dde/widgets/linked_label.h"

#include <QGroupBox>
#include <QLabel>
#include <QPainter>
#include <QRegion>
#include <QStyleOptionGroupBox>
#include <algorithm>

namespace orvant {

namespace {

// Orange first: far from the default line colours and read as a warning.
constexpr std::array<QRgb, 3> kAlarmColors{0xFFFF8000, 0xFF800000, 0xFF000000};

// The alarm colour around a value label, outside it, so that the label's text stays put.
class AlarmRing : public QWidget
{
public:
    explicit AlarmRing(QWidget* parent) : QWidget(parent)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

    void setColor(const QColor& colour)
    {
        if (colour == m_colour)
            return;
        m_colour = colour;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        const QRect all = rect();
        const int w = AlarmIndicators::kRingWidth;
        for (const QRect& edge :
             {QRect(0, 0, all.width(), w), QRect(0, all.height() - w, all.width(), w),
              QRect(0, w, w, all.height() - 2 * w),
              QRect(all.width() - w, w, w, all.height() - 2 * w)})
            painter.fillRect(edge, m_colour);
    }

private:
    QColor m_colour;
};

} // namespace

QColor AlarmColor(const DisplayOptions& options)
{
    for (const QRgb candidate : kAlarmColors) {
        bool taken = false;
        for (int slot = 1; slot <= kVariableCount; ++slot)
            taken = taken || toQColor(options.lineColor(slot), {}).rgb() == candidate;
        if (!taken)
            return QColor::fromRgb(candidate);
    }
    return QColor::fromRgb(kAlarmColors.front());
}

AlarmIndicators::AlarmIndicators(AppState& state, MainWindowUi& ui, const AlarmMonitor& monitor,
                                 const DisplayOptions& options)
    : m_state(state), m_ui(ui), m_monitor(monitor), m_options(options)
{
}

void AlarmIndicators::refresh()
{
    const QColor colour = AlarmColor(m_options);
    if (colour != m_shownColor) {
        m_shownColor = colour;
        for (QLabel* word : m_words)
            if (word)
                word->setStyleSheet(QString()); // restyled below
        for (QWidget* shown : m_rings)
            if (shown)
                static_cast<AlarmRing*>(shown)->setColor(colour);
        m_shownInAlarm.fill(false);
    }
    for (int slot = 1; slot <= kVariableCount; ++slot)
        showSlot(slot, colour);
    const int selected = m_state.selectedVariable;
    const bool selectedInAlarm =
        selected >= 1 && selected <= kVariableCount && m_monitor.activeAlarm(selected);
    m_ui.infoBar->setHighlight(selectedInAlarm ? std::optional(colour) : std::nullopt);
}

QString AlarmIndicators::wordShown(int slot) const
{
    const QLabel* word = m_words.at(slot);
    return word && word->isVisible() ? word->text() : QString();
}

void AlarmIndicators::place()
{
    for (int slot = 1; slot <= kVariableCount; ++slot)
        if (m_shownInAlarm.at(std::size_t(slot)))
            placeSlot(slot);
}

void AlarmIndicators::showSlot(int slot, const QColor& colour)
{
    const AlarmLimits& limits = m_monitor.book().limits(slot - 1);
    m_ui.chart->setAlarmLimits(slot, limits.low, limits.high);
    const bool inAlarm = m_monitor.activeAlarm(slot) != nullptr;
    // Only a slot that is or was in alarm is touched: the others look as they always have.
    if (inAlarm == m_shownInAlarm.at(std::size_t(slot)) &&
        (!inAlarm || !m_words.at(slot)->styleSheet().isEmpty()))
        return;
    m_shownInAlarm.at(std::size_t(slot)) = inAlarm;
    QLabel* word = wordLabel(slot);
    if (word->styleSheet().isEmpty())
        word->setStyleSheet(
            QStringLiteral("QLabel { background: %1; color: white; padding: 0 2px; }")
                .arg(colour.name()));
    static_cast<AlarmRing*>(ring(slot))->setColor(colour);
    if (inAlarm) {
        placeSlot(slot);
        word->raise();
    }
    word->setVisible(inAlarm);
    ring(slot)->setVisible(inAlarm);
}

// The ring lies just outside the label and under it, so that the label, which paints its
// whole rectangle, repaints alone with every value; the word sits at the right end of the
// frame's top edge, clear of its title and above the ring.
void AlarmIndicators::placeSlot(int slot)
{
    const QRect label = m_ui.valueLabels.at(slot)->geometry();
    QWidget* around = ring(slot);
    around->setGeometry(label.adjusted(-kRingWidth, -kRingWidth, kRingWidth, kRingWidth));
    // Shown or hidden, only the ring itself is painted again, not the frame and the label
    // it surrounds.
    const QRect all = around->rect();
    around->setMask(QRegion(all) -
                    QRegion(all.adjusted(kRingWidth, kRingWidth, -kRingWidth, -kRingWidth)));

    QGroupBox* frame = m_ui.variableFrames.at(slot);
    QLabel* word = wordLabel(slot);
    QStyleOptionGroupBox option;
    option.initFrom(frame);
    option.text = frame->title();
    option.subControls = QStyle::SC_GroupBoxLabel | QStyle::SC_GroupBoxFrame;
    const QRect title = frame->style()->subControlRect(QStyle::CC_GroupBox, &option,
                                                       QStyle::SC_GroupBoxLabel, frame);
    const int right = frame->width() - word->width() - kRingWidth;
    const int left = frame->title().isEmpty() ? right : std::max(right, title.right() + 4);
    word->move(left, std::max(0, (wordRoom(slot) - word->height()) / 2));
}

// Above the ring: the label's place is the design's, so the room is fixed.
int AlarmIndicators::wordRoom(int slot) const
{
    return std::max(1, m_ui.valueLabels.at(slot)->y() - kRingWidth);
}

QLabel* AlarmIndicators::wordLabel(int slot)
{
    if (!m_words.at(slot)) {
        QGroupBox* frame = m_ui.variableFrames.at(slot);
        auto* word = new QLabel(ResText(text::kAlarmWord), frame);
        word->setObjectName(indexed("alarmWordLabels", slot));
        word->setAttribute(Qt::WA_TransparentForMouseEvents);
        word->hide();
        m_words.at(slot) = word;
        // The frame's size, bold, then smaller until the word fits above the ring.
        word->setStyleSheet(QStringLiteral("QLabel { padding: 0 2px; }"));
        QFont font = frame->font();
        font.setBold(true);
        word->setFont(font);
        word->adjustSize();
        for (int pixels = QFontInfo(font).pixelSize() - 1;
             word->height() > wordRoom(slot) && pixels >= 6; --pixels) {
            font.setPixelSize(pixels);
            word->setFont(font);
            word->adjustSize();
        }
        word->setStyleSheet(QString()); // coloured once shown
    }
    return m_words.at(slot);
}

QWidget* AlarmIndicators::ring(int slot)
{
    if (!m_rings.at(slot)) {
        auto* ring = new AlarmRing(m_ui.variableFrames.at(slot));
        ring->setObjectName(indexed("alarmRings", slot));
        ring->hide();
        ring->stackUnder(m_ui.valueLabels.at(slot));
        m_rings.at(slot) = ring;
    }
    return m_rings.at(slot);
}

} // namespace orvant
