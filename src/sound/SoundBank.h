#pragma once

#include "PreloadFile.h"
#include "fmod.h"

#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <thread>
#include <vector>

// Per-button state of the sound engine. Reads go through operator[], so every
// operation leaves an entry (null handle, ratio 0.0) for the button it touched.
extern std::map<int, FMOD_SOUND*> buttonSounds;
extern std::map<int, float> buttonPitch;
extern std::map<int, FMOD_CHANNEL*> buttonChannels;
// A pad's further velocity layers beside buttonSounds, which holds layer 1:
// element 0 is layer 2, element 1 layer 3, ...; null where a layer did not
// load. Pads with one layer have no entry.
extern std::map<int, std::vector<FMOD_SOUND*>> buttonLayerSounds;

void soundLoad(int button, const QString& path, FMOD_MODE mode, const QString& note);
// Loads layer 2 or above of a button as soundLoad loads layer 1 (shared by
// file identity, reported the same way); the layers share the button's pitch.
void soundLoadLayer(int button, int layer, const QString& path, FMOD_MODE mode);
// Forgets the button's layers above `layers` (a reload that took some away).
void soundKeepLayers(int button, int layers);
// soundLoad (layer 1) or soundLoadLayer for a reload: a sample that fails to
// load leaves the layer's earlier sound in place, and a sound replaced is
// given back by soundReleaseReplaced.
void soundReload(int button, int layer, const QString& path, FMOD_MODE mode, const QString& note);
// Lets go of the sounds that reloads replaced and no button names any more:
// voices that play them ring on, and their memory is given back once the
// last has ended.
void soundReleaseReplaced();
// The sound of a layer (1 is buttonSounds), null when it has none.
FMOD_SOUND* soundOfLayer(int button, int layer);
// Which of the button's layers 1..layers (at most 32) have a sound: bit 0 for
// layer 1, bit 1 for layer 2, ...; two lookups however many layers.
std::uint32_t soundLayersLoaded(int button, int layers);

// While an object of this lives, the soundLoad calls for the files it was
// given (same path, same mode as soundLoad takes it) take copies decoded
// beforehand on several threads at once, so a kit of many samples loads in a
// fraction of the time; their results and log lines are what loading one
// after another gives.
class SampleDecoding;
class SoundPreload
{
public:
    explicit SoundPreload(const std::vector<PreloadFile>& files);
    // With the copies a SampleDecoding made, once it has finished: each is
    // known by the file as it was when its decoding began.
    explicit SoundPreload(SampleDecoding& decoded);
    ~SoundPreload();
    SoundPreload(const SoundPreload&) = delete;
    SoundPreload& operator=(const SoundPreload&) = delete;
};
// Decodes the files that are not loaded yet on a worker thread, for a
// SoundPreload made from it later: a reload decodes the samples saved while
// the server runs without holding up the presses. `finished` is called on the
// worker once the decoding is over; it is not called when there was nothing
// to decode (needed() is false). Destroying it stops the decoding soon.
class SampleDecoding
{
public:
    SampleDecoding(const std::vector<PreloadFile>& files, std::function<void()> finished);
    ~SampleDecoding();
    SampleDecoding(const SampleDecoding&) = delete;
    SampleDecoding& operator=(const SampleDecoding&) = delete;

    bool needed() const noexcept;
    // Asks the worker to stop soon; what it made is wanted by nobody.
    void cancel() noexcept { cancel_ = true; }
    // The worker is done (or never ran): destroying this waits for nothing.
    bool finished() const noexcept { return !needed() || done_; }

private:
    friend class SoundPreload;
    struct State;
    std::unique_ptr<State> state_;
    std::atomic<bool> cancel_{false};
    std::atomic<bool> done_{false};
    std::thread worker_;
};
// Decodes the files on threads of their own and returns at once, for a
// preset switch: the next SoundPreload (of the next run's sound system) takes
// them. soundDropDecodedAhead drops what no preload took.
void soundDecodeAhead(const std::vector<PreloadFile>& files);
void soundDropDecodedAhead();

// Plays the button's sound with its pitch, volume and pan all in place
// before the channel is heard.
void soundPlay(int button, bool backwards, FMOD_CHANNELINDEX channelIndex, float volume, float pan);
// The same with one of the button's velocity layers (1 plays buttonSounds),
// starting on frame `startClock` of the DSP clock (0: at once), or with a
// `startGrid` above 0 on beat `startBeat` of the Link session as the audio
// thread reads it (startClock being where that beat was due at the press).
void soundPlay(int button, int layer, bool backwards, FMOD_CHANNELINDEX channelIndex, float volume, float pan,
               std::uint64_t startClock = 0, double startBeat = 0.0, double startGrid = 0.0);
void soundStop(int button);
// Ends the button's channel on frame `endClock` of the DSP clock, with the
// usual short fade (at once when that frame has passed).
void soundStopAt(int button, std::uint64_t endClock);
// The frame the button's channel waits for before it starts; 0 when it does
// not wait (or has none).
std::uint64_t soundStartClock(int button);
// The frames mixed since the sound system started, and their rate; 0 when
// there is no sound system.
std::uint64_t soundDspClock();
int soundOutputRate();
// How many frames a mixed frame waits in the output's buffers before it is
// heard (outputLatencyFrames).
std::uint64_t soundOutputLatency();
// Stops the last channel of every button from first to last that has been
// played. Buttons never played are passed over, and however many stops fail
// (a one-shot that has ended, say) the failure is reported once, with the
// first result: a "stop all" on a huge grid must neither walk every pad nor
// write a line for each.
void soundStopButtons(int first, int last);
void soundSetVolume(int button, float volume);
void soundSetPan(int button, float pan);
