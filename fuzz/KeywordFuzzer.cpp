// Keyword expansion of sample paths with any [Keyword] group: it must end,
// stay within its cap and never crash, whatever the values refer to.
#include "FuzzHome.h"
#include "PresetLoading.h"
#include "Settings.h"

#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>

namespace {

FuzzHome* home = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    silenceConsoleLog();
    home = new FuzzHome(QByteArray(), "[Keyword]\n");
    return 0;
}

// Input: lines name=value for [Keyword], a NUL byte, then the path.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char*>(data), int(size));
    const int split = input.indexOf('\0');
    const QString keywords = QString::fromUtf8(split < 0 ? input : input.left(split));
    QString path = split < 0 ? QString() : QString::fromUtf8(input.mid(split + 1));

    presetSettings->remove(QStringLiteral("Keyword"));
    for (const QString& line : keywords.split(QLatin1Char('\n'))) {
        const int equals = line.indexOf(QLatin1Char('='));
        const QString name = line.left(equals);
        // Key names QSettings takes as they are (it warns about empty ones
        // and reads "/" and "\\" as group separators).
        if (equals <= 0 || name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')))
            continue;
        presetSettings->setValue(QStringLiteral("Keyword/") + name, line.mid(equals + 1));
    }

    const QString asWritten = path;
    if (expandKeywords(path)) {
        if (path.size() > kMaxExpandedLength && path != asWritten)
            __builtin_trap();
    } else if (path != asWritten) {
        __builtin_trap();
    }
    if (!presetSettings->group().isEmpty())
        __builtin_trap();
    return 0;
}
