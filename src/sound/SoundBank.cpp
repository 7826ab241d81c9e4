#include "SoundBank.h"

#include "FileStamp.h"
#include "NoteTable.h"
#include "PadVoices.h"
#include "SoundSystem.h"
#include "SoundSystemExtensions.h"

#include "ConsoleLog.h"

#include <algorithm>
#include <iterator>
#include <new>
#include <optional>
#include <set>
#include <string>
#include <system_error>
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
// the loop mode is built into the decoded copy. The stamp tells a file that
// was rewritten from the copy made before.
struct LoadedFile
{
    FileStamp stamp;
    FMOD_MODE mode;

    bool operator<(const LoadedFile& other) const { return std::tie(stamp, mode) < std::tie(other.stamp, other.mode); }
};

// Pads that name the same file share one decoded copy: a kit that puts one
// long sample on many pads would otherwise hold it in memory once per pad.
// The sounds belong to the system they were made on; a new system starts
// with none.
struct SharedSounds
{
    FMOD_SYSTEM* system = nullptr;
    std::map<LoadedFile, FMOD_SOUND*> sounds;
    // Sounds a reload took out of the tables, to give back once no button
    // names them.
    std::vector<FMOD_SOUND*> replaced;
};

SharedSounds& sharedSounds()
{
    static SharedSounds shared;
    if (shared.system != fmodSystem) {
        shared.sounds.clear();
        shared.replaced.clear();
        shared.system = fmodSystem;
    }
    return shared;
}

using DecodedKey = std::pair<std::string, FMOD_MODE>;
// While a SoundPreload from a SampleDecoding lives: each of its files as it
// was when the reload looked at it, before any decoding began. The copy is filed under that, not under what the file
// is by the time it is taken: a file saved again meanwhile brings another
// reload, which must not find the older copy under the newer file.
std::map<DecodedKey, LoadedFile> decodedIdentities;

