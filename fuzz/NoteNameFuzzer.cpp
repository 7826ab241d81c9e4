// Note names as a preset may hold them: a name is found only when it is one
// of the table's, and then gives that entry's ratio.
#include "NoteTable.h"

#include <QString>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString name = QString::fromUtf8(reinterpret_cast<const char*>(data), int(size));
    float ratio = -1.0f;
    noteLookup(ratio, name);
    if (ratio == -1.0f)
        return 0;
    for (const NoteEntry& entry : noteTable)
        if (entry.name == name && entry.ratio == ratio)
            return 0;
    __builtin_trap();
}
