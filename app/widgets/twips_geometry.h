#pragma once

#include "core/main_layout.h"
#include "core/twips.h"

#include <QWidget>

namespace orvant {

// The one place where designed twips become pixels of a widget.
inline void placeTwips(QWidget* w, const RectTwips& r)
{
    const double dpi = w->logicalDpiX();
    w->setGeometry(twipsToPixels(r.left, dpi), twipsToPixels(r.top, dpi),
                   twipsToPixels(r.width, dpi), twipsToPixels(r.height, dpi));
}

inline RectTwips geometryTwips(const QWidget* w)
{
    const double dpi = w->logicalDpiX();
    const QRect g = w->geometry();
    auto t = [dpi](int px) { return static_cast<int>(std::lround(pixelsToTwips(px, dpi))); };
    return {t(g.x()), t(g.y()), t(g.width()), t(g.height())};
}

} // namespace orvant
