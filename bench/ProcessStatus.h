#pragma once

// What /proc tells about another process: how much of its memory is resident
// and how much CPU time it has used so far.
struct ProcessStatus
{
    long long residentKiB = -1; // VmRSS; -1 when the process is gone
    double cpuSeconds = -1;     // user and system time together
};

ProcessStatus readProcessStatus(long long pid);
