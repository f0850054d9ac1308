/*
 * Puts the version line together from a resource text and plain numbers; a negative revision is
 * dropped just like 0.
 */
#include "core/version_text.h"

#include "core/string_ids.h"
#include "core/string_table.h"

namespace orvant {

QString VersionLine(int major, int minor, int revision)
{
    QString line =
        ResText(text::kVersionPrefix) + QString::number(major) + QLatin1Char('.') + QString::number(minor);
    if (revision >= 1)
        line += QLatin1Char('.') + QString::number(revision);
    return line;
}

} // namespace orvant
