/*
 * Turns the command line of the import tool into an ImportRequest in one pass: options set flags
 * wherever they stand, the remaining words are collected in order, and their count is checked at
 * the end. A usage mistake is thrown as ImportUsageError; whether the paths exist is not looked at
 * here.
 */
#include "ImportRequest.h"

const char* const importUsageText =
    "Usage: tambrix-import KIT HOME NAME [--link] [--replace]\n"
    "Turns a Hydrogen drum kit into a preset of a Tambrix home directory.\n"
    "\n"
    "  KIT        a kit folder holding drumkit.xml, or a .h2drumkit archive\n"
    "  HOME       the home directory (the folder of tambrix.ini)\n"
    "  NAME       the new preset's folder name in HOME\n"
    "  --link     link to the kit's samples instead of copying them (kit folders only)\n"
    "  --replace  replace a preset of that name that is already there\n"
    "  -h, --help this text\n"
    "\n"
    "One pad per instrument, four to a row, with the kit's velocity layers, gains,\n"
    "pitch, panning, mute groups (as choke groups) and names. It prints what it made\n"
    "and what it could not carry over. tambrix.ini is left alone: select the preset\n"
    "with 'tambrix-send preset NAME' or [Preset] preset=NAME.\n"
    "Exit status: 0 imported, 1 the kit or the target was refused, 2 usage error.\n";

ImportRequest parseImportRequest(const std::vector<std::string>& arguments)
{
    ImportRequest request;
    std::vector<std::string> positional;
    bool optionsEnd = false;
    for (const std::string& argument : arguments) {
        if (!optionsEnd && argument == "--") {
            // The first "--" is dropped and ends the options, so a preset can be named "--link"
            // when written after it. A second "--" is an ordinary word.
            optionsEnd = true;
        } else if (!optionsEnd && (argument == "-h" || argument == "--help")) {
            request.help = true;
            // Returns at once, so help works without the three words; an unknown option before it
            // still throws.
            return request;
        } else if (!optionsEnd && argument == "--link") {
            request.link = true;
        } else if (!optionsEnd && argument == "--replace") {
            // Both flags may be given, in any order and repeatedly.
            request.replace = true;
        } else if (!optionsEnd && argument.size() > 1 && argument[0] == '-') {
            // A lone "-" is too short to be an option and counts as a word.
            throw ImportUsageError("unknown option '" + argument + "'");
        } else {
            positional.push_back(argument);
        }
    }
    if (positional.size() < 3)
        throw ImportUsageError("needs a kit, a home directory and a preset name");
    // Names the first word too many, the fourth.
    if (positional.size() > 3)
        throw ImportUsageError("too many arguments: '" + positional[3] + "'");
    request.kit = positional[0];
    request.home = positional[1];
    request.name = positional[2];
    return request;
}
