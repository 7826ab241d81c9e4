#include "SoundBank.h"

#include "NoteTable.h"
#include "PadVoices.h"
#include "SoundSystem.h"
#include "SoundSystemExtensions.h"

#include "ConsoleLog.h"

#include <QByteArray>

#include <sys/stat.h>

#include <algorithm>
#include <tuple>

std::map<int, FMOD_SOUND*> buttonSounds;
std::map<int, float> buttonPitch;
std::map<int, FMOD_CHANNEL*> buttonChannels;
std::map<int, std::vector<FMOD_SOUND*>> buttonLayerSounds;

namespace {

// Decode the whole file now, at preset load time, so that a press opens no file.
constexpr FMOD_MODE loadBits = FMOD_CREATESAMPLE | FMOD_ACCURATETIME;

// One file as the system sees it, whatever path names it (a symbolic link, a
// hard link, "." and ".." segments, a keyword or "!"), in one loading mode:
// the loop mode is built into the decoded copy. Size and modification time
// tell a file that was rewritten in place from the copy made before.
struct LoadedFile
{
    dev_t device;
    ino_t inode;
    off_t size;
    long long modifiedNs;
    FMOD_MODE mode;

    bool operator<(const LoadedFile& other) const
    {
        return std::tie(device, inode, size, modifiedNs, mode) <
               std::tie(other.device, other.inode, other.size, other.modifiedNs, other.mode);
    }
};

// Pads that name the same file share one decoded copy: a kit that puts one
// long sample on many pads would otherwise hold it in memory once per pad.
// The sounds belong to the system they were made on; a new system starts
// with none.
struct SharedSounds
{
    FMOD_SYSTEM* system = nullptr;
    std::map<LoadedFile, FMOD_SOUND*> sounds;
};

SharedSounds& sharedSounds()
{
    static SharedSounds shared;
    if (shared.system != fmodSystem) {
        shared.sounds.clear();
        shared.system = fmodSystem;
    }
    return shared;
}

bool identify(const QByteArray& utf8Path, FMOD_MODE mode, LoadedFile& file)
{
    struct stat status;
    if (utf8Path.isEmpty() || ::stat(utf8Path.constData(), &status) != 0 || !S_ISREG(status.st_mode))
        return false;
    file = LoadedFile{status.st_dev, status.st_ino, status.st_size,
                      static_cast<long long>(status.st_mtim.tv_sec) * 1000000000LL + status.st_mtim.tv_nsec, mode};
    return true;
}

// A handle from the table is used only while the system still knows it.
bool stillLoaded(FMOD_SOUND* sound)
{
    FMOD_MODE mode = 0;
    return FMOD_Sound_GetMode(sound, &mode) == FMOD_OK;
}

} // namespace

namespace {

// Creates the sound of a file into `sound`, or takes the copy already made of
// the same file in the same mode; the result is in fmodResult and reported.
void createSharedSound(FMOD_SOUND*& sound, const QString& path, FMOD_MODE mode)
{
    const QByteArray utf8Path = path.toUtf8();
    const FMOD_MODE fullMode = mode | loadBits;

    LoadedFile file;
    const bool known = identify(utf8Path, fullMode, file);
    SharedSounds& shared = sharedSounds();
    const auto loaded = known ? shared.sounds.find(file) : shared.sounds.end();
    if (loaded != shared.sounds.end() && stillLoaded(loaded->second)) {
        sound = loaded->second;
        fmodResult = FMOD_OK;
    } else {
        // An earlier sound of this button is not released: it belongs to the
        // system and ends with it.
        fmodResult = FMOD_System_CreateSound(fmodSystem, utf8Path.constData(), fullMode, nullptr, &sound);
        if (fmodResult == FMOD_OK && known)
            shared.sounds[file] = sound;
    }
    fmodCheck(fmodResult, CallStep::SoundCreate);
    if (fmodResult == FMOD_ERR_MEMORY && decodedSampleLimitMiB() > 0)
        logMessage(QStringLiteral("Sample too large: ") + path +
                   QStringLiteral(" would not fit in memory once decoded (the limit is ") +
                   QString::number(decodedSampleLimitMiB()) + QStringLiteral(" MiB a sample)"));
}

} // namespace

void soundLoad(int button, const QString& path, FMOD_MODE mode, const QString& note)
{
    createSharedSound(buttonSounds[button], path, mode);
    noteLookup(buttonPitch[button], note);
}

