#include "app/resources/app_logo.h"

#include <QPainter>
#include <QSvgRenderer>

// Resources of a static library are registered only on request; once is enough.
static void registerAppResources()
{
    static const bool registered = [] {
        Q_INIT_RESOURCE(app_resources);
        return true;
    }();
    (void)registered;
}

namespace orvant {

QPixmap AppLogo(int size)
{
    registerAppResources();
    QPixmap logo(size, size);
    logo.fill(Qt::transparent);
    QSvgRenderer svg(QStringLiteral(":/orvant/orvant-graphic.svg"));
    QPainter painter(&logo);
    svg.render(&painter);
    return logo;
}

QIcon AppIcon()
{
    QIcon icon;
    for (int size : {16, 24, 32, 48, 64, 128, 256})
        icon.addPixmap(AppLogo(size));
    return icon;
}

} // namespace orvant
