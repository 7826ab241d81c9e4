/*
 * Passes an open output from a closing system to the next through a single mutex-guarded slot.
 * Parking, taking and closing move the slot's content out under the lock and stop a keeper only
 * after unlocking, so a slow device close holds up no other caller.
 */
#include "OutputPark.h"

namespace fmodex {

namespace {

void closeForGood(ParkedOutput& output) noexcept
{
    if (output.keeper)
        output.keeper->stop();
    // The keeper's output renders through the switch by raw pointer, so the switch must outlive
    // it.
    output.keeper.reset();
    output.renderSwitch.reset();
}

} // namespace

void OutputPark::park(ParkedOutput output)
{
    ParkedOutput before;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        before = std::move(parked_);
        parked_ = std::move(output);
    }
    closeForGood(before);
}

ParkedOutput OutputPark::take(int outputType, int sampleRate, int blockFrames, int bufferFrames)
{
    ParkedOutput taken;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        taken = std::move(parked_);
    }
    // A moved-from slot still has its old numbers; only the null keeper marks it empty.
    if (!taken.keeper)
        return {};
    // A device lost meanwhile is opened afresh, as the first time: the new
    // system then learns whether it is there.
    const bool matches = taken.outputType == outputType && taken.sampleRate == sampleRate &&
                         taken.blockFrames == blockFrames && taken.bufferFrames == bufferFrames &&
                         taken.keeper->renders() && !taken.keeper->deviceLost();
    if (matches)
        return taken;
    // Parked with 2048 buffer frames but asked for 1536, say.
    closeForGood(taken);
    return {};
}

void OutputPark::closeParked() noexcept
{
    ParkedOutput before;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        before = std::move(parked_);
    }
    closeForGood(before);
}

bool OutputPark::holdsOutput() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return parked_.keeper != nullptr;
}

OutputPark& outputPark()
{
    static OutputPark park;
    return park;
}

} // namespace fmodex
