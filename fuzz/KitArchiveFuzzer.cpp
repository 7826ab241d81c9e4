// A .h2drumkit as tambrix-import unpacks it: whatever the bytes, nothing
// lands outside the folder it is unpacked into, and the unpacking ends.
#include "KitArchive.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>

namespace {

// What one input may unpack to: enough for every path through the entry
// checks, small enough that a compression bomb ends in milliseconds.
constexpr long long kFuzzUnpackLimit = 1 << 20;

QString scratchFolder()
{
    static QTemporaryDir scratch(QDir(QStringLiteral("/dev/shm")).exists()
                                     ? QStringLiteral("/dev/shm/tambrix-fuzz-archive-XXXXXX")
                                     : QDir::tempPath() + QStringLiteral("/tambrix-fuzz-archive-XXXXXX"));
    return scratch.path();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString scratch = scratchFolder();
    const QString archive = scratch + QStringLiteral("/kit.h2drumkit");
    const QString into = scratch + QStringLiteral("/kit");
    {
        QFile file(archive);
        if (!file.open(QIODevice::WriteOnly) || file.write(reinterpret_cast<const char*>(data), qint64(size)) < 0)
            __builtin_trap();
    }
    if (!QDir().mkdir(into))
        __builtin_trap();
    (void)unpackKitArchive(archive, into, kFuzzUnpackLimit);
    // Only the archive and the folder it went into may be there.
    const QStringList entries =
        QDir(scratch).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    if (entries != QStringList({QStringLiteral("kit"), QStringLiteral("kit.h2drumkit")}))
        __builtin_trap();
    if (!QDir(into).removeRecursively())
        __builtin_trap();
    return 0;
}
