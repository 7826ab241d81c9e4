#pragma once

// What one run of tambrix-import is asked to do, as read from its command line.

#include <stdexcept>
#include <string>
#include <vector>

struct ImportRequest
{
    bool help = false;
    bool link = false;    // symbolic links to the kit's samples instead of copies
    bool replace = false; // an existing preset of that name is replaced
    std::string kit;      // a kit folder (with drumkit.xml) or a .h2drumkit archive
    std::string home;
    std::string name; // the new preset's folder name
};

class ImportUsageError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// `arguments` excludes the program name. Throws ImportUsageError.
ImportRequest parseImportRequest(const std::vector<std::string>& arguments);

extern const char* const importUsageText;
