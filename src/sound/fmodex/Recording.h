#pragma once

#include "fmod.h"

#include <cstdint>
#include <string>
#include <vector>

// Recording the master mix, after the limiter, into a file: what a take
// hears is exactly what the output plays. The audio thread hands its blocks
// to a writer thread and never waits for it. Control thread only.
namespace fmodex {

enum class RecordFormat { Flac, Wav };

// What a take came to.
struct TakeReport
{
    std::string path;
    std::uint64_t frames = 0;
    int sampleRate = 0;
    // Blocks of 256 frames that did not fit the ring, missing from the file.
    std::uint64_t droppedBlocks = 0;
    std::string error; // why the take ended on its own; empty when it was stopped
};

// Starts a take into a new file at `path` (FLAC 24-bit, or WAV 32-bit float).
// FMOD_ERR_FILE_BAD with the system's reason in `error` when the file cannot
// be made; FMOD_ERR_BADCOMMAND while a take runs.
FMOD_RESULT startRecording(FMOD_SYSTEM* system, const char* path, RecordFormat format, std::string& error);

// Ends the running take: every block mixed until now is in the file, which
// is closed. FMOD_ERR_BADCOMMAND when no take runs.
FMOD_RESULT stopRecording(FMOD_SYSTEM* system, TakeReport& report);

// Blocks (256 frames) of the running take that did not fit the ring so far (0 when no
// take runs): the writer fell behind, and they are missing from the file.
FMOD_RESULT recordingDroppedBlocks(FMOD_SYSTEM* system, std::uint64_t& blocks);

// The takes that ended on their own since the last call: a write that failed
// (a full disk), the output lost, the system closed (FMOD_System_Close ends
// the take after the last fade, so this still answers before the release).
FMOD_RESULT takeEndedTakes(FMOD_SYSTEM* system, std::vector<TakeReport>& ended);

} // namespace fmodex
