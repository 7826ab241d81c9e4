#pragma once

#include "Output.h"

#include <jack/jack.h>

#include <atomic>
#include <memory>
#include <vector>

namespace fmodex {

// Plays as a JACK client of its own, "tambrix", with the ports out_1 (left)
// and out_2 (right). It never starts a JACK server: with none running,
// start() fails.
class JackOutput final : public Output
{
public:
    JackOutput() = default;
    ~JackOutput() override;

    JackOutput(const JackOutput&) = delete;
    JackOutput& operator=(const JackOutput&) = delete;

    OutputStatus start(const OutputConfig& config, RenderFunction render, void* user) override;
    void stop() noexcept override;
    int sampleRate() const noexcept override { return sampleRate_; }
    bool lost() const noexcept override { return serverGone_.load(); }
    void setQuietStart(bool quiet) noexcept override { quietStart_ = quiet; }
    unsigned int latencyFrames() const noexcept override { return latency_.load(); }

private:
    struct ClientCloser
    {
        void operator()(jack_client_t* client) const { jack_client_close(client); }
    };

    static int process(jack_nframes_t frames, void* self);
    static void shutdown(void* self);
    static void latencyChanged(jack_latency_callback_mode_t mode, void* self);
    // The playback latency of the ports, plus the period in which a frame
    // is written before the server passes it on.
    void measureLatency() noexcept;
    void connectToPlayback();

    std::unique_ptr<jack_client_t, ClientCloser> client_;
    jack_port_t* ports_[2] = {nullptr, nullptr}; // owned by the client
    std::vector<float> interleaved_;             // render target without planar_, sized before activation
    int chunkFrames_ = 0;
    RenderFunction render_ = nullptr;
    PlanarRenderFunction planar_ = nullptr; // preferred where given
    void* user_ = nullptr;
    int sampleRate_ = 0;
    std::atomic<bool> serverGone_{false};
    std::atomic<unsigned int> latency_{0};
    bool quietStart_ = false;
};

} // namespace fmodex
