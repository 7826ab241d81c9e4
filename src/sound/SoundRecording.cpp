#include "SoundRecording.h"

#include "ConsoleLog.h"
#include "SoundSystem.h"
#include "fmod_tambrix.h"

#include <QDateTime>
#include <QDir>
#include <QFile>

#include <string>
#include <utility>
#include <vector>

namespace {

// The file of the take that runs; empty when none does.
QString currentTake;
// Blocks of it already said to be missing.
std::uint64_t droppedSaid = 0;
RecordingListener recordingListener;

// Every start and end of a take passes here, so whoever watches hears of
// each once, however the take ended.
void setTake(const QString& path)
{
    if (path == currentTake)
        return;
    const QString ended = currentTake;
    currentTake = path;
    if (recordingListener)
        recordingListener(!path.isEmpty(), path.isEmpty() ? ended : path);
}

QString lengthText(const fmodex::TakeReport& report)
{
    const double seconds =
        report.sampleRate > 0 ? static_cast<double>(report.frames) / static_cast<double>(report.sampleRate) : 0.0;
    const long long whole = static_cast<long long>(seconds);
    return QString("%1:%2.%3")
        .arg(whole / 60)
        .arg(whole % 60, 2, 10, QLatin1Char('0'))
        .arg(static_cast<int>((seconds - static_cast<double>(whole)) * 1000.0), 3, 10, QLatin1Char('0'));
}

void logEnded(const fmodex::TakeReport& report)
{
    const QString path = QString::fromStdString(report.path);
    if (report.error.empty())
        logMessage("Recording ended: " + path + " (" + lengthText(report) + ")", true);
    else
        logMessage("Error: recording to " + path + " ended: " + QString::fromStdString(report.error) +
                       "; the take so far is kept (" + lengthText(report) + ")",
                   true);
    if (report.droppedBlocks > 0)
        logMessage("Error: " + QString::number(report.droppedBlocks) + " blocks of the take did not reach " + path +
                       " in time and are missing from it",
                   true);
    if (path == currentTake)
        setTake(QString());
}

// A name nobody has taken yet: the date and time, and a number after it for
// a second take within the same second.
QString takePath(const QDir& folder, const QString& extension)
{
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd_HH-mm-ss"));
    QString path = folder.filePath(stamp + "." + extension);
    for (int n = 2; QFile::exists(path); ++n)
        path = folder.filePath(stamp + "-" + QString::number(n) + "." + extension);
    return path;
}

} // namespace

bool soundRecording()
{
    return !currentTake.isEmpty();
}

QString soundRecordingFile()
{
    return currentTake;
}

void soundWatchRecording(RecordingListener listener)
{
    recordingListener = std::move(listener);
}

void soundRecordStart(const QString& folder, RecordFileFormat format)
{
    soundRecordReportEnded();
    if (soundRecording()) {
        logMessage("Already recording to " + currentTake, true);
        return;
    }
    QDir dir(folder);
    if (!dir.mkpath(QStringLiteral("."))) {
        logMessage("Error: cannot record: the folder " + folder + " cannot be made", true);
        return;
    }
    const bool wav = format == RecordFileFormat::Wav;
    const QString path = takePath(dir, wav ? QStringLiteral("wav") : QStringLiteral("flac"));
    std::string error;
    const FMOD_RESULT result =
        fmodex::startRecording(fmodSystem, QFile::encodeName(path).constData(),
                               wav ? fmodex::RecordFormat::Wav : fmodex::RecordFormat::Flac, error);
    if (result == FMOD_ERR_INVALID_HANDLE || result == FMOD_ERR_UNINITIALIZED) {
        logMessage("Error: cannot record: this preset plays no sound of the server's (MIDI mode)", true);
        return;
    }
    if (result != FMOD_OK) {
        logMessage("Error: cannot record to " + path + ": " + QString::fromStdString(error), true);
        return;
    }
    droppedSaid = 0;
    logMessage("Recording to " + path, true);
    setTake(path);
}

void soundRecordStop()
{
    fmodex::TakeReport report;
    if (fmodex::stopRecording(fmodSystem, report) == FMOD_OK) {
        logEnded(report);
        return;
    }
    soundRecordReportEnded();
    logMessage("Not recording", true);
}

void soundRecordReportEnded()
{
    std::vector<fmodex::TakeReport> ended;
    if (fmodex::takeEndedTakes(fmodSystem, ended) != FMOD_OK) {
        setTake(QString()); // its system is gone, and with it the take
        return;
    }
    for (const fmodex::TakeReport& report : ended)
        logEnded(report);
    // Said while the take runs, too: a disk that falls behind is worth
    // knowing before the set is over.
    std::uint64_t dropped = 0;
    if (soundRecording() && fmodex::recordingDroppedBlocks(fmodSystem, dropped) == FMOD_OK && dropped > droppedSaid) {
        logMessage("Error: " + QString::number(dropped - droppedSaid) + " blocks did not reach " + currentTake +
                       " in time and are missing from it",
                   true);
        droppedSaid = dropped;
    }
}
