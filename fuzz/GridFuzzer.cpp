// Button numbers and group suffixes with any grid width and orientation: the
// conversions must never trap, and a number must come back from its suffix.
#include "ButtonGrid.h"
#include "FuzzHome.h"
#include "Settings.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

FuzzHome* home = nullptr;

int32_t int32At(const uint8_t* data)
{
    uint32_t value;
    std::memcpy(&value, data, sizeof value);
    return int32_t(value);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    silenceConsoleLog();
    home = new FuzzHome(QByteArray(), "[Global]\n");
    return 0;
}

// Input: columns (4 bytes), button (4 bytes), landscape (1 byte), then a
// suffix as UTF-8.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 9)
        return 0;
    const int columns = int32At(data);
    const int button = int32At(data + 4);
    presetSettings->setValue(QStringLiteral("Global/landscape"), (data[8] & 1) != 0);
    const QString suffix = QString::fromUtf8(reinterpret_cast<const char*>(data + 9), int(size - 9));

    buttonFromGroupName(suffix, columns);
    const QString name = buttonGroupName(button, columns);
    if (columns >= 1 && buttonFromGroupName(name, columns) != button)
        __builtin_trap();
    return 0;
}
