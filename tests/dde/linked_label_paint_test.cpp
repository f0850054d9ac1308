// A linked label draws its text itself, laid out once per change; it must look exactly as
// the style draws one line of item text with the same font, frame and alignment.
#include "dde/objects/link_hub.h"
#include "dde/widgets/linked_label.h"

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QStyle>
#include <gtest/gtest.h>

using orvant::dde::LinkedLabel;
using orvant::dde::LinkHub;

namespace {

// One line of text in the contents rectangle, drawn by the style.
class StyleDrawnLabel : public QLabel
{
public:
    StyleDrawnLabel() { setTextFormat(Qt::PlainText); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        drawFrame(&painter);
        style()->drawItemText(&painter, contentsRect(),
                              int(QStyle::visualAlignment(layoutDirection(), alignment())) |
                                  Qt::TextSingleLine,
                              palette(), isEnabled(), text(), foregroundRole());
    }
};

struct Look
{
    Qt::Alignment alignment;
    QString text;
    QFrame::Shape frame;
    int pointSize;
    bool enabled;
};

template <typename Label> QImage drawn(Label& label, const Look& look)
{
    QFont font = QApplication::font();
    font.setPointSize(look.pointSize);
    label.setFont(font);
    label.setFrameStyle(look.frame | QFrame::Sunken);
    label.setAlignment(look.alignment);
    label.setAutoFillBackground(true);
    label.setEnabled(look.enabled);
    label.resize(97, 31);
    label.setText(look.text);
    return label.grab().toImage();
}

TEST(LinkedLabelPaint, LooksAsTheStyleDrawsTheSameText)
{
    const Look looks[] = {
        {Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("-12.345"), QFrame::Panel, 9, true},
        {Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("PID1.PV"), QFrame::Box, 10, true},
        {Qt::AlignCenter, QStringLiteral("0"), QFrame::StyledPanel, 11, true},
        {Qt::AlignLeft | Qt::AlignTop, QStringLiteral("Wg"), QFrame::NoFrame, 13, true},
        {Qt::AlignRight | Qt::AlignBottom, QStringLiteral("1e+39"), QFrame::Panel, 8, true},
        // Wider than the label: both run over its edge the same way.
        {Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("123456789012345678"), QFrame::Panel,
         9, true},
        // Text that reads as markup to a label left to guess is shown as typed.
        {Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("<b>7</b>"), QFrame::Panel, 9, true},
        {Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("45.6"), QFrame::Panel, 9, false},
    };
    LinkHub hub;
    for (const Look& look : looks) {
        SCOPED_TRACE(look.text.toStdString());
        LinkedLabel linked(hub);
        StyleDrawnLabel plain;
        const QImage expected = drawn(plain, look);
        const QImage actual = drawn(linked, look);
        ASSERT_EQ(actual.size(), expected.size());
        EXPECT_TRUE(actual == expected);
    }
}

// A shorter text after a longer one leaves nothing of the longer behind.
TEST(LinkedLabelPaint, ANewTextReplacesTheOldOneWhole)
{
    LinkHub hub;
    LinkedLabel linked(hub);
    StyleDrawnLabel plain;
    const Look shortText{Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("7"), QFrame::Panel, 9,
                         true};
    Look longText = shortText;
    longText.text = QStringLiteral("-1234.5678");
    drawn(linked, longText);
    EXPECT_TRUE(drawn(linked, shortText) == drawn(plain, shortText));
}

} // namespace
