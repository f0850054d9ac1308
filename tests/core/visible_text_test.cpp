#include "core/visible_text.h"

#include <gtest/gtest.h>

namespace orvant {
namespace {

struct VisibleCase
{
    // Printed when a case fails, because the strings themselves may be hard to tell apart in a
    // terminal.
    const char* what;
    QString received;
    QString shown;
};

TEST(VisibleText, ControlAndDirectionCharactersShowAsThemselves)
{
    // Controls below U+0020 map to the symbol 0x2400 higher, so tab, 9, shows as U+2409; delete
    // has its own symbol, U+2421. The other replaced characters appear as their code in angle
    // brackets. Hebrew letters are text and stay.
    const VisibleCase cases[] = {
        {"plain value", QStringLiteral("-12.5 °C"), QStringLiteral("-12.5 °C")},
        {"right-to-left override", QChar(0x202E) + QStringLiteral("12"),
         QStringLiteral("<U+202E>12")},
        {"isolate and pop", QChar(0x2067) + QStringLiteral("34") + QChar(0x2069),
         QStringLiteral("<U+2067>34<U+2069>")},
        {"marks", QChar(0x200F) + QStringLiteral("5") + QChar(0x061C),
         QStringLiteral("<U+200F>5<U+061C>")},
        {"tab, bell, escape", QStringLiteral("1\t2") + QChar(7) + QChar(0x1B),
         QStringLiteral("1\u24092\u2407\u241B")},
        {"line ends", QStringLiteral("7\r\n8") + QChar(0x2028),
         QStringLiteral("7\u240D\u240A8<U+2028>")},
        {"delete and a C1 control", QStringLiteral("9") + QChar(0x7F) + QChar(0x85),
         QStringLiteral("9\u2421<U+0085>")},
        {"right-to-left letters stay", QStringLiteral("\u05D0 12"), QStringLiteral("\u05D0 12")},
        {"empty", QString(), QString()},
    };
    for (const VisibleCase& c : cases)
        EXPECT_EQ(visibleText(c.received), c.shown) << c.what;
}

} // namespace
} // namespace orvant
