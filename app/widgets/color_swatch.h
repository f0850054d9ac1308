#pragma once

#include "controls/common/ole_color.h"

#include <QAbstractButton>

class QPainter;

namespace orvant {

// A clickable patch of one colour; it holds the colour being edited.
class ColorSwatch : public QAbstractButton
{
    Q_OBJECT
public:
    explicit ColorSwatch(QWidget* parent = nullptr);

    OleColor color() const { return m_color; }
    void setColor(OleColor color);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void drawFocusFrame(QPainter& p, const QColor& shown) const;

    OleColor m_color = 0;
};

} // namespace orvant
