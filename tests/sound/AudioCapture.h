#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

// Audio that left the sound system, one vector per side.
struct StereoAudio
{
    std::vector<float> left;
    std::vector<float> right;
    size_t frames() const { return left.size(); }
};

// What a test hears of the real output path. frames() grows while the output
// runs; take() copies everything heard so far.
class AudioCapture
{
public:
    virtual ~AudioCapture() = default;
    virtual size_t frames() const = 0;
    virtual StereoAudio take() const = 0;
    // Grows with every cycle of the output that went wrong while listening
    // (a late cycle of the server, a cycle the capture missed): what was
    // heard around it may be shorter than the time that passed. A test that
    // measures time or a frequency measures again when this grew meanwhile.
    virtual size_t glitches() const { return 0; }
};

// Reads the file that SDL's disk driver writes: the raw frames SDL was given,
// interleaved stereo. The file carries no header, so take() checks that the
// bytes read as 32-bit floats and falls back to signed 16-bit otherwise.
std::unique_ptr<AudioCapture> makeDiskCapture(const std::string& path);

// A JACK client of the test fed from the two given output ports
// ("client:port"), left and right. Null when the client cannot be opened or
// the ports cannot be connected.
std::unique_ptr<AudioCapture> makeJackCapture(const std::string& leftPort, const std::string& rightPort);
