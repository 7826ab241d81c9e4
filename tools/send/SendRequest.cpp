/*
 * Turns the command line into a SendRequest, or throws a UsageError that says what is wrong. A
 * single ArgumentReader moves forward through the words: parseSendRequest first takes the options
 * before the command, then the command, and hands the same reader to the helper that reads that
 * command's arguments. Values are checked for range as they are read, so sending starts only after
 * the whole line has been accepted. Fields the line does not mention keep the defaults of
 * SendRequest.
 */
#include "SendRequest.h"

#include "ControlProtocol.h"
#include "DecimalArgument.h"
#include "Latin1.h"
#include "StepPattern.h"
#include "Velocity.h"

namespace controller {

const char* const sendUsageText =
    "Usage: tambrix-send [--host HOST] [--port PORT] COMMAND [ARGUMENTS]\n"
    "\n"
    "Sends control datagrams to a Tambrix server, as the pad app does.\n"
    "\n"
    "Options (before the command):\n"
    "  -H, --host HOST   server address or name (default 127.0.0.1)\n"
    "  -p, --port PORT   server UDP port, 1 to 65535 (default 3455)\n"
    "  -h, --help        print this text\n"
    "\n"
    "Commands:\n"
    "  press N [--velocity V]\n"
    "                    press pad N (0 to 65535), at velocity V from 1 (softest) to\n"
    "                    127 (full, the default)\n"
    "  release N         release pad N\n"
    "  tap N [MS] [--velocity V]\n"
    "                    press pad N, hold it MS milliseconds (default 100), release it\n"
    "  hello             say hello (the server logs it)\n"
    "  bye               say bye\n"
    "  preset NAME       switch the server to the preset folder NAME (Latin-1 characters only)\n"
    "  record on|off     start or stop recording what the server plays into a file\n"
    "  play [--bpm B] [--steps-per-beat S] [--loops L] PATTERN\n"
    "                    play a step pattern: steps separated by blanks, '.' a rest,\n"
    "                    pads of one step joined with '+', e.g. \"1 . 2 . 1+3 1 2 .\";\n"
    "                    a pad's velocity after ':' accents it, e.g. \"1 2:40 1+3:100 2:40\".\n"
    "                    B beats per minute (default 120), S steps per beat (default 4),\n"
    "                    L times through the pattern (default 1). Each pad is held for\n"
    "                    half a step.\n"
    "\n"
    "Exit status: 0 sent, 1 the datagrams could not be sent, 2 bad arguments.\n";

namespace {

// Walks the arguments; understands "--name value", "--name=value" and "-n value".
class ArgumentReader
{
public:
    // Keeps a reference, so the vector must outlive the reader.
    explicit ArgumentReader(const std::vector<std::string>& arguments)
        : arguments_(arguments)
    { }

    // Neither peek() nor take() checks the range; callers ask atEnd() first.
    bool atEnd() const { return next_ >= arguments_.size(); }
    const std::string& peek() const { return arguments_[next_]; }
    std::string take() { return arguments_[next_++]; }

    // When the next argument is the option `longName` (or `shortName`), takes
    // it with its value and returns true.
    bool takeOption(const std::string& longName, const std::string& shortName, std::string& value)
    {
        if (atEnd())
            return false;
        const std::string& word = peek();
        // The '=' is part of the comparison, so "--portable" does not pass for "--port".
        // "--port=80" yields "80", and "--port=" yields an empty value that the caller has to
        // judge.
        if (word.rfind(longName + "=", 0) == 0) {
            value = word.substr(longName.size() + 1);
            ++next_;
            return true;
        }
        // An option without a short form passes an empty shortName. Without the test for that, an
        // empty argument would match it.
        if (word != longName && (shortName.empty() || word != shortName))
            return false;
        // `word` refers to the element in the vector, not to the position, so it still names the
        // option in the message after this step.
        ++next_;
        if (atEnd())
            throw UsageError("option " + word + " needs a value");
        // Whatever follows is taken as the value, even a word that starts with '-': "--host
        // --port" makes "--port" the host.
        value = take();
        return true;
    }

