#pragma once

#include <QString>

namespace orvant {

// The about box's version line: text 134, then major.minor as plain decimal numbers, and
// ".revision" only from revision 1 on (2.2 for revision 0, 2.2.7 for revision 7).
QString VersionLine(int major, int minor, int revision);

} // namespace orvant
