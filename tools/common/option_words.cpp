/*
 * Splits one option into name and value, moving the caller's index only when the value is the next
 * word.
 */
#include "tools/common/option_words.h"

namespace orvant::tools {

OptionWord takeOption(const QStringList& args, qsizetype* at)
{
    OptionWord word;
    word.name = args.at(*at);
    const qsizetype equals = word.name.indexOf(QLatin1Char('='));
    // A leading '=' stays in the name; "--a=" gives an empty value with hasValue set.
    if (equals > 0) {
        word.value = word.name.mid(equals + 1);
        word.name.truncate(equals);
        word.hasValue = true;
    } else if (*at + 1 < args.size()) {
        word.value = args.at(++*at);
        word.hasValue = true;
    }
    return word;
}

} // namespace orvant::tools