void soundLoadLayer(int button, int layer, const QString& path, FMOD_MODE mode)
{
    if (layer < 2)
        return;
    std::vector<FMOD_SOUND*>& layers = buttonLayerSounds[button];
    if (layers.size() < std::size_t(layer - 1))
        layers.resize(std::size_t(layer - 1), nullptr);
    FMOD_SOUND*& sound = layers[std::size_t(layer - 2)];
    sound = nullptr; // a failed create leaves no stale handle of an earlier load
    createSharedSound(sound, path, mode);
    if (fmodResult != FMOD_OK)
        sound = nullptr;
}

void soundKeepLayers(int button, int layers)
{
    const auto entry = buttonLayerSounds.find(button);
    if (entry == buttonLayerSounds.end())
        return;
    if (layers <= 1)
        buttonLayerSounds.erase(entry);
    else if (entry->second.size() > std::size_t(layers - 1))
        entry->second.resize(std::size_t(layers - 1));
}

FMOD_SOUND* soundOfLayer(int button, int layer)
{
    if (layer == 1) {
        const auto sound = buttonSounds.find(button);
        return sound == buttonSounds.end() ? nullptr : sound->second;
    }
    const auto entry = buttonLayerSounds.find(button);
    if (layer < 2 || entry == buttonLayerSounds.end() || entry->second.size() < std::size_t(layer - 1))
        return nullptr;
    return entry->second[std::size_t(layer - 2)];
}

std::uint32_t soundLayersLoaded(int button, int layers)
{
    std::uint32_t loaded = 0;
    const auto first = buttonSounds.find(button);
    if (layers >= 1 && first != buttonSounds.end() && first->second)
        loaded = 1;
    const auto further = buttonLayerSounds.find(button);
    if (further == buttonLayerSounds.end())
        return loaded;
    const std::size_t count = std::min<std::size_t>(further->second.size(), std::size_t(std::clamp(layers - 1, 0, 31)));
    for (std::size_t i = 0; i < count; ++i)
        if (further->second[i])
            loaded |= std::uint32_t(1) << (i + 1);
    return loaded;
}

SoundPreload::SoundPreload(const std::vector<File>& files)
{
    std::vector<PreloadFile> decode;
    for (const File& file : files) {
        const QByteArray utf8Path = file.path.toUtf8();
        LoadedFile known;
        // Only regular files not loaded already (an earlier preset's, say):
        // what identify() turns down, soundLoad reports through the system
        // as it always has.
        if (!identify(utf8Path, file.mode | loadBits, known))
            continue;
        const SharedSounds& shared = sharedSounds();
        const auto loaded = shared.sounds.find(known);
        if (loaded == shared.sounds.end() || !stillLoaded(loaded->second))
            decode.push_back(PreloadFile{utf8Path, file.mode | loadBits});
    }
    beginPreload(fmodSystem, decode);
}

void soundDecodeAhead(const std::vector<SoundPreload::File>& files)
{
    std::vector<PreloadFile> decode;
    for (const SoundPreload::File& file : files) {
        const QByteArray utf8Path = file.path.toUtf8();
        LoadedFile known;
        // The same files SoundPreload would decode, named the same way, so
        // that it finds them; nothing of a system is loaded yet.
        if (identify(utf8Path, file.mode | loadBits, known))
            decode.push_back(PreloadFile{utf8Path, file.mode | loadBits});
    }
    decodeAhead(decode);
}

void soundDropDecodedAhead()
{
    dropDecodedAhead();
}

SoundPreload::~SoundPreload()
{
    endPreload(fmodSystem);
}

void soundPlay(int button, bool backwards, FMOD_CHANNELINDEX channelIndex, float volume, float pan)
{
    soundPlay(button, 1, backwards, channelIndex, volume, pan);
}

