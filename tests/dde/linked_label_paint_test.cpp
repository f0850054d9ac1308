// A linked label repaints only where its old and new text lie when a value changes. What
// the window's backing store then holds must be what painting the whole label gives,
// whatever the texts before.
#include "dde/objects/link_hub.h"
#include "dde/widgets/linked_label.h"

#include <QCoreApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QWidget>
#include <gtest/gtest.h>

using orvant::dde::LinkedLabel;
using orvant::dde::LinkHub;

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
    for (const QString text :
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

} // namespace
