// A linked label repaints only where its old and new text lie when a value changes. What
// the window's backing store then holds must be what painting the whole label gives,
// whatever the texts before.
#include "dde/objects/link_hub.h"
#include "dde/widgets/linked_label.h"
#include "dde/widgets/plain_glyphs.h"

#include <QCoreApplication>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QStyle>
#include <QWidget>
#include <gtest/gtest.h>

using orvant::dde::LinkedLabel;
using orvant::dde::LinkHub;
using orvant::dde::PlainGlyphs;

namespace {

TEST(LinkedLabelPaint, ANewTextLeavesNothingOfTheOldOneInTheWindow)
{
    LinkHub hub;
    QWidget window;
    window.resize(240, 80);
    auto* label = new LinkedLabel(hub, &window);
    label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    label->setGeometry(13, 21, 97, 27);
    window.show();
    const auto settle = [] {
        for (int pass = 0; pass < 3; ++pass)
            QCoreApplication::processEvents();
    };
    const auto shown = [&] {
        return window.screen()
            ->grabWindow(window.winId(), label->x(), label->y(), label->width(), label->height())
            .toImage()
            .convertToFormat(QImage::Format_RGB32);
    };
    // Longer, shorter, wider than the label, markup-like, kerned, with combining marks and
    // control characters, empty and back.
    for (const QString& text :
         {QStringLiteral("-1234.5678"), QStringLiteral("7"), QStringLiteral("12345678901234567890"),
          QStringLiteral("3.5"), QStringLiteral("<b>9</b>"), QStringLiteral("AVAVAVAV"),
          QStringLiteral("1"), QStringLiteral("e\u0301e\u0301e\u0301"), QStringLiteral("\t\a"),
          QString(), QStringLiteral("WWW")}) {
        SCOPED_TRACE(text.toStdString());
        label->setText(text);
        settle();
        EXPECT_TRUE(shown() == label->grab().toImage().convertToFormat(QImage::Format_RGB32));
    }
}

// Texts a label shows: numbers with units, kerned and joined pairs, spaces, a line wider
// than the label, characters outside Latin-1.
const QString kShownTexts[] = {QStringLiteral("-1234.5678"),
                               QStringLiteral("12.5\u00A0\u00B0C"),
                               QStringLiteral("0,001 %"),
                               QStringLiteral("1.5e-05\u00A0m\u00B3/h"),
                               QStringLiteral("AVAVA"),
                               QStringLiteral("Tf 7."),
                               QStringLiteral("office"),
                               QStringLiteral(" 42 "),
                               QStringLiteral("12345678901234567890123"),
                               QStringLiteral("\u0394p 3"),
                               QStringLiteral("W")};

// Laying a value out glyph by glyph must give the pixels the style's text drawing gives,
// for every alignment and font: the label switches between the two as its text changes.
TEST(LinkedLabelPaint, AValueDrawnFromItsGlyphsLooksAsTheStyleDrawsIt)
{
    struct Case
    {
        Qt::Alignment alignment;
        QFont font;
    };
    QFont big(QStringLiteral("DejaVu Serif"), 15, QFont::Bold);
    QFont small(QStringLiteral("DejaVu Sans"), 7);
    small.setItalic(true);
    const Case cases[] = {{Qt::AlignRight | Qt::AlignVCenter, QFont()},
                          {Qt::AlignLeft | Qt::AlignVCenter, QFont()},
                          {Qt::AlignHCenter | Qt::AlignVCenter, big},
                          {Qt::AlignRight | Qt::AlignBottom, small},
                          {Qt::AlignLeft | Qt::AlignTop, big}};
    LinkHub hub;
    for (const Case& c : cases) {
        LinkedLabel label(hub);
        label.setFrameStyle(QFrame::Panel | QFrame::Sunken);
        label.setAlignment(c.alignment);
        label.setFont(c.font);
        label.resize(131, 29);
        label.setText(QString());
        const QImage empty = label.grab().toImage().convertToFormat(QImage::Format_RGB32);
        for (const QString& text : kShownTexts) {
            SCOPED_TRACE(QStringLiteral("%1 in %2, alignment %3")
                             .arg(text, c.font.toString())
                             .arg(int(c.alignment))
                             .toStdString());
            label.setText(text);
            const QImage shown = label.grab().toImage().convertToFormat(QImage::Format_RGB32);
            QImage styled = empty;
            QPainter painter(&styled);
            painter.setFont(label.font());
            label.style()->drawItemText(&painter, label.contentsRect(),
                                        int(c.alignment) | Qt::TextSingleLine, label.palette(),
                                        true, text, label.foregroundRole());
            painter.end();
            EXPECT_TRUE(shown == styled);
        }
    }
}

// A value's glyphs are taken from the table only when shaping could not have placed them
// otherwise; the rest go to the style, which shapes them.
TEST(LinkedLabelPaint, OnlyTextsThatShapingLeavesAloneAreLaidOutFromGlyphs)
{
    struct Case
    {
        QString text;
        bool plain;
    };
    const Case cases[] = {
        {QStringLiteral("-1234.5678"), true},
        {QStringLiteral("12.5\u00A0\u00B0C"), true},
        {QStringLiteral("AV"), false}, // kerned in DejaVu Sans
        {QStringLiteral(" 42"), false},
        {QStringLiteral("42 "), false},
        {QStringLiteral("e\u0301"), false},
        {QStringLiteral("\u0394p"), false},
        {QString(), false},
    };
    QWidget device;
    PlainGlyphs glyphs;
    glyphs.setFont(QFont(QStringLiteral("DejaVu Sans"), 9), &device);
    const QFontMetricsF metrics(QFont(QStringLiteral("DejaVu Sans"), 9), &device);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        const auto line = glyphs.layOut(c.text);
        ASSERT_EQ(line.has_value(), c.plain);
        if (line) {
            EXPECT_DOUBLE_EQ(line->width, metrics.horizontalAdvance(c.text));
            EXPECT_EQ(line->glyphs.glyphIndexes().size(), c.text.size());
        }
    }
}

} // namespace
