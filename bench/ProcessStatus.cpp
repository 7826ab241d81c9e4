#include "ProcessStatus.h"

#include <fstream>
#include <sstream>
#include <string>

#include <unistd.h>

ProcessStatus readProcessStatus(long long pid)
{
    ProcessStatus result;
    const std::string base = "/proc/" + std::to_string(pid);

    std::ifstream status(base + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmRSS:", 0) == 0) {
            std::istringstream(line.substr(6)) >> result.residentKiB;
            break;
        }
    }

    // The command name (field 2) is in parentheses and may hold blanks, so the
    // fields are counted from the last ')': utime and stime are fields 14 and 15.
    std::ifstream statFile(base + "/stat");
    std::string stat((std::istreambuf_iterator<char>(statFile)), std::istreambuf_iterator<char>());
    const auto close = stat.rfind(')');
    if (close != std::string::npos) {
        std::istringstream fields(stat.substr(close + 1));
        std::string field;
        unsigned long long utime = 0, stime = 0;
        for (int index = 3; index <= 15 && fields >> field; ++index) {
            if (index == 14)
                utime = std::stoull(field);
            else if (index == 15)
                stime = std::stoull(field);
        }
        result.cpuSeconds = static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
    }
    return result;
}
