// Sample files as anyone may put them in a kit: every container and codec that
// libsndfile knows, truncated, with headers that claim anything. Decoding must
// refuse or succeed, never crash or take unbounded memory, and what it gives
// must make a sound the mixer can hold in every loop mode and play at any
// pitch, forwards and backwards (through the real sound system, mixed on this
// thread).
#include "FuzzHome.h"
#include "OfflineRender.h"
#include "SoundData.h"
#include "fmod.h"
#include "io/Decoder.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace {

QTemporaryDir* dir = nullptr;
QByteArray path;
FMOD_SYSTEM* mixer = nullptr;

// Pitch ratios from the note table's ends and beyond, and a stop.
const float ratios[] = {1.0f, 38.0547f, 0.0248031f, 0.0f, 1000.0f};

void play(const fmodex::DecodedAudio& audio, uint8_t choice)
{
    const FMOD_MODE loops[] = {FMOD_LOOP_OFF, FMOD_LOOP_NORMAL, FMOD_LOOP_BIDI};
    FMOD_SOUND* sound = nullptr;
    if (FMOD_System_CreateSound(mixer, path.constData(),
                                loops[choice % 3] | FMOD_2D | FMOD_SOFTWARE | FMOD_CREATESAMPLE, nullptr,
                                &sound) != FMOD_OK)
        return;
    FMOD_CHANNEL* channel = nullptr;
    if (FMOD_System_PlaySound(mixer, FMOD_CHANNEL_FREE, sound, true, &channel) == FMOD_OK) {
        const float ratio = ratios[(choice / 3) % 5];
        const float rate = float(audio.sampleRate) * ratio * ((choice & 0x80) ? -1.0f : 1.0f);
        FMOD_Channel_SetFrequency(channel, rate);
        FMOD_Channel_SetPaused(channel, false);
        std::vector<float> out(2 * 1024);
        fmodex::renderOffline(mixer, out.data(), 1024);
    }
    FMOD_Sound_Release(sound);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // Written to memory where the system offers it, not to the disk.
    dir = QDir(QStringLiteral("/dev/shm")).exists() ? new QTemporaryDir(QStringLiteral("/dev/shm/tambrix-fuzz-XXXXXX"))
                                                    : new QTemporaryDir;
    path = QFile::encodeName(dir->path() + QStringLiteral("/sample"));
    FMOD_System_Create(&mixer);
    fmodex::setOfflineMode(mixer, 48000);
    FMOD_System_SetDSPBufferSize(mixer, 256, 4);
    FMOD_System_Init(mixer, 64, FMOD_INIT_NORMAL, nullptr);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!writeWholeFile(QFile::decodeName(path), data, size))
        return 0;
    fmodex::DecodedAudio audio;
    if (fmodex::decodeFile(path.constData(), audio) != fmodex::DecodeStatus::Ok)
        return 0;
    if (audio.channels < 1 || audio.channels > 2 || audio.frames.size() % size_t(audio.channels) != 0 ||
        static_cast<long long>(audio.frames.size() * sizeof(float)) > fmodex::kMaxDecodedBytes)
        __builtin_trap();
    for (const FMOD_MODE loop : {FMOD_LOOP_OFF, FMOD_LOOP_NORMAL, FMOD_LOOP_BIDI}) {
        std::unique_ptr<fmodex::SoundData> sound;
        fmodex::makeSoundData(audio, loop, sound);
    }
    play(audio, size > 0 ? data[size - 1] : 0);
    return 0;
}
