#pragma once

#include <QString>

#include <functional>

enum class RecordFileFormat { Flac, Wav };

// Recording the set: the mix the output plays, after the limiter, into a file
// of `folder` named by the date and time of its start. Every start, end and
// failure is said in the log; none of them touches what is heard.

// Makes the folder when it is missing. A second start while a take runs
// only says so.
void soundRecordStart(const QString& folder, RecordFileFormat format);
void soundRecordStop();
bool soundRecording();
// The file of the take that runs; empty when none does.
QString soundRecordingFile();

// Told when a take starts (on, its file) and when it ends, asked or on its
// own (off, the file it went to), after the log has said so; null stops it.
// Called on the thread that starts, stops and reports takes: the event loop.
using RecordingListener = std::function<void(bool on, const QString& file)>;
void soundWatchRecording(RecordingListener listener);

// Logs the takes that ended on their own (a full disk, the output lost, the
// system closed). Called by the engine's output watch and after a close.
void soundRecordReportEnded();
