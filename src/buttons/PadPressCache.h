#pragma once

#include "LaunchQuantize.h"
#include "PadDrumKeys.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <unordered_map>

// What a press or a release of a pad in sound mode reads of the preset, but
// for its velocity layers, which the loader keeps.
struct PadPressKeys
{
    // The pad's group: "button" + suffix, as [Global] landscape names it.
    QString suffix;
    QString groupName;
    QString action, data, channelmode, loop;
    float volume = 1.0f;
    float panning = 0.0f;
    bool backwards = false;
    int stoppolicy = 0;
    PadDrumKeys drum;
    // quantize, and quantizestop for the end of a loop.
    PadQuantize quantize;
};

// The keys of every pad pressed or released since the preset settings last
// changed, and [Global] usemidi, all of a pad's read at its first press or
// release and kept: a press then reads nothing of QSettings before its sound
// starts, and on a core the press has
// just woken each read is heard (the first is the dearest, as it finds
// nothing of QSettings in the caches).
//
// Nothing kept is ever older than the settings: they are checked at every
// press by their version (PresetSettings), which every write, sync and
// reload changes, and by the grid's width, which names the pads.
//
// At most kMostPadsKept pads are kept; the keys of any other are read at each
// of its presses, as they always were. A controller that names a new pad at
// every press then costs no more memory than that.
class PadPressCache
{
public:
    // Far more pads than a player reaches between two saves of a preset.
    static constexpr std::size_t kMostPadsKept = 4096;

    // [Global] usemidi.
    bool midiMode();
    // button's keys on a grid `columns` wide. Valid until the next call.
    const PadPressKeys& pad(int button, int columns);
    std::size_t padsKept() const { return pads_.size(); }

private:
    void keepCurrent(int columns);

    std::uint64_t version_ = 0; // no settings have it
    int columns_ = 0;
    int midiMode_ = -1; // not read yet
    std::unordered_map<int, PadPressKeys> pads_;
    // The pad read last when no more are kept.
    PadPressKeys unkept_;
};
