#pragma once

#include <QString>

enum class RecordFileFormat { Flac, Wav };

// Recording the set: the mix the output plays, after the limiter, into a file
// of `folder` named by the date and time of its start. Every start, end and
// failure is said in the log; none of them touches what is heard.

// Makes the folder when it is missing. A second start while a take runs
// only says so.
void soundRecordStart(const QString& folder, RecordFileFormat format);
void soundRecordStop();
bool soundRecording();

// Logs the takes that ended on their own (a full disk, the output lost, the
// system closed). Called by the engine's output watch and after a close.
void soundRecordReportEnded();
