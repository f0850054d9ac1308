// The settings file is the user's to edit: loading any file must end with every value
// either loaded or left as it was.
#include "core/settings_store.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <cstdint>
#include <unistd.h>

namespace {

// One file rewritten for every input; removed when the run ends.
struct ScratchFile
{
    QString path = QDir::tempPath() + QStringLiteral("/orvant-fuzz-settings-%1.ini").arg(::getpid());
    ~ScratchFile() { QFile::remove(path); }
};

QString scratchFile()
{
    static const ScratchFile file;
    return file.path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    {
        QFile file(scratchFile());
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        file.write(reinterpret_cast<const char*>(data), qint64(size));
    }
    orvant::AppState state;
    orvant::GraphMarks marks;
    const orvant::SettingsStore store(scratchFile());
    (void)store.load(state, marks);
    (void)store.readText(QStringLiteral("Graph"), QStringLiteral("Points"), QString());
    return 0;
}
