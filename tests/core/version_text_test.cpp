#include "core/string_table.h"
#include "core/version_text.h"

#include <gtest/gtest.h>

namespace orvant {
namespace {

struct VersionCase
{
    int major, minor, revision;
    const char* numbers; // what follows text 134
};

// Revision 0 is left out, any revision from 1 on is shown; no leading zeros anywhere.
constexpr VersionCase kVersionCases[] = {
    {2, 2, 0, "2.2"},   {2, 2, 7, "2.2.7"},       {1, 0, 0, "1.0"},
    {1, 0, 1, "1.0.1"}, {10, 12, 30, "10.12.30"}, {3, 5, -1, "3.5"},
};

TEST(VersionLine, ShowsRevisionOnlyFromOneOn)
{
    LoadStringTable(QStringLiteral("en"));
    for (const VersionCase& c : kVersionCases) {
        EXPECT_EQ(VersionLine(c.major, c.minor, c.revision),
                  QStringLiteral("Orvant Graphic Tool - Version ") + QLatin1String(c.numbers))
            << c.major << '.' << c.minor << " revision " << c.revision;
    }
}

} // namespace
} // namespace orvant
