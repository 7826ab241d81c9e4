/*
 * Waits for the server's output to fall silent, then taps pad 1 and measures how loud the answer
 * is. The silence is what lets the later peak be put down to the press. The tap goes out even if
 * quiet stayed false, so read sounded together with quiet.
 */
#include "LastPressCheck.h"

#include "ControlProtocol.h"
#include "JackAudioCapture.h"
#include "UdpSender.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

namespace {

float peakOf(const std::vector<float>& frames)
{
    float peak = 0;
    for (float s : frames)
        peak = std::max(peak, std::fabs(s));
    return peak;
}

} // namespace

LastPressCheck checkLastPress(std::uint16_t serverPort)
{
    using namespace std::chrono_literals;
    using Clock = std::chrono::steady_clock;
    LastPressCheck result;
    JackAudioCapture capture(1 << 18, "soak-capture");
    if (!capture.active() || !capture.connectFrom("tambrix:out_1", "tambrix:out_2"))
        return result;
    result.captured = true;

    const auto rate = static_cast<size_t>(capture.sampleRate());
    const auto start = Clock::now();
    while (!result.quiet && Clock::now() - start < 20s) {
        // Drops what has gathered so far, so the peak covers new frames only: at 48 kHz the wait
        // is for 4800 of them.
        capture.take();
        if (!capture.waitForFrames(rate / 10, 2s))
            break;
        result.quietPeak = peakOf(capture.take());
        result.quiet = result.quietPeak < 1e-4f;
    }
    result.quietAfter = std::chrono::duration<double>(Clock::now() - start).count();

    controller::UdpSender tapper("127.0.0.1", serverPort);
    capture.take();
    tapper.send(encodeControlDatagram(ControlCommand::Press, 1));
    capture.waitForFrames(rate / 2, 5s);
    tapper.send(encodeControlDatagram(ControlCommand::Release, 1));
    result.tapPeak = peakOf(capture.take());
    result.sounded = result.tapPeak > 1e-2f;
    return result;
}
