// The C functions of fmod.h over fmodex::System. Each one validates its
// handle before anything else (the handle is a number, never dereferenced),
// lets the system take in what the audio thread reported, and turns any C++
// exception into a result code so none crosses the C boundary.
#include "fmod_tambrix.h"

#include "DecodeAhead.h"
#include "Handle.h"
#include "MixKernels.h"
#include "OfflineRender.h"
#include "OutputPark.h"
#include "SoundPreparation.h"
#include "System.h"
#include "SystemProbe.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>
#include <thread>
#include <vector>

using fmodex::HandleFields;
using fmodex::HandleKind;
using fmodex::System;

namespace {

// The systems alive, by slot. Control calls come from one thread, so the
// table needs no lock.
struct Registry
{
    // A system closed at the end of the process parks its output; the park
    // must then still be there, so it is made first and goes last.
    Registry() { fmodex::outputPark(); }

    // A handle carries its system's position in this vector, so a released system leaves a null
    // entry behind; erasing it would shift the slots that other handles name.
    std::vector<std::unique_ptr<System>> slots;
    // Counts up with each system made, so that a handle of a released system does not match the
    // next one in the same slot.
    std::uint64_t nextSerial = 1;
};

Registry& registry()
{
    // Built at the first call. Systems still alive at the end of the process are destroyed
    // together with it.
    static Registry instance;
    return instance;
}

std::uint64_t bits(const void* handle)
{
    return static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(handle));
}

template<typename T> T* toHandle(std::uint64_t value)
{
    return reinterpret_cast<T*>(static_cast<std::uintptr_t>(value));
}

// The system a handle's slot and serial name, or null.
System* systemOf(const HandleFields& f)
{
    // The slot is checked against the table's size before it is used, since it comes out of a
    // number the caller supplied.
    Registry& r = registry();
    if (f.systemSlot >= r.slots.size() || !r.slots[f.systemSlot])
        return nullptr;
    System* s = r.slots[f.systemSlot].get();
    // A handle holds only the part of the serial its mask keeps, and system handles keep a
    // different part than object handles. The live serial is therefore masked by the handle's kind
    // before the two are compared.
    const std::uint64_t mask =
        f.kind == HandleKind::System ? fmodex::handle::kSystemSerialMask : fmodex::handle::kObjectSerialMask;
    return (s->serial() & mask) == f.systemSerial ? s : nullptr;
}

// Draining here means that whatever runs next already works on the state the audio thread last
// reported. FMOD_System_Update relies on this and does not drain again.
System* findSystem(FMOD_SYSTEM* handle)
{
    HandleFields f;
    if (!fmodex::handle::decode(bits(handle), HandleKind::System, f))
        return nullptr;
    System* s = systemOf(f);
    if (s)
        s->drain();
    return s;
}

struct ObjectRef
{
    System* system = nullptr;
    std::uint32_t index = 0;
};

// On false, `ref` may already hold a system and an index that name no valid sound, so it is to be
// read only after true.
bool findSound(FMOD_SOUND* handle, ObjectRef& ref)
{
    HandleFields f;
    if (!fmodex::handle::decode(bits(handle), HandleKind::Sound, f))
        return false;
    ref.system = systemOf(f);
    if (!ref.system)
        return false;
    ref.system->drain();
    ref.index = f.index;
    // The index alone may since have gone to another sound; the generation tells the two apart.
    return ref.system->validSound(f.index, f.generation);
}

// Drains before checking, so a channel whose one-shot has just ended is
// already seen as gone.
bool findChannel(FMOD_CHANNEL* handle, ObjectRef& ref)
{
    HandleFields f;
    if (!fmodex::handle::decode(bits(handle), HandleKind::Channel, f))
        return false;
    ref.system = systemOf(f);
    if (!ref.system)
        return false;
    ref.system->drain();
    ref.index = f.index;
    return ref.system->validChannel(f.index, f.generation);
}

// The start whose end callback runs now: FMOD_Channel_GetUserData answers
// for its handle though the channel is no longer valid. Control calls come
// from one thread.
struct EndingStart
{
    const System* system = nullptr;
    std::uint32_t index = 0;
    std::uint32_t generation = 0;
    void* userData = nullptr;
};
// Filled only while FMOD_System_Update runs an end callback. A null system means that none runs,
// and FMOD_Channel_GetUserData then takes its ordinary way.
EndingStart ending;

