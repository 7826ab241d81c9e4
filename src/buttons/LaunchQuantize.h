#pragma once

#include <QSettings>
#include <QString>
#include <QVariant>

#include <cstdint>

// Launching on the beat: a press of a pad with `quantize` starts its sound at
// the next boundary of the server's timeline, and with `quantizestop` a
// release or stop that ends its loop ends it at the next boundary too.
//
// The timeline counts beats from frame 0 of the sound system's DSP clock (the
// clock of the run's sound system, which starts again at a preset switch), at
// `[Link] tempo` beats a minute with `[Link] quantum` beats to a bar. A grid
// fixed to the clock, rather than to a first press, keeps every pad of the
// run on the same bars whichever was pressed first.

struct BeatTimeline
{
    double tempo = 120.0;
    double quantum = 4.0;
    // Beat `originBeat` falls on frame `originFrame`, and `tempo` holds from
    // there on: a tempo changed while the server runs goes on from the beat
    // the timeline had reached, so the bars do not jump.
    std::uint64_t originFrame = 0;
    double originBeat = 0.0;
};

// What `quantize` and `quantizestop` ask of a pad.
struct PadQuantize
{
    // The grid in beats, 0 for off; `bar` for a grid of the quantum.
    double beats = 0.0;
    bool bar = false;
    bool stop = false;
    bool on() const { return bar || beats > 0.0; }
    double gridBeats(const BeatTimeline& timeline) const { return bar ? timeline.quantum : beats; }
};

// The limits of [Link] tempo (beats a minute) and quantum (beats to a bar).
constexpr double kMinTempo = 20.0;
constexpr double kMaxTempo = 999.0;
constexpr double kMaxQuantum = 64.0;
constexpr double kMaxQuantizeBeats = 1024.0;
// A press this soon after a boundary starts at once: the player meant that
// boundary and is only a little late for it.
constexpr double kQuantizeGraceMs = 20.0;

// "off", "beat", "bar" or a number of beats above 0 (up to
// kMaxQuantizeBeats); false for anything else, which then means off.
bool quantizeFromSetting(const QVariant& value, PadQuantize& quantize);
bool tempoFromSetting(const QVariant& value, double& tempo);
bool quantumFromSetting(const QVariant& value, double& quantum);

// [Link] of the server settings; a value out of its range means its default.
BeatTimeline readBeatTimeline(QSettings& mainSettings);

// The server's own timeline now: [Link] of the server settings (defaults
// without them), at the tempo set while the server runs if one was.
BeatTimeline currentBeatTimeline();
// Sets the tempo of the server's own timeline from the current frame of the
// DSP clock on, for as long as the server runs (across preset switches);
// tambrix.ini is not written, and [Link] tempo counts again at the next
// start. The caller keeps it within kMinTempo..kMaxTempo.
void setOwnTempo(double tempo);
// A run's sound system starts its DSP clock again: so does the timeline,
// from beat 0 on frame 0, at the tempo it had.
void restartOwnTimeline();

// The pad's quantize and quantizestop, else those of [Global]. Called with no
// group open.
PadQuantize readPadQuantize(QSettings& preset, const QString& padGroup);

// The frame of the DSP clock on which a sound pressed at `clock` starts: the
// next boundary of a grid of `beats`, or 0 (at once) when the clock is within
// the grace after one, or on one.
std::uint64_t nextBoundary(std::uint64_t clock, int rate, const BeatTimeline& timeline, double beats);
// The first boundary strictly after `clock`, for an end.
std::uint64_t boundaryAfter(std::uint64_t clock, int rate, const BeatTimeline& timeline, double beats);

// The frame a press of a pad with `quantize` starts on (clock 0: at once)
// from the Link session's timeline while the server is in one, else from the
// server's own; in a Link session also the beat of that start with its grid
// (grid 0 otherwise), which the audio thread waits for: a tempo change
// before it comes moves the start with the beat. quantizedEnd gives the
// frame a loop that starts on `startClock` (0: has started) ends on.
struct QuantizedStart
{
    std::uint64_t clock = 0;
    double beat = 0.0;
    double grid = 0.0;
};
QuantizedStart quantizedStartOnBeat(const PadQuantize& quantize);
std::uint64_t quantizedEnd(const PadQuantize& quantize, std::uint64_t startClock);
