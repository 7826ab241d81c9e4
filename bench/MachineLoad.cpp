/*
 * Reads the kernel's running CPU counters, so a percentage needs two readings: the growth of one
 * part is divided by the growth of the total.
 */
#include "MachineLoad.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

MachineTimes readMachineTimes()
{
    // cpu  user nice system idle iowait irq softirq steal guest guest_nice
    std::ifstream stat("/proc/stat");
    std::string line;
    std::getline(stat, line);
    std::istringstream fields(line);
    std::string label;
    // Leaves out guest and guest_nice, which the kernel already includes in user and nice. Fields
    // that cannot be read stay zero.
    unsigned long long value[8] = {};
    fields >> label;
    for (auto& v : value)
        fields >> v;
    MachineTimes times;
    for (auto v : value)
        times.total += v;
    const unsigned long long idle = value[3] + value[4];
    times.steal = value[7];
    // With a total of 1000, idle and iowait 600 and steal 50, busy is 350.
    times.busy = times.total - idle - times.steal;
    return times;
}

namespace {

double share(unsigned long long part, const MachineTimes& from, const MachineTimes& to)
{
    const auto total = to.total - from.total;
    return total == 0 ? 0.0 : 100.0 * static_cast<double>(part) / static_cast<double>(total);
}

} // namespace

double busyPercent(const MachineTimes& from, const MachineTimes& to)
{
    return share(to.busy - from.busy, from, to);
}

double stealPercent(const MachineTimes& from, const MachineTimes& to)
{
    return share(to.steal - from.steal, from, to);
}

double loadAverage()
{
    // Stays -1 when the file cannot be opened or parsed.
    double load = -1;
    if (FILE* file = std::fopen("/proc/loadavg", "r")) {
        if (std::fscanf(file, "%lf", &load) != 1)
            load = -1;
        std::fclose(file);
    }
    return load;
}