    void expectEnd(const std::string& command) const
    {
        if (!atEnd())
            throw UsageError("unexpected argument '" + arguments_[next_] + "' after " + command);
    }

private:
    const std::vector<std::string>& arguments_;
    std::size_t next_ = 0;
};

// The result fits an unsigned because the largest `high` passed in this file is 100000. `what`
// opens the error message, so it is worded as the subject of a sentence.
unsigned numberIn(const std::string& text, const std::string& what, unsigned long low, unsigned long high)
{
    const auto value = parseDecimal(text, low, high);
    if (!value)
        throw UsageError(what + " must be a whole number from " + std::to_string(low) + " to " + std::to_string(high) +
                         ", not '" + text + "'");
    return static_cast<unsigned>(*value);
}

std::uint16_t buttonArgument(ArgumentReader& reader, const std::string& command)
{
    if (reader.atEnd())
        throw UsageError(command + " needs a pad number");
    return static_cast<std::uint16_t>(numberIn(reader.take(), "the pad number", 0, 65535));
}

// The pad and, for tap, the hold time; --velocity may come anywhere after
// the command.
void readPress(ArgumentReader& reader, SendRequest& request, const std::string& command)
{
    // Plain words are collected first and interpreted after the loop, so "tap 3 --velocity 40 250"
    // and "tap 3 250 --velocity 40" mean the same.
    std::vector<std::string> positional;
    std::string value;
    while (!reader.atEnd()) {
        if (reader.takeOption("--velocity", "", value)) {
            // When --velocity is repeated the last one wins, but each is checked. Without the
            // option the field stays empty, which later selects the plain press.
            request.velocity = parseVelocity(value);
            if (!request.velocity)
                throw UsageError("--velocity must be a whole number from " + std::to_string(kSoftestVelocity) + " to " +
                                 std::to_string(kFullVelocity) + ", not '" + value + "'");
        } else {
            // Unknown options land here too. They are refused below, either as a surplus argument
            // or because they are not a number.
            positional.push_back(reader.take());
        }
    }
    // `most` is both the limit and the index of the first surplus word: "tap 3 250 9" has three
    // words against a limit of 2, and positional[2] is the "9" that gets reported.
    const std::size_t most = request.action == SendRequest::Action::Tap ? 2 : 1;
    if (positional.size() > most)
        throw UsageError("unexpected argument '" + positional[most] + "' after " + command);
    if (positional.empty())
        throw UsageError(command + " needs a pad number");
    request.button = static_cast<std::uint16_t>(numberIn(positional[0], "the pad number", 0, 65535));
    // Reached with a second word only for tap, since the limit above is 1 for press.
    if (positional.size() > 1)
        request.holdMs = numberIn(positional[1], "the hold time in milliseconds", 0, 60000);
}

// Options and pattern words may be mixed. Words are joined with a blank after each, so 1 . 2 as
// three arguments and "1 . 2" as one give the same steps.
void readPlay(ArgumentReader& reader, SendRequest& request)
{
    std::string value;
    std::string patternText;
    while (!reader.atEnd()) {
        if (reader.takeOption("--bpm", "", value))
            request.bpm = numberIn(value, "--bpm", 1, 1000);
        else if (reader.takeOption("--steps-per-beat", "", value))
            request.stepsPerBeat = numberIn(value, "--steps-per-beat", 1, 16);
        else if (reader.takeOption("--loops", "", value))
            request.loops = numberIn(value, "--loops", 1, 100000);
        else if (reader.peek().rfind("--", 0) == 0)
            throw UsageError("unknown option '" + reader.peek() + "' for play");
        else
            patternText += reader.take() + " "; // the pattern may also come unquoted
    }
    // main() catches only UsageError around the parsing, so the pattern's std::invalid_argument
    // has to be converted to end in a usage message and exit status 2. Without any words the text
    // is empty and parseStepPattern refuses it.
    try {
        request.pattern = parseStepPattern(patternText);
    } catch (const std::invalid_argument& e) {
        throw UsageError(std::string("play: ") + e.what());
    }
}

} // namespace

SendRequest parseSendRequest(const std::vector<std::string>& arguments)
{
    SendRequest request;
    ArgumentReader reader(arguments);
    std::string value;
    while (!reader.atEnd()) {
        // Help wins over everything after it, so "--help nonsense" still prints the text. It is
        // recognised only before the command; an earlier bad option throws first.
        if (reader.peek() == "-h" || reader.peek() == "--help") {
            request.action = SendRequest::Action::Help;
            return request;
        }
        if (reader.takeOption("--host", "-H", value)) {
            if (value.empty())
                throw UsageError("the host must not be empty");
            request.host = value;
        } else if (reader.takeOption("--port", "-p", value)) {
            // The range check comes before the narrowing cast, so 65536 is an error and does not
            // become port 0.
            request.port = static_cast<std::uint16_t>(numberIn(value, "the port", 1, 65535));
        } else if (reader.peek().size() > 1 && reader.peek()[0] == '-') {
            // A lone "-" is not treated as an option; it ends the loop and is then refused as an
            // unknown command.
            throw UsageError("unknown option '" + reader.peek() + "'");
        } else {
            break;
        }
    }
    if (reader.atEnd())
        throw UsageError("no command given");

    const std::string command = reader.take();
    using Action = SendRequest::Action;
    if (command == "press" || command == "tap") {
        request.action = command == "press" ? Action::Press : Action::Tap;
        // Relies on request.action being set already, because readPress takes its argument limit
        // from it.
        readPress(reader, request, command);
    } else if (command == "release") {
        request.action = Action::Release;
        request.button = buttonArgument(reader, command);
    } else if (command == "hello") {
        request.action = Action::Hello;
    } else if (command == "bye") {
        request.action = Action::Bye;
    } else if (command == "preset") {
        request.action = Action::Preset;
        if (reader.atEnd())
            throw UsageError("preset needs a name");
        try {
            request.latin1Name = utf8ToLatin1(reader.take());
        } catch (const std::invalid_argument& e) {
            throw UsageError(std::string("preset name: ") + e.what());
        }
        // Measured after the conversion, when one character is one byte, so size() serves as both
        // the character count in the message and the byte count for the limit.
        if (request.latin1Name.size() > kMaxPresetNameBytes)
            throw UsageError("the preset name has " + std::to_string(request.latin1Name.size()) +
                             " characters; at most " + std::to_string(kMaxPresetNameBytes) + " fit in a datagram");
    } else if (command == "record") {
        request.action = Action::Record;
        // A missing word becomes an empty text and so gets the same message as a wrong one.
        const std::string state = reader.atEnd() ? std::string() : reader.take();
        if (state != "on" && state != "off")
            throw UsageError("record needs 'on' or 'off'");
        request.recordOn = state == "on";
    } else if (command == "play") {
        request.action = Action::Play;
        readPlay(reader, request);
    } else {
        throw UsageError("unknown command '" + command + "'");
    }
    // press, tap and play read to the end themselves; this catches leftovers of the other
    // commands, as in "hello 5" or an unquoted preset name with a blank in it.
    reader.expectEnd(command);
    return request;
}

} // namespace controller
