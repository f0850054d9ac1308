#pragma once

#include <QIcon>
#include <QPixmap>

namespace orvant {

// The tool's logo, a small trend chart, drawn from its scalable picture at any size.
QPixmap AppLogo(int size);

// The logo as the application's window icon.
QIcon AppIcon();

} // namespace orvant
