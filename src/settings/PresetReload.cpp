#include "PresetReload.h"

#include "ConsoleLog.h"
#include "FileStamp.h"
#include "GridLimit.h"
#include "HomeDirectory.h"
#include "LogEscape.h"
#include "PresetLoading.h"
#include "PresetSections.h"
#include "Settings.h"
#include "SettingsCodec.h"
#include "SettingsFileCheck.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>

#include <algorithm>

namespace {

struct GridSize
{
    int rows = 7;
    int columns = 5;
};

// [Global] rows and columns, with their defaults.
GridSize gridOf(QSettings& settings)
{
    SettingsGroup group(settings, QStringLiteral("Global"));
    GridSize grid;
    grid.columns = settings.value(QStringLiteral("columns"), grid.columns).toInt();
    grid.rows = settings.value(QStringLiteral("rows"), grid.rows).toInt();
    return grid;
}

QString gridSizeProblem(const GridSize& grid)
{
    return ::gridSizeProblem(grid.rows, grid.columns);
}

// [Global] rows and columns of the file as it is now, read from a copy under
// a name of its own: QSettings shares what it has read of a path among all
// its objects on it, so reading the file itself would hand the new values to
// presetSettings as well. Only the text outside the pad groups goes into the
// copy when the file could be cut into sections: a big preset's thousands of
// pads are not parsed for two numbers. The defaults when the copy cannot be
// made; the sync that follows reads the file itself and is checked again.
GridSize savedGrid(const QByteArray& bytes, const std::optional<PresetSections>& sections)
{
    GridSize grid;
    QTemporaryFile copy(QDir::tempPath() + QStringLiteral("/tambrix-grid-XXXXXX.ini"));
    if (!copy.open())
        return grid;
    const QByteArray& text = sections ? sections->others : bytes;
    if (copy.write(text) != text.size() || !copy.flush())
        return grid;
    copy.close();
    return gridOf(*openSettingsFile(copy.fileName()));
}

// The file named as the settings name it to the system when they open it.
std::optional<FileStamp> stampOf(const QString& path)
{
    return fileStamp(QFile::encodeName(path).toStdString());
}

std::optional<PresetSections> sectionsOf(const QString& path)
{
    const std::optional<QByteArray> bytes = readSettingsBytes(path);
    return bytes ? cutIntoSections(*bytes) : std::nullopt;
}

} // namespace

PresetReload::PresetReload(const QString& presetPath, int& rows, int& columns, bool useMidi)
    : presetPath_(presetPath)
    , rows_(rows)
    , columns_(columns)
    , useMidi_(useMidi)
    , watcher_([this](const QStringList& changed) { reload(changed); })
    , taken_(sectionsOf(presetPath))
{
    watchFiles();
}

void PresetReload::watchFiles()
{
    if (useMidi_) {
        watcher_.watch(QStringList{presetPath_});
        return;
    }
    // The files a pending reload will load too: one saved again meanwhile
    // supersedes it.
    watcher_.watch(QStringList{presetPath_} + loadedSamplePaths() + (sounds_ ? sounds_->samplePaths() : QStringList()));
}

void PresetReload::reload(const QStringList& changed)
{
    // An editor that truncates first and writes after leaves an empty file
    // for a moment; the next change brings the rest.
    const QString problem = settingsFileProblem(presetPath_);
    if (!problem.isEmpty() || QFileInfo(presetPath_).size() == 0) {
        logMessage("Preset file changed but cannot be read yet" + (problem.isEmpty() ? QString() : ": " + problem) +
                   "; the settings read before stay");
        return;
    }
    // Looked at before the settings take the file in: once they have, what
    // was read before is gone, and a grid no controller can address would
    // leave nothing to go on playing.
    // Read before the settings sync: a save that comes in between is then
    // in what the settings read and shows as a change at the next reload.
    const std::optional<FileStamp> readStamp = stampOf(presetPath_);
    const std::optional<QByteArray> bytes = readSettingsBytes(presetPath_);
    std::optional<PresetSections> sections = bytes ? cutIntoSections(*bytes) : std::nullopt;
    const QString gridProblem = gridSizeProblem(bytes ? savedGrid(*bytes, sections) : GridSize{});
    if (!gridProblem.isEmpty()) {
        refuseGrid(gridProblem);
        return;
    }
    logMessage("Reloading the preset after a change of: " + changed.join(", "));
    chooseSettingsCodec(*presetSettings, presetPath_);
    presetSettings->sync();
    const GridSize grid = gridOf(*presetSettings);
    // Saved again between the look and the sync: the grid and the sounds
    // stay as they were, and the save that did it brings another reload.
    const QString syncedProblem = gridSizeProblem(grid);
    if (!syncedProblem.isEmpty()) {
        refuseGrid(syncedProblem);
        return;
    }
    columns_ = grid.columns;
    rows_ = grid.rows;
    // The settings took in the file as its sections show it only when it
    // was not saved again between the read and the sync.
    const bool sameFile = readStamp && readStamp == stampOf(presetPath_);
    const ChangedGroups changedGroups =
        taken_ && sections && sameFile ? changedButtonGroups(*taken_, *sections) : std::nullopt;
    taken_ = sameFile ? sections : std::nullopt;
    if (!useMidi_) {
        // A reload still decoding is dropped: this one compares with what
        // is loaded, so its pads come again if they still differ, read
        // from the newest files.
        superseded_.erase(std::remove_if(superseded_.begin(), superseded_.end(),
                                         [](const std::unique_ptr<SoundReload>& old) { return !old->busy(); }),
                          superseded_.end());
        if (sounds_ && sounds_->pending()) {
            sounds_->supersede();
            superseded_.push_back(std::move(sounds_));
        }
        sounds_.reset();
        // What is built from the settings hears of the sounds swapped in
        // later too (they are told below of the settings taken in now).
        sounds_ = std::make_unique<SoundReload>(rows_, columns_, std::move(sections), [this] {
            watchFiles();
            if (sounds_ && reloaded_)
                reloaded_(ChangedGroups(std::in_place));
        });
    }
    watchFiles();
    if (reloaded_)
        reloaded_(changedGroups);
}

bool autoreloadEnabled()
{
    SettingsGroup group(*mainSettings, QStringLiteral("System"));
    return mainSettings->value(QStringLiteral("autoreload"), true).toBool();
}

void PresetReload::refuseGrid(const QString& problem) const
{
    // The name as the run found it: the preset folder between the home
    // directory and "/preset.ini".
    const QString home = homeDirectory();
    const QString tail = QDir::separator() + QStringLiteral("preset.ini");
    QString name = presetPath_;
    if (name.startsWith(home) && name.endsWith(tail))
        name = name.mid(home.size(), name.size() - home.size() - tail.size());
    logMessage("Error: Preset '" + escapeForLog(name) + "' was not reloaded: it " + problem +
               "; it plays on as it was");
}
