#pragma once

#include "FileStamp.h"
#include "MidiPadMap.h"
#include "PresetLoading.h"
#include "PresetParse.h"
#include "PresetSections.h"
#include "RetiredSettings.h"
#include "SettingsWatcher.h"

#include <QSettings>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <utility>
#include <vector>

// Reload on save: while the server runs, a saved preset.ini, or a replaced
// sample that one of its pads plays, is read again once the save is done. The
// settings are read anew and the pads whose sample, loop mode or note changed
// are loaded again; what plays goes on, and nothing restarts. The grid size
// is read again too (rows and columns are the run's own copies). A saved
// grid of more pads than a controller can address is refused, and the preset
// plays on as it was read before. The file is checked and parsed off the
// event loop (PresetParse) and its settings take the place of presetSettings
// in one step, so a press meanwhile plays the preset as it was; a save while
// a parse runs is parsed once that is taken in, so the newest file is what
// stays. Saved samples are decoded off the event loop and swapped in when
// ready; a save while that runs supersedes it.
class PresetReload
{
public:
    // Puts freshly parsed settings in the place of presetSettings and hands
    // back the ones they replace.
    using SettingsSwap = std::function<std::unique_ptr<QSettings>(std::unique_ptr<PresetSettings>)>;

    // `opened` is the stamp preset.ini had just before the settings in use
    // were read from it: a save since is reloaded at once.
    PresetReload(const QString& presetPath, int& rows, int& columns, bool useMidi, SettingsSwap swap,
                 const std::optional<FileStamp>& opened);

    PresetReload(const PresetReload&) = delete;
    PresetReload& operator=(const PresetReload&) = delete;

    // The pad groups ("buttonNxM") whose text differs from what the settings
    // held at the call before (changed, new or gone); nothing when the grid's
    // size or orientation changed or the file could not be cut into
    // sections, and all is to be read again. The text outside the pad groups
    // ([Keyword], the rest of [Global]) does not count: what is built from
    // the settings once reads none of it.
    using ChangedGroups = std::optional<std::set<QString>>;

    // Called after every reload that took in the file, for what is built
    // from the settings once (the MIDI note map, the pad page's grid), and
    // again, with no group changed, once a reload's samples are swapped in.
    // When all is to be read again, the note map comes read ahead off the
    // event loop (null when it could not be).
    using Reloaded = std::function<void(const ChangedGroups&, std::unique_ptr<MidiPadMapRead> midiMap)>;
    void onReloaded(Reloaded reloaded) { reloaded_ = std::move(reloaded); }

private:
    void reload(const QStringList& changed);
    void startParse();
    void parsed();
    void takeIn(ParsedPreset parsed, const QStringList& changed);
    void refuseGrid(const QString& problem) const;
    void watchFiles();

    QString presetPath_;
    int& rows_;
    int& columns_;
    bool useMidi_;
    SettingsSwap swap_;
    RetiredSettings retired_;
    SettingsWatcher watcher_;
    // The parse under way, and the files whose change it is for.
    std::unique_ptr<PresetParse> parse_;
    QStringList parsing_;
    // Files changed since that parse began: parsed again once it is in.
    QStringList waiting_;
    // The last parse, done; it goes when the next begins (it is what called
    // back, and must not go while it does).
    std::unique_ptr<PresetParse> done_;
    // The reload whose samples are being decoded, if any.
    std::unique_ptr<SoundReload> sounds_;
    // Reloads a newer one took over, until their workers have stopped:
    // waiting for one would hold the event loop.
    std::vector<std::unique_ptr<SoundReload>> superseded_;
    Reloaded reloaded_;
    // The preset file's sections as the settings took it in at the last
    // call of reloaded_ (or at the start); nothing when not known.
    std::optional<PresetSections> taken_;
    // Whether presetSettings were parsed from taken_'s very bytes (they are
    // once a parse is taken in; at the start the file was read twice).
    bool takenParsed_ = false;
};

// [System] autoreload of the main settings (default true).
bool autoreloadEnabled();