bool identify(const std::string& utf8Path, FMOD_MODE mode, LoadedFile& file)
{
    const std::optional<FileStamp> stamp = fileStamp(utf8Path);
    if (!stamp)
        return false;
    file = LoadedFile{*stamp, mode};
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
// reload: the sound in `sound` stays when the new one fails, and is noted
// for soundReleaseReplaced when it is replaced.
void createSharedSound(FMOD_SOUND*& sound, const QString& path, FMOD_MODE mode, bool reload = false)
{
    const std::string utf8Path = path.toStdString();
    const FMOD_MODE fullMode = mode | loadBits;

    LoadedFile file;
    const auto decoded = decodedIdentities.find(DecodedKey{utf8Path, fullMode});
    const bool known =
        decoded != decodedIdentities.end() ? (file = decoded->second, true) : identify(utf8Path, fullMode, file);
    SharedSounds& shared = sharedSounds();
    const auto loaded = known ? shared.sounds.find(file) : shared.sounds.end();
    FMOD_SOUND* made = nullptr;
    if (loaded != shared.sounds.end() && stillLoaded(loaded->second)) {
        made = loaded->second;
        fmodResult = FMOD_OK;
    } else {
        fmodResult = FMOD_System_CreateSound(fmodSystem, utf8Path.c_str(), fullMode, nullptr, &made);
        if (fmodResult == FMOD_OK && known)
            shared.sounds[file] = made;
    }
    if (!reload) {
        // An earlier sound of this button is not released: it belongs to the
        // system and ends with it.
        sound = made;
    } else if (fmodResult == FMOD_OK) {
        if (sound && sound != made)
            shared.replaced.push_back(sound);
        sound = made;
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
    const std::size_t kept = layers <= 1 ? 0 : std::size_t(layers - 1);
    std::vector<FMOD_SOUND*>& replaced = sharedSounds().replaced;
    for (std::size_t i = kept; i < entry->second.size(); ++i)
        if (entry->second[i])
            replaced.push_back(entry->second[i]);
    if (kept == 0)
        buttonLayerSounds.erase(entry);
    else if (entry->second.size() > kept)
        entry->second.resize(kept);
}

void soundReload(int button, int layer, const QString& path, FMOD_MODE mode, const QString& note)
{
    if (layer == 1) {
        createSharedSound(buttonSounds[button], path, mode, true);
        noteLookup(buttonPitch[button], note);
        return;
    }
    if (layer < 2)
        return;
    std::vector<FMOD_SOUND*>& layers = buttonLayerSounds[button];
    if (layers.size() < std::size_t(layer - 1))
        layers.resize(std::size_t(layer - 1), nullptr);
    createSharedSound(layers[std::size_t(layer - 2)], path, mode, true);
}

void soundReleaseReplaced()
{
    SharedSounds& shared = sharedSounds();
    if (shared.replaced.empty())
        return;
    std::set<FMOD_SOUND*> unused(shared.replaced.begin(), shared.replaced.end());
    shared.replaced.clear();
    // A sound may still stand for other pads (shared by file), or for the
    // same pad on another layer.
    for (const auto& entry : buttonSounds)
        unused.erase(entry.second);
    for (const auto& entry : buttonLayerSounds)
        for (FMOD_SOUND* sound : entry.second)
            unused.erase(sound);
    unused.erase(nullptr);
    if (unused.empty())
        return;
    for (auto it = shared.sounds.begin(); it != shared.sounds.end();)
        it = unused.count(it->second) ? shared.sounds.erase(it) : std::next(it);
    for (FMOD_SOUND* sound : unused)
        releaseWhenSilent(sound);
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

SoundPreload::SoundPreload(const std::vector<PreloadFile>& files)
{
    std::vector<PreloadFile> decode;
    for (const PreloadFile& file : files) {
        const std::string& utf8Path = file.utf8Path;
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
    beginPreload(fmodSystem, std::move(decode));
}

struct SampleDecoding::State
{
    std::vector<PreloadFile> files;
    std::map<DecodedKey, LoadedFile> identities;
    PreparedSounds decoded;
};

SoundPreload::SoundPreload(SampleDecoding& decoded)
{
    if (decoded.worker_.joinable())
        decoded.worker_.join();
    decodedIdentities = decoded.state_->identities;
    beginPreload(fmodSystem, std::move(decoded.state_->decoded));
}

void soundDecodeAhead(const std::vector<PreloadFile>& files)
{
    std::vector<PreloadFile> decode;
    for (const PreloadFile& file : files) {
        const std::string& utf8Path = file.utf8Path;
        LoadedFile known;
        // The same files SoundPreload would decode, named the same way, so
        // that it finds them; nothing of a system is loaded yet.
        if (identify(utf8Path, file.mode | loadBits, known))
            decode.push_back(PreloadFile{utf8Path, file.mode | loadBits});
    }
    decodeAhead(std::move(decode));
}

void soundDropDecodedAhead()
{
    dropDecodedAhead();
}

SoundPreload::~SoundPreload()
{
    decodedIdentities.clear();
    endPreload(fmodSystem);
}

SampleDecoding::SampleDecoding(const std::vector<PreloadFile>& files, std::function<void()> finished)
    : state_(std::make_unique<State>())
{
    const SharedSounds& shared = sharedSounds();
    for (const PreloadFile& file : files) {
        const std::string& utf8Path = file.utf8Path;
        LoadedFile known;
        // As SoundPreload: only regular files not loaded already.
        if (!identify(utf8Path, file.mode | loadBits, known))
            continue;
        // Known from here on, decoded or not: each file is looked at once,
        // however many pads name it.
        if (!state_->identities.emplace(DecodedKey{utf8Path, file.mode | loadBits}, known).second)
            continue;
        const auto loaded = shared.sounds.find(known);
        if (loaded == shared.sounds.end() || !stillLoaded(loaded->second))
            state_->files.push_back(PreloadFile{utf8Path, file.mode | loadBits});
    }
    if (state_->files.empty())
        return;
    const auto decode = [this, finished = std::move(finished)] {
        try {
            state_->decoded = prepareSoundFiles(state_->files, cancel_);
        } catch (const std::bad_alloc&) {
            // Nothing decoded ahead: each sound is decoded as it is
            // created, which reports its own errors.
        }
        done_ = true;
        finished();
    };
    try {
        worker_ = std::thread(decode);
    } catch (const std::system_error&) {
        decode(); // no thread to be had: decoded here, as a preload is
    }
}

SampleDecoding::~SampleDecoding()
{
    cancel_ = true;
    if (worker_.joinable())
        worker_.join();
}

bool SampleDecoding::needed() const noexcept
{
    return !state_->files.empty();
}

void soundPlay(int button, bool backwards, FMOD_CHANNELINDEX channelIndex, float volume, float pan)
{
    soundPlay(button, 1, backwards, channelIndex, volume, pan);
}

void soundPlay(int button, int layer, bool backwards, FMOD_CHANNELINDEX channelIndex, float volume, float pan,
               std::uint64_t startClock, double startBeat, double startGrid)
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
    if (startGrid > 0.0) {
        fmodResult = channelStartOnBeat(channel, startBeat, startGrid);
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
    return outputLatencyFrames(fmodSystem);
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
