// tambrix-samples: writes the demo kit's samples into a folder.

#include "DrumKit.h"
#include "WavWriter.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

// Exits with 2 for bad arguments and 1 when the folder or a file cannot be written. The first
// failure ends the run, so files written before it stay in the folder.
int main(int argc, char* argv[])
{
    // A leading '-' is refused, so "--help" prints the usage instead of creating a folder of that
    // name.
    if (argc != 2 || std::string(argv[1]).empty() || argv[1][0] == '-') {
        std::fprintf(stderr, "Usage: tambrix-samples <folder>\n"
                             "Writes the demo drum kit as mono 16-bit 48 kHz WAV files into the folder.\n");
        return 2;
    }
    const std::filesystem::path folder(argv[1]);
    std::error_code error;
    // A folder that already exists is no error here.
    std::filesystem::create_directories(folder, error);
    if (error) {
        std::fprintf(stderr, "tambrix-samples: cannot create %s: %s\n", folder.c_str(), error.message().c_str());
        return 1;
    }
    for (const auto& instrument : samples::drumKit()) {
        const std::string path = (folder / instrument.fileName).string();
        const std::string problem = samples::writeMonoWav(path, instrument.render());
        if (!problem.empty()) {
            std::fprintf(stderr, "tambrix-samples: cannot write %s: %s\n", path.c_str(), problem.c_str());
            return 1;
        }
    }
    return 0;
}