void soundPlay(int button, int layer, bool backwards, FMOD_CHANNELINDEX channelIndex, float volume, float pan,
               std::uint64_t startClock)
{
    // The entry goes in as the channel to reuse and receives the channel used.
    FMOD_CHANNEL*& channel = buttonChannels[button];
    FMOD_SOUND* sound = layer == 1 ? buttonSounds[button] : soundOfLayer(button, layer);
    // Started paused, and everything about the press is set before it is
    // unpaused: the mixer may run between any two of these calls, and the
    // first block heard must already have the pad's pitch, volume and pan.
    fmodResult = FMOD_System_PlaySound(fmodSystem, channelIndex, sound, true, &channel);
    fmodCheck(fmodResult, CallStep::SoundPlay);
    // Counted before the update below, which reports the end of the start
    // that a reused channel had.
    if (fmodResult == FMOD_OK)
        padVoiceStarted(button, channel);

    float frequency = 0.0f;
    fmodResult = FMOD_Channel_GetFrequency(channel, &frequency);
    fmodCheck(fmodResult, CallStep::FrequencyGet);

    float rate = buttonPitch[button] * frequency;
    if (backwards)
        rate = -rate; // a negative rate plays the sample in reverse
    fmodResult = FMOD_Channel_SetFrequency(channel, rate);
    fmodCheck(fmodResult, CallStep::FrequencySet);

    soundSetVolume(button, volume);
    soundSetPan(button, pan);

    // A start on the beat waits, paused no more, for its frame.
    if (startClock != 0) {
        fmodResult = FMOD_Channel_SetDelay(channel, FMOD_DELAYTYPE_DSPCLOCK_START, unsigned(startClock >> 32),
                                           unsigned(startClock & 0xffffffffu));
        fmodCheck(fmodResult, CallStep::DelaySet);
    }

    fmodResult = FMOD_Channel_SetPaused(channel, false);
    fmodCheck(fmodResult, CallStep::Unpause);
    // The only update of the sound system: the server has no timer for it.
    fmodResult = FMOD_System_Update(fmodSystem);
    fmodCheck(fmodResult, CallStep::PressUpdate);
}

void soundStop(int button)
{
    fmodResult = FMOD_Channel_Stop(buttonChannels[button]);
    fmodCheck(fmodResult, CallStep::ChannelStop);
}

void soundStopAt(int button, std::uint64_t endClock)
{
    fmodResult = FMOD_Channel_SetDelay(buttonChannels[button], FMOD_DELAYTYPE_DSPCLOCK_END, unsigned(endClock >> 32),
                                       unsigned(endClock & 0xffffffffu));
    fmodCheck(fmodResult, CallStep::DelaySet);
}

std::uint64_t soundStartClock(int button)
{
    const auto it = buttonChannels.find(button);
    if (it == buttonChannels.end() || !it->second)
        return 0;
    unsigned hi = 0, lo = 0;
    // A channel that has ended answers with an error: it waits for nothing.
    if (FMOD_Channel_GetDelay(it->second, FMOD_DELAYTYPE_DSPCLOCK_START, &hi, &lo) != FMOD_OK)
        return 0;
    const std::uint64_t start = (std::uint64_t(hi) << 32) | lo;
    return start > soundDspClock() ? start : 0;
}

std::uint64_t soundDspClock()
{
    if (!fmodSystem)
        return 0;
    unsigned hi = 0, lo = 0;
    fmodResult = FMOD_System_GetDSPClock(fmodSystem, &hi, &lo);
    fmodCheck(fmodResult, CallStep::DspClockGet);
    return fmodResult == FMOD_OK ? (std::uint64_t(hi) << 32) | lo : 0;
}

int soundOutputRate()
{
    if (!fmodSystem)
        return 0;
    int rate = 0, channels = 0;
    fmodResult = FMOD_System_GetSoftwareFormat(fmodSystem, &rate, &channels);
    fmodCheck(fmodResult, CallStep::FormatGet);
    return fmodResult == FMOD_OK ? rate : 0;
}

std::uint64_t soundOutputLatency()
{
    if (!fmodSystem)
        return 0;
    unsigned length = 0;
    int count = 0;
    fmodResult = FMOD_System_GetDSPBufferSize(fmodSystem, &length, &count);
    fmodCheck(fmodResult, CallStep::FormatGet);
    return fmodResult == FMOD_OK ? std::uint64_t(length) * std::uint64_t(std::max(count, 0)) : 0;
}

void soundStopButtons(int first, int last)
{
    FMOD_RESULT firstFailure = FMOD_OK;
    for (auto it = buttonChannels.lower_bound(first); it != buttonChannels.end() && it->first <= last; ++it) {
        if (!it->second)
            continue;
        const FMOD_RESULT result = FMOD_Channel_Stop(it->second);
        if (result != FMOD_OK && firstFailure == FMOD_OK)
            firstFailure = result;
    }
    if (firstFailure != FMOD_OK) {
        fmodResult = firstFailure;
        fmodCheck(fmodResult, CallStep::ChannelStop);
    }
}

void soundSetVolume(int button, float volume)
{
    fmodResult = FMOD_Channel_SetVolume(buttonChannels[button], volume);
    fmodCheck(fmodResult, CallStep::VolumeSet);
}

void soundSetPan(int button, float pan)
{
    fmodResult = FMOD_Channel_SetPan(buttonChannels[button], pan);
    fmodCheck(fmodResult, CallStep::PanSet);
}
