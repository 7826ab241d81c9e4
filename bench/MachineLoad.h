#pragma once

// How busy the whole machine is, from /proc: the JACK server of the soak runs
// without real-time priority, so whatever else runs (and, in a virtual
// machine, whatever the host gives to others) can make its cycles late.
struct MachineTimes
{
    unsigned long long busy = 0;  // clock ticks of all processors, not idle
    unsigned long long steal = 0; // taken by the host from this virtual machine
    unsigned long long total = 0;
};

MachineTimes readMachineTimes();

// Shares of the processors' time between two readings, in percent.
double busyPercent(const MachineTimes& from, const MachineTimes& to);
double stealPercent(const MachineTimes& from, const MachineTimes& to);

// The load average over the last minute; -1 when it cannot be read.
double loadAverage();
