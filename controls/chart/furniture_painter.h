#pragma once

#include "controls/chart/chart_layout.h"

#include <QColor>
#include <QFont>
#include <QPalette>
#include <QPointF>
#include <QRect>
#include <QStaticText>
#include <vector>

class QPainter;

namespace orvant {

// The colour furniture is drawn in on a background: its own where it stands out, else
// black or white, whichever stands out more (a dark background would swallow black axes).
QColor contrastingInk(const QColor& ink, const QColor& background);

// Paints the lines and labels a ChartLayout describes, at one resolution and palette.
// Keeps the text layout of each label until its caption changes.
class FurniturePainter
{
public:
    explicit FurniturePainter(const QFont& font);

    void setDevice(double dpiX, double dpiY, const QPalette& palette, const QColor& background);
    const QFont& font() const { return m_font; }

    // Every line in the order painted, the cursors last.
    static std::vector<LayoutLine> lines(const ChartLayout& layout);
    // The alarm limits' tints first, then every line.
    void paintLines(QPainter& painter, const ChartLayout& layout) const;
    void paintLabels(QPainter& painter, const ChartLayout& layout);
    void paintLabel(QPainter& painter, const LayoutLabel& label, int slot);
    // Where a label's ink may fall: its text box and a margin for overhanging glyphs.
    QRect labelRect(const LayoutLabel& label, int slot);

    // Visible labels only, each with its place in the text cache.
    template <typename Visit> static void forEachLabel(const ChartLayout& layout, Visit visit)
    {
        int slot = 0;
        const auto one = [&](const LayoutLabel& label) {
            if (label.visible)
                visit(label, slot);
            ++slot;
        };
        for (int i = 0; i <= kChartItems; ++i) {
            one(layout.maxLabels[i]);
            one(layout.minLabels[i]);
            one(layout.zeroLabels[i]);
        }
        one(layout.halfPoints);
        one(layout.maxPoints);
        for (const LayoutLabel& label : layout.clockLabels)
            one(label);
    }

private:
    struct LabelCache
    {
        QString caption;
        QStaticText text;
    };
    QColor resolve(OleColor c) const;
    QColor lineInk(const LayoutLine& line) const;
    QColor labelInk(const LayoutLabel& label) const;
    const QStaticText& labelText(const LayoutLabel& label, int slot);
    QPointF labelOrigin(const LayoutLabel& label, const QStaticText& text) const;

    QFont m_font;
    double m_dpiX = 96;
    double m_dpiY = 96;
    QPalette m_palette;
    QColor m_background;
    std::vector<LabelCache> m_labelCache;
};

} // namespace orvant
