/*
 * Turns the words of a command line into a CheckRequest and holds the help text. One pass sets the
 * flags and puts the other words aside; they are counted only afterwards, so options may stand
 * before, between or behind them.
 */
#include "CheckRequest.h"

const char* const checkUsageText =
    "Usage: tambrix-check [--all] [--json] HOME [PRESET]\n"
    "\n"
    "Checks a Tambrix home directory the way the server reads it: tambrix.ini\n"
    "and a preset's preset.ini, with every sample it names. Prints one line per\n"
    "problem, naming the file, the group and the key, then a summary line.\n"
    "\n"
    "Arguments:\n"
    "  HOME              the home directory the server is started on\n"
    "  PRESET            the preset folder to check (default: the one tambrix.ini names)\n"
    "\n"
    "Options:\n"
    "  -a, --all         check every preset folder of HOME (each folder with a preset.ini)\n"
    "  -j, --json        print the findings as JSON, for editors\n"
    "  -h, --help        print this text\n"
    "\n"
    "Exit status: 0 no problems, 1 problems found, 2 bad arguments.\n";

CheckRequest parseCheckRequest(const std::vector<std::string>& arguments)
{
    CheckRequest request;
    std::vector<std::string> positional;
    bool optionsEnded = false;
    for (const std::string& word : arguments) {
        // Help returns at once, so a missing HOME does not matter, but an unknown option in front
        // of it has already thrown.
        if (!optionsEnded && (word == "-h" || word == "--help")) {
            request.help = true;
            return request;
        }
        if (!optionsEnded && word == "--") {
            optionsEnded = true;
        } else if (!optionsEnded && (word == "-a" || word == "--all")) {
            request.all = true;
        } else if (!optionsEnded && (word == "-j" || word == "--json")) {
            request.json = true;
        } else if (!optionsEnded && word.size() > 1 && word[0] == '-') {
            // Joined short options such as -aj end here. A lone "-" and an empty word do not; they
            // count as positional.
            throw CheckUsageError("unknown option '" + word + "'");
        } else {
            positional.push_back(word);
        }
    }
    if (positional.empty())
        throw CheckUsageError("the home directory is missing");
    if (positional.size() > 2)
        throw CheckUsageError("unexpected argument '" + positional[2] + "'");
    request.home = positional[0];
    if (positional.size() == 2) {
        // Tested after the loop, so it holds whichever of the two came first.
        if (request.all)
            throw CheckUsageError("a preset and --all exclude each other");
        request.preset = positional[1];
        // Tells an empty PRESET word apart from none at all.
        request.presetGiven = true;
    }
    return request;
}