// Being noexcept, it must catch everything: an exception that got past it would end the process.
// Running out of memory keeps a code of its own, and whatever else is thrown becomes
// FMOD_ERR_INTERNAL. That covers exceptions from callbacks run inside `body`, too.
template<typename F> FMOD_RESULT guarded(F&& body) noexcept
{
    try {
        return body();
    } catch (const std::bad_alloc&) {
        return FMOD_ERR_MEMORY;
    } catch (...) {
        return FMOD_ERR_INTERNAL;
    }
}

// Runs `body(system, index)` on a valid channel.
template<typename F> FMOD_RESULT onChannel(FMOD_CHANNEL* channel, F&& body) noexcept
{
    return guarded([&]() -> FMOD_RESULT {
        ObjectRef ref;
        // The lookup drains, so a channel can turn invalid in this very call although the caller
        // has not touched it since the last one.
        if (!findChannel(channel, ref))
            return FMOD_ERR_INVALID_HANDLE;
        return body(*ref.system, ref.index);
    });
}

// Reads one value of a valid channel into `out`, which must not be null.
template<typename T, typename Read> FMOD_RESULT readChannel(FMOD_CHANNEL* channel, T* out, Read read) noexcept
{
    // The handle is judged before the pointer: a dead channel with a null `out` gives
    // FMOD_ERR_INVALID_HANDLE, not FMOD_ERR_INVALID_PARAM. `out` is left as it was on either
    // failure.
    return onChannel(channel, [&](System& s, std::uint32_t c) {
        if (!out)
            return FMOD_ERR_INVALID_PARAM;
        *out = read(s, c);
        return FMOD_OK;
    });
}

// Runs `body(system)` for the master group of a live, initialised system.
template<typename F> FMOD_RESULT onMasterGroup(FMOD_CHANNELGROUP* group, F&& body) noexcept
{
    return guarded([&]() -> FMOD_RESULT {
        HandleFields f;
        // The master group has no handle kind of its own: it is a channel handle with a reserved
        // index. Without the index check an ordinary channel's handle would pass for the group.
        if (!fmodex::handle::decode(bits(group), HandleKind::Channel, f) ||
            f.index != fmodex::handle::kMasterGroupIndex)
            return FMOD_ERR_INVALID_HANDLE;
        System* s = systemOf(f);
        // A group of a system that is not initialised counts as an invalid handle, whereas asking
        // that system for its group gives FMOD_ERR_UNINITIALIZED.
        if (!s || !s->initialised())
            return FMOD_ERR_INVALID_HANDLE;
        s->drain();
        return body(*s);
    });
}

// Checks that the system is alive, not that it is initialised; a body that needs an initialised
// one has to ask for itself, as FMOD_System_Update does.
template<typename F> FMOD_RESULT onSystem(FMOD_SYSTEM* system, F&& body) noexcept
{
    return guarded([&]() -> FMOD_RESULT {
        System* s = findSystem(system);
        if (!s)
            return FMOD_ERR_INVALID_HANDLE;
        return body(*s);
    });
}

} // namespace

