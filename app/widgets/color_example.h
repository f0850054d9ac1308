#pragma once

#include "controls/common/ole_color.h"

#include <QWidget>
#include <array>

namespace orvant {

// The preview of the colour options: six short lines in the line colours over an area
// in the background colour.
class ColorExample : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kLines = 6;

    explicit ColorExample(QWidget* parent = nullptr);

    OleColor backColor() const { return m_back; }
    void setBackColor(OleColor color);
    OleColor lineColor(int index) const; // 1..6
    void setLineColor(int index, OleColor color);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    OleColor m_back = 0;
    std::array<OleColor, kLines> m_lines{};
};

} // namespace orvant
