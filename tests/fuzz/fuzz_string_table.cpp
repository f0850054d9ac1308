// Translation files are user-supplied: the reader must take any text and keep only ids
// of the built-in table.
#include "core/string_table.h"

#include <QString>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const QHash<int, QString> table = orvant::ParseTranslationText(text);
    for (auto it = table.cbegin(); it != table.cend(); ++it) {
        if (orvant::BuiltInText(it.key()).isEmpty())
            std::abort();
    }
    return 0;
}
