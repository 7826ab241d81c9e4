// Sample files as anyone may put them in a kit: every container and codec that
// libsndfile knows, truncated, with headers that claim anything. Decoding must
// refuse or succeed, never crash or take unbounded memory, and what it gives
// must make a sound the mixer can hold in every loop mode.
#include "FuzzHome.h"
#include "SoundData.h"
#include "io/Decoder.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <memory>

namespace {

QTemporaryDir* dir = nullptr;
QByteArray path;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // Written to memory where the system offers it, not to the disk.
    dir = QDir(QStringLiteral("/dev/shm")).exists() ? new QTemporaryDir(QStringLiteral("/dev/shm/tambrix-fuzz-XXXXXX"))
                                                     : new QTemporaryDir;
    path = QFile::encodeName(dir->path() + QStringLiteral("/sample"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!writeWholeFile(QFile::decodeName(path), data, size))
        return 0;
    fmodex::DecodedAudio audio;
    if (fmodex::decodeFile(path.constData(), audio) != FMOD_OK)
        return 0;
    if (audio.channels < 1 || audio.channels > 2 || audio.frames.size() % size_t(audio.channels) != 0 ||
        static_cast<long long>(audio.frames.size() * sizeof(float)) > fmodex::kMaxDecodedBytes)
        __builtin_trap();
    for (const FMOD_MODE loop : {FMOD_LOOP_OFF, FMOD_LOOP_NORMAL, FMOD_LOOP_BIDI}) {
        std::unique_ptr<fmodex::SoundData> sound;
        fmodex::makeSoundData(audio, loop, sound);
    }
    return 0;
}
