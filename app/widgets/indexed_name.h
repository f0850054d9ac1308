#pragma once

#include <QString>

namespace orvant {

// The object name of the i-th of a row of controls: "valueLabels" and 3 -> "valueLabels3".
inline QString indexed(const char* name, int i)
{
    return QStringLiteral("%1%2").arg(QLatin1String(name)).arg(i);
}

} // namespace orvant