extern "C" {

FMOD_RESULT F_API FMOD_System_Create(FMOD_SYSTEM** system)
{
    return guarded([&]() -> FMOD_RESULT {
        if (!system)
            return FMOD_ERR_INVALID_PARAM;
        *system = nullptr;
        Registry& r = registry();
        std::uint32_t slot = 0;
        // Takes the lowest free slot. With slots 0 and 2 in use and 1 released, it stops at 1;
        // with 0, 1 and 2 in use it stops at 3, one past the end, and the table grows below.
        while (slot < r.slots.size() && r.slots[slot])
            ++slot;
        if (slot >= fmodex::handle::kMaxSystems)
            return FMOD_ERR_MEMORY;
        if (slot == r.slots.size())
            r.slots.emplace_back();
        // The serial is used up before the system is built. Should building it throw, the slot
        // stays null for the next create, the caller's handle stays null, and the number is merely
        // skipped.
        const std::uint64_t serial = r.nextSerial++;
        r.slots[slot] = std::make_unique<System>(serial);
        *system = toHandle<FMOD_SYSTEM>(fmodex::handle::systemValue(slot, serial));
        return FMOD_OK;
    });
}

FMOD_RESULT F_API FMOD_System_Release(FMOD_SYSTEM* system)
{
    return guarded([&]() -> FMOD_RESULT {
        HandleFields f;
        // Uses systemOf and not findSystem: there is no point in draining a system that is about
        // to be destroyed.
        if (!fmodex::handle::decode(bits(system), HandleKind::System, f) || !systemOf(f))
            return FMOD_ERR_INVALID_HANDLE;
        registry().slots[f.systemSlot].reset(); // closes it first
        return FMOD_OK;
    });
}

FMOD_RESULT F_API FMOD_System_SetOutput(FMOD_SYSTEM* system, FMOD_OUTPUTTYPE output)
{
    return onSystem(system, [&](System& s) { return s.setOutput(output); });
}

FMOD_RESULT F_API FMOD_System_GetOutput(FMOD_SYSTEM* system, FMOD_OUTPUTTYPE* output)
{
    return onSystem(system, [&](System& s) {
        if (!output)
            return FMOD_ERR_INVALID_PARAM;
        *output = static_cast<FMOD_OUTPUTTYPE>(s.output());
        return FMOD_OK;
    });
}

FMOD_RESULT F_API FMOD_System_SetDSPBufferSize(FMOD_SYSTEM* system, unsigned int bufferlength, int numbuffers)
{
    return onSystem(system, [&](System& s) { return s.setDSPBufferSize(bufferlength, numbuffers); });
}

FMOD_RESULT F_API FMOD_System_GetDSPBufferSize(FMOD_SYSTEM* system, unsigned int* bufferlength, int* numbuffers)
{
    return onSystem(system, [&](System& s) {
        // Both values are fetched into locals, so a caller who wants just one of them may pass
        // null for the other.
        unsigned int length;
        int count;
        s.dspBufferSize(length, count);
        if (bufferlength)
            *bufferlength = length;
        if (numbuffers)
            *numbuffers = count;
        return FMOD_OK;
    });
}

FMOD_RESULT F_API FMOD_System_Init(FMOD_SYSTEM* system, int maxchannels, FMOD_INITFLAGS, void*)
{
    // Only the channel count is passed on; the init flags and the driver data are ignored.
    return onSystem(system, [&](System& s) { return s.init(maxchannels); });
}

FMOD_RESULT F_API FMOD_System_Close(FMOD_SYSTEM* system)
{
    return onSystem(system, [&](System& s) { return s.close(); });
}

FMOD_RESULT F_API FMOD_System_Update(FMOD_SYSTEM* system)
{
    // Finding the system already took in what the audio thread reported.
    return onSystem(system, [&](System& s) {
        if (!s.initialised())
            return FMOD_ERR_UNINITIALIZED;
        // The callback may call back in; it gets no reference into the system.
        const FMOD_SYSTEM_CALLBACK callback = s.callback();
        // The events are taken from the system with or without a callback, so those that arrive
        // while none is set are dropped and not saved for a later one.
        for (const fmodex::OutputKeeper::Event event : s.takeOutputEvents())
            if (callback)
                callback(system,
                         event == fmodex::OutputKeeper::Event::Lost ? FMOD_SYSTEM_CALLBACKTYPE_DEVICELOST
                                                                    : FMOD_SYSTEM_CALLBACKTYPE_DEVICEFOUND,
                         nullptr, nullptr);
        // Cannot fail, as the same handle was decoded to find `s`. It is repeated here only to
        // learn the slot, which the channel handles below are built from.
        HandleFields f;
        fmodex::handle::decode(bits(system), HandleKind::System, f);
        // Ended starts come after the output events, so a listener hears of a lost output before
        // the ends reported in the same update.
        for (const System::EndedStart& end : s.takeEndedStarts()) {
            // The channel is no longer valid by now, so its index, generation and user data are
            // set aside for the callback to ask for.
            ending = EndingStart{&s, end.index, end.generation, end.userData};
            end.callback(toHandle<FMOD_CHANNEL>(fmodex::handle::objectValue(HandleKind::Channel, f.systemSlot,
                                                                            s.serial(), end.generation, end.index)),
                         FMOD_CHANNEL_CALLBACKTYPE_END, nullptr, nullptr);
            // Cleared after each callback, or the dead handle would go on answering for its user
            // data.
            ending = EndingStart{};
        }
        return FMOD_OK;
    });
}

FMOD_RESULT F_API FMOD_System_SetCallback(FMOD_SYSTEM* system, FMOD_SYSTEM_CALLBACK callback)
{
    return onSystem(system, [&](System& s) {
        s.setCallback(callback);
        return FMOD_OK;
    });
}

FMOD_RESULT F_API FMOD_System_GetMasterChannelGroup(FMOD_SYSTEM* system, FMOD_CHANNELGROUP** channelgroup)
{
    // Done before the handle is looked at, so that a caller who ignores the result is left with
    // null on every failure and not with an old group.
    if (channelgroup)
        *channelgroup = nullptr;
    return onSystem(system, [&](System& s) {
        if (!channelgroup)
            return FMOD_ERR_INVALID_PARAM;
        if (!s.initialised())
            return FMOD_ERR_UNINITIALIZED;
        HandleFields f;
        // Slot, serial and the reserved index make up the whole handle, with generation 0; nothing
        // is allocated, and repeated calls on one system give the same value.
        fmodex::handle::decode(bits(system), HandleKind::System, f);
        *channelgroup = toHandle<FMOD_CHANNELGROUP>(fmodex::handle::objectValue(
            HandleKind::Channel, f.systemSlot, s.serial(), 0, fmodex::handle::kMasterGroupIndex));
        return FMOD_OK;
    });
}

FMOD_RESULT F_API FMOD_System_GetVersion(FMOD_SYSTEM* system, unsigned int* version)
{
    // The version is the constant this code was compiled with. The system is looked up only so
    // that a bad handle fails here as it does elsewhere.
    return onSystem(system, [&](System&) {
        if (!version)
            return FMOD_ERR_INVALID_PARAM;
        *version = FMOD_VERSION;
        return FMOD_OK;
    });
}

FMOD_RESULT F_API FMOD_System_GetSoftwareFormat(FMOD_SYSTEM* system, int* samplerate, int* numoutputchannels)
{
    return onSystem(system, [&](System& s) {
        int rate, channels;
        s.softwareFormat(rate, channels);
        if (samplerate)
            *samplerate = rate;
        if (numoutputchannels)
            *numoutputchannels = channels;
        return FMOD_OK;
    });
}

FMOD_RESULT F_API FMOD_System_GetChannelsPlaying(FMOD_SYSTEM* system, int* channels)
{
    return onSystem(system, [&](System& s) {
        if (!channels)
            return FMOD_ERR_INVALID_PARAM;
        *channels = s.channelsPlaying();
        return FMOD_OK;
    });
}

FMOD_RESULT F_API FMOD_System_GetDSPClock(FMOD_SYSTEM* system, unsigned int* hi, unsigned int* lo)
{
    return onSystem(system, [&](System& s) {
        std::uint64_t clock = 0;
        const FMOD_RESULT result = s.dspClock(clock);
        if (result != FMOD_OK)
            return result;
        // The 64-bit clock leaves in two halves: 4294967301, which is 2^32 + 5, gives hi 1 and lo
        // 5. Both halves come from one reading, so they belong together even while the clock runs.
        if (hi)
            *hi = static_cast<unsigned int>(clock >> 32);
        if (lo)
            *lo = static_cast<unsigned int>(clock);
        return FMOD_OK;
    });
}

FMOD_RESULT F_API FMOD_System_CreateSound(FMOD_SYSTEM* system, const char* name_or_data, FMOD_MODE mode,
                                          FMOD_CREATESOUNDEXINFO*, FMOD_SOUND** sound)
{
    // Cleared ahead of every check: a sound that could not be made leaves null behind, never the
    // handle of an earlier one.
    if (sound)
        *sound = nullptr;
    return onSystem(system, [&](System& s) {
        if (!name_or_data || !sound)
            return FMOD_ERR_INVALID_PARAM;
        std::uint32_t index = 0, generation = 0;
        // The extra info argument is not looked at; the name and the mode are all the system gets.
        const FMOD_RESULT result = s.createSound(name_or_data, mode, index, generation);
        if (result == FMOD_OK) {
            HandleFields f;
            fmodex::handle::decode(bits(system), HandleKind::System, f);
            *sound = toHandle<FMOD_SOUND>(
                fmodex::handle::objectValue(HandleKind::Sound, f.systemSlot, s.serial(), generation, index));
        }
        return result;
    });
}

FMOD_RESULT F_API FMOD_System_PlaySound(FMOD_SYSTEM* system, FMOD_CHANNELINDEX channelid, FMOD_SOUND* sound,
                                        FMOD_BOOL paused, FMOD_CHANNEL** channel)
{
    return onSystem(system, [&](System& s) {
        if (!s.initialised())
            return FMOD_ERR_UNINITIALIZED;
        HandleFields sf;
        // The sound must belong to this very system. One from another live system would decode
        // well, but its index would name something unrelated here.
        if (!fmodex::handle::decode(bits(sound), HandleKind::Sound, sf) || systemOf(sf) != &s ||
            !s.validSound(sf.index, sf.generation))
            return FMOD_ERR_INVALID_HANDLE;

        // The channel passed in matters only for reuse, and only if it is a
        // live channel of this very system; anything else means "any free".
        bool haveReuse = false;
        HandleFields cf;
        // Only the kind and the system are checked here. Index and generation go along to
        // playSound, so that a handle whose channel has since been given away can be told from a
        // current one.
        if (channel && fmodex::handle::decode(bits(*channel), HandleKind::Channel, cf) && systemOf(cf) == &s)
            haveReuse = true;

        std::uint32_t index = 0, generation = 0;
        const FMOD_RESULT result =
            s.playSound(channelid, sf.index, paused != 0, haveReuse, cf.index, cf.generation, index, generation);
        // A null `channel` still plays the sound; the caller just gets no handle to it. After a
        // failure `*channel` keeps what the caller passed in, unlike in FMOD_System_CreateSound.
        // The sound's slot serves for the new handle because both belong to `s`.
        if (result == FMOD_OK && channel)
            *channel = toHandle<FMOD_CHANNEL>(
                fmodex::handle::objectValue(HandleKind::Channel, sf.systemSlot, s.serial(), generation, index));
        return result;
    });
}

FMOD_RESULT F_API FMOD_Sound_Release(FMOD_SOUND* sound)
{
    return guarded([&]() -> FMOD_RESULT {
        ObjectRef ref;
        if (!findSound(sound, ref))
            return FMOD_ERR_INVALID_HANDLE;
        return ref.system->releaseSound(ref.index);
    });
}

FMOD_RESULT F_API FMOD_Sound_GetDefaults(FMOD_SOUND* sound, float* frequency, float* volume, float* pan, int* priority)
{
    return guarded([&]() -> FMOD_RESULT {
        ObjectRef ref;
        if (!findSound(sound, ref))
            return FMOD_ERR_INVALID_HANDLE;
        // Only the frequency comes from the sound, as its sample rate; volume, pan and priority
        // are the same fixed values for every sound. Null skips a value.
        if (frequency)
            *frequency = static_cast<float>(ref.system->sound(ref.index).sampleRate);
        if (volume)
            *volume = 1.0f;
        if (pan)
            *pan = 0.0f;
        if (priority)
            *priority = 128;
        return FMOD_OK;
    });
}

FMOD_RESULT F_API FMOD_Sound_GetMode(FMOD_SOUND* sound, FMOD_MODE* mode)
{
    return guarded([&]() -> FMOD_RESULT {
        ObjectRef ref;
        if (!findSound(sound, ref))
            return FMOD_ERR_INVALID_HANDLE;
        if (!mode)
            return FMOD_ERR_INVALID_PARAM;
        *mode = ref.system->sound(ref.index).mode;
        return FMOD_OK;
    });
}

FMOD_RESULT F_API FMOD_Channel_Stop(FMOD_CHANNEL* channel)
{
    return onChannel(channel, [](System& s, std::uint32_t c) {
        s.stop(c);
        return FMOD_OK;
    });
}

FMOD_RESULT F_API FMOD_Channel_StopWithFade(FMOD_CHANNEL* channel, float milliseconds)
{
    return onChannel(channel, [&](System& s, std::uint32_t c) {
        // Written as a negated range so that NaN, which fails every comparison, is refused as
        // well. Both ends are allowed: 0 passes, and so does the maximum itself.
        if (!(milliseconds >= 0.0f && milliseconds <= FMOD_TAMBRIX_MAX_STOP_FADE_MS))
            return FMOD_ERR_INVALID_PARAM;
        s.stopWithFade(c, milliseconds);
        return FMOD_OK;
    });
}

FMOD_RESULT F_API FMOD_Channel_SetStartBeat(FMOD_CHANNEL* channel, double beat, double gridbeats)
{
    // Neither number is checked here; what setStartBeat returns goes straight to the caller.
    return onChannel(channel, [&](System& s, std::uint32_t c) { return s.setStartBeat(c, beat, gridbeats); });
}

FMOD_RESULT F_API FMOD_System_SetBeatClock(FMOD_SYSTEM* system, FMOD_TAMBRIX_BEATCLOCK_CALLBACK callback,
                                           void* userdata)
{
    return onSystem(system, [&](System& s) { return s.setBeatClock(callback, userdata); });
}

FMOD_RESULT F_API FMOD_System_GetOutputLatency(FMOD_SYSTEM* system, unsigned int* frames)
{
    return onSystem(system, [&](System& s) {
        if (!frames)
            return FMOD_ERR_INVALID_PARAM;
        *frames = s.outputLatency();
        return FMOD_OK;
    });
}

FMOD_RESULT F_API FMOD_Channel_SetPaused(FMOD_CHANNEL* channel, FMOD_BOOL paused)
{
    return onChannel(channel, [&](System& s, std::uint32_t c) {
        s.setPaused(c, paused != 0);
        return FMOD_OK;
    });
}

FMOD_RESULT F_API FMOD_Channel_GetPaused(FMOD_CHANNEL* channel, FMOD_BOOL* paused)
{
    return readChannel(channel, paused, [](System& s, std::uint32_t c) { return s.paused(c) ? 1 : 0; });
}

FMOD_RESULT F_API FMOD_Channel_SetVolume(FMOD_CHANNEL* channel, float volume)
{
    return onChannel(channel, [&](System& s, std::uint32_t c) {
        // Refuses NaN and the infinities before they can reach the mix. Negative or very large
        // volumes are not turned away here but go on to setVolume.
        if (!std::isfinite(volume))
            return FMOD_ERR_INVALID_FLOAT;
        s.setVolume(c, volume);
        return FMOD_OK;
    });
}

FMOD_RESULT F_API FMOD_Channel_GetVolume(FMOD_CHANNEL* channel, float* volume)
{
    return readChannel(channel, volume, [](System& s, std::uint32_t c) { return s.volume(c); });
}

FMOD_RESULT F_API FMOD_Channel_SetFrequency(FMOD_CHANNEL* channel, float frequency)
{
    return onChannel(channel, [&](System& s, std::uint32_t c) {
        // Only NaN and the infinities stop here; zero and negative frequencies are passed on to
        // setFrequency.
        if (!std::isfinite(frequency))
            return FMOD_ERR_INVALID_FLOAT;
        s.setFrequency(c, frequency);
        return FMOD_OK;
    });
}

FMOD_RESULT F_API FMOD_Channel_GetFrequency(FMOD_CHANNEL* channel, float* frequency)
{
    return readChannel(channel, frequency, [](System& s, std::uint32_t c) { return s.frequency(c); });
}

FMOD_RESULT F_API FMOD_Channel_SetPan(FMOD_CHANNEL* channel, float pan)
{
    return onChannel(channel, [&](System& s, std::uint32_t c) {
        // A finite pan outside the usual -1 to 1 is not refused here; it reaches setPan as it is.
        if (!std::isfinite(pan))
            return FMOD_ERR_INVALID_FLOAT;
        s.setPan(c, pan);
        return FMOD_OK;
    });
}

FMOD_RESULT F_API FMOD_Channel_GetPan(FMOD_CHANNEL* channel, float* pan)
{
    return readChannel(channel, pan, [](System& s, std::uint32_t c) { return s.pan(c); });
}

FMOD_RESULT F_API FMOD_Channel_IsPlaying(FMOD_CHANNEL* channel, FMOD_BOOL* isplaying)
{
    // A channel that has ended is reported as an invalid handle, and as not
    // playing for callers that only look at the flag.
    if (isplaying)
        *isplaying = 0;
    return onChannel(channel, [&](System&, std::uint32_t) {
        // Reached only on a live channel, so a null flag gives FMOD_ERR_INVALID_PARAM there and
        // FMOD_ERR_INVALID_HANDLE once the channel has ended.
        if (!isplaying)
            return FMOD_ERR_INVALID_PARAM;
        *isplaying = 1;
        return FMOD_OK;
    });
}

FMOD_RESULT F_API FMOD_Channel_SetCallback(FMOD_CHANNEL* channel, FMOD_CHANNEL_CALLBACK callback)
{
    // The callback is called from FMOD_System_Update, on the thread that makes that call; without
    // updates an end is not announced.
    return onChannel(channel, [&](System& s, std::uint32_t c) {
        s.setEndCallback(c, callback);
        return FMOD_OK;
    });
}

FMOD_RESULT F_API FMOD_Channel_SetUserData(FMOD_CHANNEL* channel, void* userdata)
{
    return onChannel(channel, [&](System& s, std::uint32_t c) {
        s.setUserData(c, userdata);
        return FMOD_OK;
    });
}

FMOD_RESULT F_API FMOD_Channel_GetUserData(FMOD_CHANNEL* channel, void** userdata)
{
    return guarded([&]() -> FMOD_RESULT {
        // Here the pointer is judged before the handle, the other way round from readChannel,
        // because the answer for an ending start needs no valid channel.
        if (!userdata)
            return FMOD_ERR_INVALID_PARAM;
        *userdata = nullptr;
        HandleFields f;
        // Must come before findChannel, which would refuse the handle of a start that has ended.
        // Index and generation both have to match, so asking about any other channel from within
        // the callback takes the ordinary way below.
        if (ending.system && fmodex::handle::decode(bits(channel), HandleKind::Channel, f) &&
            systemOf(f) == ending.system && f.index == ending.index && f.generation == ending.generation) {
            *userdata = ending.userData;
            return FMOD_OK;
        }
        ObjectRef ref;
        if (!findChannel(channel, ref))
            return FMOD_ERR_INVALID_HANDLE;
        *userdata = ref.system->userData(ref.index);
        return FMOD_OK;
    });
}

FMOD_RESULT F_API FMOD_Channel_SetDelay(FMOD_CHANNEL* channel, FMOD_DELAYTYPE delaytype, unsigned int delayhi,
                                        unsigned int delaylo)
{
    return onChannel(channel, [&](System& s, std::uint32_t c) {
        // The high half is widened before the shift, as shifting a 32-bit value by 32 is
        // undefined. With delayhi 1 and delaylo 5 the clock is 4294967301.
        return s.setDelay(c, delaytype, (std::uint64_t(delayhi) << 32) | delaylo);
    });
}

FMOD_RESULT F_API FMOD_Channel_GetDelay(FMOD_CHANNEL* channel, FMOD_DELAYTYPE delaytype, unsigned int* delayhi,
                                        unsigned int* delaylo)
{
    return onChannel(channel, [&](System& s, std::uint32_t c) {
        std::uint64_t clock = 0;
        // A delay type the system turns down returns its code here, before either half is written.
        const FMOD_RESULT result = s.delay(c, delaytype, clock);
        if (result != FMOD_OK)
            return result;
        if (delayhi)
            *delayhi = static_cast<unsigned int>(clock >> 32);
        if (delaylo)
            *delaylo = static_cast<unsigned int>(clock);
        return FMOD_OK;
    });
}

FMOD_RESULT F_API FMOD_ChannelGroup_SetVolume(FMOD_CHANNELGROUP* channelgroup, float volume)
{
    return onMasterGroup(channelgroup, [&](System& s) {
        // Checked after the group handle, so a bad handle wins over a bad number. The range is
        // left to setMasterVolume, whose result is passed on.
        if (!std::isfinite(volume))
            return FMOD_ERR_INVALID_FLOAT;
        return s.setMasterVolume(volume);
    });
}

FMOD_RESULT F_API FMOD_ChannelGroup_GetVolume(FMOD_CHANNELGROUP* channelgroup, float* volume)
{
    return onMasterGroup(channelgroup, [&](System& s) {
        if (!volume)
            return FMOD_ERR_INVALID_PARAM;
        *volume = s.masterVolume();
        return FMOD_OK;
    });
}

} // extern "C"

