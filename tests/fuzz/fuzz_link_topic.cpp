// Link topics and server names come from the command line, the connection dialog and
// other programs on the bus.
#include "dde/transport/protocol.h"

#include <QString>
#include <cstdint>
#include <cstdlib>

namespace {

// Aborts instead of using assert, so the checks hold in builds with NDEBUG too and the fuzzer
// records the input as a crash.
void check(bool condition)
{
    if (!condition)
        std::abort();
}

bool isBusNameCharacter(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'_' || c == u'.';
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace orvant::dde;
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const LinkTopic topic = parseLinkTopic(text);
    if (topic.isValid()) {
        // Together these two checks pin the split to the first bar: "a|b|c" must give server "a"
        // and topic "b|c".
        check(!topic.server.contains(u'|'));
        check(topic.server + u'|' + topic.topic == text);
    }
    const QString busName = busNameForServer(topic.isValid() ? topic.server : text);
    if (!busName.isEmpty()) {
        check(busName.size() <= kMaxBusNameLength);
        check(busName.startsWith(QLatin1String(kBusNamePrefix)));
        // sizeof counts the terminating zero, hence the minus one; being longer than the prefix
        // also keeps the at() below in range.
        check(busName.size() > int(sizeof kBusNamePrefix) - 1);
        check(!busName.at(int(sizeof kBusNamePrefix) - 1).isDigit());
        for (QChar c : busName)
            check(isBusNameCharacter(c));
    }
    check(sameName(text, foldName(text)));
    (void)valueFitsLimit(text);
    return 0;
}
