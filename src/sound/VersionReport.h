#pragma once

// The version of the sound system interface the server is built for (4.44.64).
constexpr unsigned int expectedSoundVersion = 0x00044464;

// Logs how the sound system's reported version compares with the one we were
// built for: one line when they agree, a line and a warning when they do not.
void logVersionComparison(unsigned int libraryVersion, unsigned int expectedVersion = expectedSoundVersion);
