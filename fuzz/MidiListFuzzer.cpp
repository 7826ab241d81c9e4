// MIDI lists as a preset may hold them (midiplay and midistop), through a
// real press and release in MIDI mode with developer lines on.
#include "FuzzHome.h"
#include "QSoundButtons.h"
#include "Settings.h"

#include <QString>

#include <cstddef>
#include <cstdint>

namespace {

FuzzHome* home = nullptr;
QSoundButtons* buttons = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    silenceConsoleLog();
    home = new FuzzHome("[System]\ndeveloper=true\n", "[Global]\nusemidi=true\n");
    buttons = new QSoundButtons(nullptr);
    buttons->rows = 7;
    buttons->columns = 5;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString list = QString::fromUtf8(reinterpret_cast<const char*>(data), int(size));
    presetSettings->setValue(QStringLiteral("button1x1/midiplay"), list);
    presetSettings->setValue(QStringLiteral("button1x1/midistop"), list);
    buttons->play(1);
    buttons->stop(1);
    return 0;
}
