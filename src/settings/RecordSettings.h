#pragma once

#include "SoundRecording.h"

#include <QString>

// Where and how a recording of the set is written: [System] recorddir and
// recordformat of tambrix.ini, read at each start of a take.

// The folder as an absolute path: `recorddir`, a relative one taken from the
// home directory; by default the folder "recordings" in the home directory.
QString recordFolder();

// `recordformat`: "flac" (the default) or "wav". Any other value is said in
// the log and records FLAC.
RecordFileFormat recordFormat();
