#pragma once

#include "OutputStatus.h"
#include "OutputType.h"

#include <memory>

namespace fmodex {

// Fills `frames` frames of interleaved stereo float into `out`. Called on the
// output's own audio thread: it must not block, lock, allocate or do I/O.
using RenderFunction = void (*)(void* user, float* out, int frames) noexcept;

// The same into two separate channel buffers, for outputs whose device wants
// them apart (JACK ports): the mixer then writes straight into them.
using PlanarRenderFunction = void (*)(void* user, float* left, float* right, int frames) noexcept;

struct OutputConfig
{
    int sampleRate = 48000;  // asked for; the device may run at another rate
    int blockFrames = 1024;  // mixing block (the DSP buffer length)
    int bufferFrames = 4096; // device buffer asked for (length x number of buffers)
    // Optional, for the same `user` as the interleaved render function;
    // outputs that keep channels apart use it when it is given.
    PlanarRenderFunction planarRender = nullptr;
};

// One audio device or sink. start() opens it and begins pulling audio through
// render() from its own thread; stop() returns only when no render call is in
// progress and none will follow.
class Output
{
public:
    virtual ~Output() = default;

    // Ok, or InitFailed when the device cannot be opened.
    virtual OutputStatus start(const OutputConfig& config, RenderFunction render, void* user) = 0;
    virtual void stop() noexcept = 0;

    // The rate the device really runs at; valid after a successful start().
    virtual int sampleRate() const noexcept = 0;

    // True once the device went away under a running output (its server
    // ended, say): render() is then no longer called, and the output can
    // only be stopped. Any thread.
    virtual bool lost() const noexcept { return false; }

    // Frames from handing a frame to the device until it is heard, as far as
    // the device tells; 0 for a sink nobody hears. Any thread.
    virtual unsigned int latencyFrames() const noexcept { return 0; }

    // Opening again after a loss is tried quietly: no complaint of the
    // device's own library for every failed try.
    virtual void setQuietStart(bool) noexcept { }
};

// Whether this build can offer the output type at all.
bool outputTypeAvailable(OutputType outputType);

// A not yet started output of that type; Autodetect follows SDL's own
// order of drivers. Null when outputTypeAvailable() is false.
std::unique_ptr<Output> makeOutput(OutputType outputType);

} // namespace fmodex
