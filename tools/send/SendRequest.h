#pragma once

// What one run of tambrix-send is asked to do, as read from its command line.

#include "StepPattern.h"

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace controller {

struct SendRequest
{
    enum class Action { Help, Press, Release, Tap, Hello, Bye, Preset, Play, Record };

    Action action = Action::Help;
    std::string host = "127.0.0.1";
    std::uint16_t port = 3455;

    std::uint16_t button = 0; // press, release, tap
    unsigned holdMs = 100;    // tap: time between press and release
    // press, tap: 1 to 127, sent as a press with velocity; none sends a
    // plain press (full velocity).
    std::optional<int> velocity;
    std::string latin1Name; // preset: one byte per character
    bool recordOn = false;  // record

    StepPattern pattern; // play
    unsigned bpm = 120;
    unsigned stepsPerBeat = 4; // 4: every step is a sixteenth note
    unsigned loops = 1;
};

// A command line that cannot be carried out; the text says why.
class UsageError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// `arguments` excludes the program name. Throws UsageError.
SendRequest parseSendRequest(const std::vector<std::string>& arguments);

extern const char* const sendUsageText;

} // namespace controller
