#include "TakeWriter.h"

#include <chrono>

namespace fmodex {

namespace {

// How long the end of a take waits for the audio thread to hand out a block
// of the next take: several periods of any device, yet short enough for a
// device that stalled (its stand-in takes over within a second anyway).
constexpr auto kLastBlockWait = std::chrono::milliseconds(300);
// How often the writer looks into the ring: a tenth of what it holds.
constexpr auto kPollInterval = std::chrono::milliseconds(5);

} // namespace

TakeWriter::TakeWriter(RecordTap& tap, std::uint32_t take)
    : tap_(tap)
    , take_(take)
    , droppedBefore_(tap.droppedChunks())
{ }

std::unique_ptr<TakeWriter> TakeWriter::start(RecordTap& tap, std::uint32_t take, const std::string& path,
                                              RecordFormat format, int sampleRate, std::string& error)
{
    std::unique_ptr<TakeWriter> writer(new TakeWriter(tap, take));
    writer->report_.path = path;
    writer->report_.sampleRate = sampleRate;
    if (!writer->file_.open(path, format == RecordFormat::Flac ? TakeFormat::Flac : TakeFormat::Wav, sampleRate)) {
        error = writer->file_.error();
        return nullptr;
    }
    writer->thread_ = std::thread([w = writer.get()] { w->run(); });
    tap.setTake(take);
    return writer;
}

TakeWriter::~TakeWriter()
{
    finish();
}

void TakeWriter::drain() noexcept
{
    RecordTap::Chunk chunk;
    while (tap_.pop(chunk)) {
        if (chunk.take != take_ || !file_.isOpen())
            continue;
        if (!file_.write(chunk.samples, chunk.frames))
            failed_.store(true, std::memory_order_release);
    }
}

void TakeWriter::run() noexcept
{
    while (!stop_.load(std::memory_order_acquire)) {
        drain();
        std::this_thread::sleep_for(kPollInterval);
    }
    // Everything of the take was in the ring before the stop was given.
    drain();
    file_.close();
}

TakeReport TakeWriter::finish(bool audioThread)
{
    if (finished_ || !thread_.joinable())
        return report_;
    finished_ = true;
    tap_.setTake(0);
    const auto deadline = std::chrono::steady_clock::now() + kLastBlockWait;
    while (audioThread && tap_.takeSeen() == take_ && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Offline, this thread is the one that renders: it hands out the last
    // chunk itself.
    if (!audioThread)
        tap_.write(nullptr, nullptr, 0);
    stop_.store(true, std::memory_order_release);
    thread_.join();
    report_.frames = file_.frames();
    report_.droppedBlocks = droppedBlocks();
    if (failed())
        report_.error = file_.error();
    return report_;
}

} // namespace fmodex
