#pragma once

#include <QColor>
#include <QWidget>

namespace orvant {

// The short coloured line in each variable frame that shows the variable's line colour.
class ColorSample : public QWidget
{
    Q_OBJECT
public:
    explicit ColorSample(QWidget* parent = nullptr);

    QColor color() const { return m_color; }
    void setColor(const QColor& color);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_color = Qt::black;
};

} // namespace orvant
