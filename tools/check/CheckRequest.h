#pragma once

// What one run of tambrix-check is asked to do, as read from its command line.

#include <stdexcept>
#include <string>
#include <vector>

struct CheckRequest
{
    bool help = false;
    bool all = false; // every preset folder of the home directory
    bool json = false;
    std::string home;
    std::string preset; // empty: the one tambrix.ini names
    bool presetGiven = false;
};

// A command line that cannot be carried out; the text says why.
class CheckUsageError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// `arguments` excludes the program name. Throws CheckUsageError.
CheckRequest parseCheckRequest(const std::vector<std::string>& arguments);

extern const char* const checkUsageText;
