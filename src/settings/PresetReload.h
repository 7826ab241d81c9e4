#pragma once

#include "PresetLoading.h"
#include "SettingsWatcher.h"

#include <QString>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

// Reload on save: while the server runs, a saved preset.ini, or a replaced
// sample that one of its pads plays, is read again once the save is done. The
// settings are read anew and the pads whose sample, loop mode or note changed
// are loaded again; what plays goes on, and nothing restarts. The grid size
// is read again too (rows and columns are the run's own copies). A saved
// grid of more pads than a controller can address is refused, and the preset
// plays on as it was read before. Saved samples are decoded off the event
// loop and swapped in when ready; a save while that runs supersedes it.
class PresetReload
{
public:
    PresetReload(const QString& presetPath, int& rows, int& columns, bool useMidi);

    PresetReload(const PresetReload&) = delete;
    PresetReload& operator=(const PresetReload&) = delete;

    // Called after every reload that took in the file, for what is built
    // from the settings once (the MIDI note map, the pad page's grid).
    void onReloaded(std::function<void()> reloaded) { reloaded_ = std::move(reloaded); }

private:
    void reload(const QStringList& changed);
    void refuseGrid(const QString& problem) const;
    void watchFiles();

    QString presetPath_;
    int& rows_;
    int& columns_;
    bool useMidi_;
    SettingsWatcher watcher_;
    // The reload whose samples are being decoded, if any.
    std::unique_ptr<SoundReload> sounds_;
    // Reloads a newer one took over, until their workers have stopped:
    // waiting for one would hold the event loop.
    std::vector<std::unique_ptr<SoundReload>> superseded_;
    std::function<void()> reloaded_;
};

// [System] autoreload of the main settings (default true).
bool autoreloadEnabled();
