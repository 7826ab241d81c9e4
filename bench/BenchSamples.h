#pragma once

#include "SoxSample.h"

#include <string>

// Samples made once per run of the benchmarks, in a temporary directory
// that goes with the process.
inline SampleDirectory& benchSamples()
{
    static SampleDirectory directory;
    return directory;
}

// Makes (once) and returns the path of a sample.
inline std::string benchSample(const std::string& name, const SoxSample& sample)
{
    const std::string path = benchSamples().path() + "/" + name;
    if (SampleDirectory::fileSize(path) > 0)
        return path;
    return benchSamples().make(name, sample);
}