namespace fmodex {

FMOD_RESULT beginSoundPreload(FMOD_SYSTEM* system, const std::vector<PreloadFile>& files)
{
    return onSystem(system, [&](System& s) {
        // Takes everything that was decoded ahead, whether `files` names it or not; what is not
        // named is dropped when this function returns.
        std::map<fmodex::PreloadFile, fmodex::PreparedSound> ahead = decodeAhead().take();
        // With files A, B and C, and B and D decoded ahead, only A and C are prepared below; B is
        // then moved in from `ahead`, and D goes unused.
        std::vector<PreloadFile> rest;
        for (const PreloadFile& file : files)
            if (ahead.find(file) == ahead.end())
                rest.push_back(file);
        // Runs on the calling thread until the remaining files are done, so the set given to the
        // system below is complete.
        std::map<PreloadFile, PreparedSound> prepared = prepareSounds(rest, preparationThreads());
        for (const PreloadFile& file : files) {
            const auto done = ahead.find(file);
            if (done != ahead.end())
                prepared[file] = std::move(done->second);
        }
        s.setPrepared(std::move(prepared));
        return FMOD_OK;
    });
}

FMOD_RESULT beginSoundPreload(FMOD_SYSTEM* system, PreparedSounds&& prepared)
{
    return onSystem(system, [&](System& s) {
        // An object without contents still has an effect: it drops what the system held from an
        // earlier preload.
        if (prepared.contents)
            s.setPrepared(std::move(prepared.contents->sounds));
        else
            s.dropPrepared();
        // Empties the caller's object, but only when the system was found; after
        // FMOD_ERR_INVALID_HANDLE it still holds its sounds.
        prepared.contents.reset();
        return FMOD_OK;
    });
}

FMOD_RESULT releaseSoundWhenSilent(FMOD_SOUND* sound)
{
    return guarded([&]() -> FMOD_RESULT {
        ObjectRef ref;
        if (!findSound(sound, ref))
            return FMOD_ERR_INVALID_HANDLE;
        // The counterpart of FMOD_Sound_Release, with the same handle check; only the way the
        // system lets go of the sound differs.
        return ref.system->retireSound(ref.index);
    });
}

void decodeSoundsAhead(const std::vector<PreloadFile>& files)
{
    // Needs no system: the copies wait in the one store shared by the process until
    // beginSoundPreload or dropDecodedAhead takes them.
    decodeAhead().start(files, preparationThreads());
}

void dropDecodedAhead()
{
    // Taking the copies and ignoring the result is what frees them.
    decodeAhead().take();
}

FMOD_RESULT endSoundPreload(FMOD_SYSTEM* system)
{
    return onSystem(system, [&](System& s) {
        s.dropPrepared();
        return FMOD_OK;
    });
}

FMOD_RESULT setOfflineMode(FMOD_SYSTEM* system, int sampleRate)
{
    return onSystem(system, [&](System& s) { return s.setOffline(sampleRate); });
}

FMOD_RESULT renderOffline(FMOD_SYSTEM* system, float* out, int frames)
{
    return onSystem(system, [&](System& s) { return s.renderOffline(out, frames); });
}

void closeKeptOutput()
{
    // Takes no system handle, because a parked output outlives the system that opened it and
    // belongs to the process.
    outputPark().closeParked();
}

const char* mixKernelName()
{
    return mixKernels().name;
}

FMOD_RESULT startRecording(FMOD_SYSTEM* system, const char* path, RecordFormat format, std::string& error)
{
    return onSystem(system, [&](System& s) {
        // This failure and an invalid handle both leave `error` untouched, so the result code has
        // to be read first and the text may be empty.
        if (!path)
            return FMOD_ERR_INVALID_PARAM;
        return s.startRecording(path, format, error);
    });
}

FMOD_RESULT stopRecording(FMOD_SYSTEM* system, TakeReport& report)
{
    return onSystem(system, [&](System& s) { return s.stopRecording(report); });
}

FMOD_RESULT recordingDroppedBlocks(FMOD_SYSTEM* system, std::uint64_t& blocks)
{
    // `blocks` is written only when the system is found; a caller has to give it a value
    // beforehand or check the result.
    return onSystem(system, [&](System& s) {
        blocks = s.recordingDroppedBlocks();
        return FMOD_OK;
    });
}

FMOD_RESULT takeEndedTakes(FMOD_SYSTEM* system, std::vector<TakeReport>& ended)
{
    return onSystem(system, [&](System& s) {
        // Replaces whatever the caller's vector held and does not append to it.
        ended = s.takeEndedTakes();
        return FMOD_OK;
    });
}

std::size_t waitingCommands(FMOD_SYSTEM* system)
{
    std::size_t count = 0;
    // The result is ignored on purpose: for an invalid handle the count stays 0, the same answer
    // as for a system with nothing waiting.
    onSystem(system, [&](System& s) {
        count = s.waitingCommands();
        return FMOD_OK;
    });
    return count;
}

} // namespace fmodex
