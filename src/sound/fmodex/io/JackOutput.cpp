#include "JackOutput.h"

#include <algorithm>

namespace fmodex {

JackOutput::~JackOutput()
{
    stop();
}

int JackOutput::process(jack_nframes_t frames, void* self)
{
    auto* output = static_cast<JackOutput*>(self);
    auto* left = static_cast<float*>(jack_port_get_buffer(output->ports_[0], frames));
    auto* right = static_cast<float*>(jack_port_get_buffer(output->ports_[1], frames));
    if (output->planar_) {
        // Mixed straight into the port buffers: no copy, no interleaving.
        output->planar_(output->user_, left, right, static_cast<int>(frames));
        return 0;
    }
    float* buffer = output->interleaved_.data();

    // The server may grow its period after we sized the buffer; render in
    // pieces rather than allocate here.
    jack_nframes_t done = 0;
    while (done < frames) {
        const int count = static_cast<int>(std::min<jack_nframes_t>(frames - done, output->chunkFrames_));
        output->render_(output->user_, buffer, count);
        for (int i = 0; i < count; ++i) {
            left[done + i] = buffer[2 * i];
            right[done + i] = buffer[2 * i + 1];
        }
        done += static_cast<jack_nframes_t>(count);
    }
    return 0;
}

void JackOutput::shutdown(void* self)
{
    static_cast<JackOutput*>(self)->serverGone_.store(true);
}

void JackOutput::latencyChanged(jack_latency_callback_mode_t mode, void* self)
{
    if (mode == JackPlaybackLatency)
        static_cast<JackOutput*>(self)->measureLatency();
}

void JackOutput::measureLatency() noexcept
{
    jack_nframes_t most = 0;
    for (jack_port_t* port : ports_) {
        jack_latency_range_t range{0, 0};
        jack_port_get_latency_range(port, JackPlaybackLatency, &range);
        most = std::max(most, range.max);
    }
    latency_.store(most + jack_get_buffer_size(client_.get()));
}

void JackOutput::connectToPlayback()
{
    const char** playback =
        jack_get_ports(client_.get(), nullptr, JACK_DEFAULT_AUDIO_TYPE, JackPortIsPhysical | JackPortIsInput);
    if (!playback)
        return;
    // Left to the first playback port, right to the second; with a single
    // playback port only the left channel is heard rather than both summed
    // into one (which could clip).
    for (int i = 0; i < 2 && playback[i]; ++i)
        jack_connect(client_.get(), jack_port_name(ports_[i]), playback[i]);
    jack_free(playback);
}

OutputStatus JackOutput::start(const OutputConfig& config, RenderFunction render, void* user)
{
    stop();
    if (!render)
        return OutputStatus::InitFailed;

    jack_status_t status;
    if (quietStart_) {
        // libjack complains on standard error about every server it cannot
        // reach; while waiting for one to come back that would be once a
        // second. Its reporter is process-wide, so it is put back at once.
        void (*const reporter)(const char*) = jack_error_callback;
        jack_set_error_function([](const char*) {});
        client_.reset(jack_client_open("tambrix", JackNoStartServer, &status));
        jack_set_error_function(reporter);
    } else {
        client_.reset(jack_client_open("tambrix", JackNoStartServer, &status));
    }
    if (!client_)
        return OutputStatus::InitFailed;

    ports_[0] = jack_port_register(client_.get(), "out_1", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
    ports_[1] = jack_port_register(client_.get(), "out_2", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
    if (!ports_[0] || !ports_[1]) {
        client_.reset();
        return OutputStatus::InitFailed;
    }

    chunkFrames_ = static_cast<int>(std::clamp<jack_nframes_t>(jack_get_buffer_size(client_.get()), 256, 8192));
    interleaved_.assign(static_cast<size_t>(chunkFrames_) * 2, 0.0f);
    render_ = render;
    planar_ = config.planarRender;
    user_ = user;
    sampleRate_ = static_cast<int>(jack_get_sample_rate(client_.get()));
    serverGone_.store(false);

    jack_set_process_callback(client_.get(), &JackOutput::process, this);
    jack_on_shutdown(client_.get(), &JackOutput::shutdown, this);
    jack_set_latency_callback(client_.get(), &JackOutput::latencyChanged, this);
    if (jack_activate(client_.get()) != 0) {
        client_.reset();
        return OutputStatus::InitFailed;
    }
    connectToPlayback();
    measureLatency();
    return OutputStatus::Ok;
}

void JackOutput::stop() noexcept
{
    if (!client_)
        return;
    // Deactivation returns after the last process call; closing then frees
    // the ports with the client.
    if (!serverGone_.load())
        jack_deactivate(client_.get());
    client_.reset();
    ports_[0] = ports_[1] = nullptr;
    latency_.store(0);
}

} // namespace fmodex
