// tambrix-send: a pad controller on the command line.

#include "ControlProtocol.h"
#include "SendRequest.h"
#include "UdpSender.h"

#include <chrono>
#include <cstdio>
#include <exception>
#include <optional>
#include <string>
#include <thread>

using namespace controller;

namespace {

// Today's press when no velocity is given, so a server that predates the
// press with velocity plays it all the same.
std::string pressDatagram(std::uint16_t button, std::optional<int> velocity)
{
    return velocity ? encodePressWithVelocity(button, *velocity) : encodeControlDatagram(ControlCommand::Press, button);
}

void tap(UdpSender& sender, std::uint16_t button, std::optional<int> velocity, std::chrono::milliseconds hold)
{
    sender.send(pressDatagram(button, velocity));
    std::this_thread::sleep_for(hold);
    sender.send(encodeControlDatagram(ControlCommand::Release, button));
}

// Presses every pad of a step at the step's start and releases them half a
// step later; the steps are timed against one start time, so the tempo does
// not drift with the time it takes to send.
void play(UdpSender& sender, const SendRequest& request)
{
    using Clock = std::chrono::steady_clock;
    const std::chrono::duration<double> step(60.0 / request.bpm / request.stepsPerBeat);
    const auto start = Clock::now();
    long index = 0;
    for (unsigned loop = 0; loop < request.loops; ++loop) {
        for (const Step& pads : request.pattern) {
            const auto stepStart = start + std::chrono::duration_cast<Clock::duration>(step * index);
            std::this_thread::sleep_until(stepStart);
            for (const Hit& hit : pads)
                sender.send(pressDatagram(hit.pad, hit.velocity));
            std::this_thread::sleep_until(stepStart + std::chrono::duration_cast<Clock::duration>(step / 2));
            for (const Hit& hit : pads)
                sender.send(encodeControlDatagram(ControlCommand::Release, hit.pad));
            ++index;
        }
    }
    // Let the last step last its whole length, so loops of the tool chain up in time.
    std::this_thread::sleep_until(start + std::chrono::duration_cast<Clock::duration>(step * index));
}

} // namespace

int main(int argc, char* argv[])
{
    SendRequest request;
    try {
        request = parseSendRequest(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const UsageError& e) {
        std::fprintf(stderr, "tambrix-send: %s\nTry 'tambrix-send --help' for more information.\n", e.what());
        return 2;
    }
    if (request.action == SendRequest::Action::Help) {
        std::fputs(sendUsageText, stdout);
        return 0;
    }

    try {
        UdpSender sender(request.host, request.port);
        using Action = SendRequest::Action;
        switch (request.action) {
        case Action::Press:
            sender.send(pressDatagram(request.button, request.velocity));
            break;
        case Action::Release:
            sender.send(encodeControlDatagram(ControlCommand::Release, request.button));
            break;
        case Action::Tap:
            tap(sender, request.button, request.velocity, std::chrono::milliseconds(request.holdMs));
            break;
        case Action::Hello:
            sender.send(encodeControlDatagram(ControlCommand::Hello, 0));
            break;
        case Action::Bye:
            sender.send(encodeControlDatagram(ControlCommand::Bye, 0));
            break;
        case Action::Preset:
            sender.send(encodePresetChange(request.latin1Name));
            break;
        case Action::Play:
            play(sender, request);
            break;
        case Action::Record:
            sender.send(encodeRecord(request.recordOn));
            break;
        case Action::Help:
            break;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "tambrix-send: %s\n", e.what());
        return 1;
    }
    return 0;
}
