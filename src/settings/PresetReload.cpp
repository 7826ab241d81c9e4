#include "PresetReload.h"

#include "ButtonGrid.h"
#include "ConsoleLog.h"
#include "FileStamp.h"
#include "GridLimit.h"
#include "HomeDirectory.h"
#include "LogEscape.h"
#include "PresetLoading.h"
#include "PresetSections.h"
#include "SettingRead.h"
#include "Settings.h"

#include <QDir>
#include <QFile>
#include <QTimer>

#include <algorithm>
#include <utility>

namespace {

std::optional<PresetSections> sectionsOf(const QString& path)
{
    const std::optional<QByteArray> bytes = readSettingsBytes(path);
    return bytes ? cutIntoSections(*bytes) : std::nullopt;
}

} // namespace

PresetReload::PresetReload(const QString& presetPath, int& rows, int& columns, bool useMidi, SettingsSwap swap,
                           const std::optional<FileStamp>& opened)
    : presetPath_(presetPath)
    , rows_(rows)
    , columns_(columns)
    , useMidi_(useMidi)
    , swap_(std::move(swap))
    , watcher_([this](const QStringList& changed) { reload(changed); })
    , taken_(sectionsOf(presetPath))
{
    watchFiles();
    // Saved between the start's read and the watch: the watcher tells only
    // of changes after it began, and the bytes just taken are not those the
    // settings hold, so all is read again.
    if (fileStamp(QFile::encodeName(presetPath).toStdString()) != opened) {
        taken_.reset();
        QTimer::singleShot(0, &watcher_, [this] { reload(QStringList{presetPath_}); });
    }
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
    for (const QString& file : changed)
        if (!waiting_.contains(file))
            waiting_ << file;
    // One parse at a time: a save while one runs is parsed when it is in.
    if (!parse_)
        startParse();
}

void PresetReload::startParse()
{
    done_.reset();
    parsing_ = waiting_;
    waiting_.clear();
    parse_ = std::make_unique<PresetParse>(presetPath_, taken_, takenParsed_,
                                           useMidi_ ? PresetPadReader() : presetPadReader(), [this] { parsed(); });
}

void PresetReload::parsed()
{
    ParsedPreset result = parse_->take();
    done_ = std::move(parse_);
    takeIn(std::move(result), parsing_);
    // Saved again while it was parsed: what was taken in may be stale, the
    // newest file follows.
    if (!waiting_.isEmpty())
        startParse();
}

void PresetReload::takeIn(ParsedPreset parsed, const QStringList& changed)
{
    // An editor that truncates first and writes after leaves an empty file
    // for a moment; the next change brings the rest.
    if (!parsed.problem.isEmpty() || parsed.empty) {
        logMessage("Preset file changed but cannot be read yet" +
                   (parsed.problem.isEmpty() ? QString() : ": " + parsed.problem) + "; the settings read before stay");
        return;
    }
    // Looked at before the settings are swapped: a grid no controller can
    // address would leave nothing to go on playing.
    const PresetGrid grid = parsed.unchanged ? readPresetGrid(*presetSettings) : parsed.grid;
    const QString gridProblem = gridSizeProblem(grid.rows, grid.columns);
    if (!gridProblem.isEmpty()) {
        refuseGrid(gridProblem);
        return;
    }
    logMessage("Reloading the preset after a change of: " + changed.join(", "));
    const bool wasLandscape = presetLandscape();
    const bool sameGrid = grid.rows == rows_ && grid.columns == columns_;
    // Freed off the event loop once this reload is under way, with what
    // was read ahead of them.
    std::unique_ptr<QSettings> replaced;
    if (parsed.settings) {
        replaced = swap_(std::move(parsed.settings));
        takenParsed_ = true;
    }
    columns_ = grid.columns;
    rows_ = grid.rows;
    const ChangedGroups changedGroups =
        taken_ && sameGrid && presetLandscape() == wasLandscape ? parsed.changedPadGroups : std::nullopt;
    taken_ = parsed.sections;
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
        sounds_ = std::make_unique<SoundReload>(rows_, columns_, std::move(parsed.sections), parsed.padsAhead, [this] {
            watchFiles();
            if (sounds_ && reloaded_)
                reloaded_(ChangedGroups(std::in_place), nullptr);
        });
    }
    watchFiles();
    if (reloaded_)
        reloaded_(changedGroups, changedGroups ? nullptr : std::move(parsed.midiMap));
    retired_.retire(std::move(replaced), std::make_shared<ParsedPreset>(std::move(parsed)));
}

bool autoreloadEnabled()
{
    SettingsGroup group(*mainSettings, QStringLiteral("System"));
    return readBool(*mainSettings, Setting::systemAutoreload);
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
