#pragma once

#include "controls/bargraph/bar_geometry.h"
#include "controls/common/ole_color.h"
#include "controls/common/property_bag.h"

#include <QColor>
#include <QRegion>
#include <QWidget>
#include <optional>

namespace orvant {

// One value as a filled bar between two limits, growing from the zero position.
class BarGraph : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kBorderNone = 0;
    static constexpr int kBorderSingle = 1;

    explicit BarGraph(QWidget* parent = nullptr);

    OleColor fillColor() const { return m_fillColor; }
    void setFillColor(OleColor c);
    float min() const { return m_state.min; }
    void setMin(float v);
    float max() const { return m_state.max; }
    void setMax(float v);
    // Both limits at once: each setter alone checks against the other's current value,
    // so moving to a range wholly below the old one would lose a limit.
    void setLimits(float min, float max);
    float value() const { return m_state.value; }
    void setValue(float v);
    int alignment() const { return m_state.alignment; }
    void setAlignment(int a);
    int borderStyle() const { return m_borderStyle; }
    void setBorderStyle(int s);

    // A frame around the bar in a colour of its own (an alarm), or none.
    static constexpr int kHighlightWidth = 3; // pixels
    void setHighlight(std::optional<QColor> colour);
    std::optional<QColor> highlight() const { return m_highlight; }

    void initialise();
    void restore(const PropertyBag& bag);
    void save(PropertyBag& bag) const;

    const BarGeometry& geometryTwips() const { return m_geometry; }

signals:
    void propertyChanged(const QString& key);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void drawBar();
    QRegion paintedRegion() const;
    bool applyBorderStyle(int s);
    QRect toPixels(const BarRect& r) const;
    QLineF toPixels(const BarLine& l) const;

    BarState m_state;
    BarGeometry m_geometry;
    // The bar's outline and the zero line always take the fill colour, so one field holds all.
    OleColor m_fillColor = oleRgb(0, 0, 255);
    std::optional<QColor> m_highlight;
    OleColor m_backColor = kSysWindowBackground;
    int m_borderStyle = kBorderSingle;
};

} // namespace orvant
