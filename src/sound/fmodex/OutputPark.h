#pragma once

#include "RenderSwitch.h"
#include "io/OutputKeeper.h"

#include <memory>
#include <mutex>

namespace fmodex {

// An open output that no system uses, kept open and silent for the next
// system that asks for the same one. A preset switch closes the sound
// system and creates a new one with the same settings: reopening the device
// in between (a JACK client's close, open, port registration, activation and
// connections) would cost tens of milliseconds and drop its connections.
struct ParkedOutput
{
    int outputType = 0;
    int sampleRate = 0;
    int blockFrames = 0;
    int bufferFrames = 0;
    // Declared first, so it goes after the keeper has stopped rendering.
    std::unique_ptr<RenderSwitch> renderSwitch;
    std::unique_ptr<OutputKeeper> keeper;
};

// The one place of the process where an output waits between two systems.
// It holds one at most; it closes it for good when a system asks for another
// output or other buffers, when closeParked() is called, and at the end of
// the process.
class OutputPark
{
public:
    OutputPark() = default;
    ~OutputPark() { closeParked(); }

    OutputPark(const OutputPark&) = delete;
    OutputPark& operator=(const OutputPark&) = delete;

    // Keeps the output; one parked before is closed first.
    void park(ParkedOutput output);
    // The parked output when it matches what is asked for and its device is
    // there; otherwise the parked one is closed (before the caller opens its
    // own, so a JACK client's name is free again) and the result is empty.
    ParkedOutput take(int outputType, int sampleRate, int blockFrames, int bufferFrames);
    void closeParked() noexcept;
    bool holdsOutput() const;

private:
    mutable std::mutex mutex_;
    ParkedOutput parked_;
};

OutputPark& outputPark();

} // namespace fmodex
