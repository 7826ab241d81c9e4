#pragma once

#include "MidiPadMap.h"
#include "PresetGrid.h"
#include "PresetLoading.h"
#include "PresetSections.h"
#include "PresetSettings.h"

#include <QObject>
#include <QSettings>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <thread>

// What a worker made of a saved preset.ini: checked, cut into sections and
// parsed whole by a settings object of its own, ready to take the place of
// presetSettings in one step.
struct ParsedPreset
{
    // Why the file cannot be taken in (settingsFileProblem's words, or that
    // no private copy could be written); empty when it can.
    QString problem;
    // The file was empty: an editor that truncates first and writes after.
    bool empty = false;
    // Its bytes are those of the sections the parse was given, which the
    // settings in use were read from: nothing was parsed, and those stay.
    bool unchanged = false;
    // Read from a private copy of the bytes that were checked, every section
    // parsed, living on the thread that started the parse; the copy is gone
    // (fileName() names it still), so they must never be synced: a sync
    // would find no file and empty them. Null when the file is not taken in
    // or unchanged.
    std::unique_ptr<PresetSettings> settings;
    PresetGrid grid; // of `settings`
    // The file's sections; nothing when it could not be cut.
    std::optional<PresetSections> sections;
    // The pad groups whose text differs from the sections the parse was
    // given; nothing when more than those may have changed, or when no
    // sections were given.
    std::optional<std::set<QString>> changedGroups;
    // The pad groups alone compared, whatever else changed; nothing when no
    // sections were given or the file could not be cut.
    std::optional<std::set<QString>> changedPadGroups;
    // The play pads of `settings`, read ahead when every pad is to be read
    // again (no changedGroups) and a reader was given; else null.
    std::shared_ptr<PresetPadsAhead> padsAhead;
    // The MIDI note map of `settings`, read ahead when every pad is to be
    // read again (no changedGroups); else null.
    std::unique_ptr<MidiPadMapRead> midiMap;
};

// Reads, checks and parses a preset file on a worker thread, so that the
// event loop serves the pads all the while with the settings it has:
// QSettings takes a few hundred milliseconds over a big preset. `parsed` is
// called on the event loop (the thread that made this) once take() has the
// result; not at all when this is destroyed first.
class PresetParse
{
public:
    // before: the sections the settings in use were read from, if known;
    // keepSame: those settings were parsed from before's very bytes, so a
    // file that still holds them needs no parse.
    // readPads: reads the play pads ahead (empty: they are not read).
    PresetParse(const QString& path, std::optional<PresetSections> before, bool keepSame, PresetPadReader readPads,
                std::function<void()> parsed);
    // Waits for the worker, which no parse keeps for long.
    ~PresetParse();
    PresetParse(const PresetParse&) = delete;
    PresetParse& operator=(const PresetParse&) = delete;

    // The result, once `parsed` was called; only once.
    ParsedPreset take() { return std::move(result_); }

private:
    QObject context_;
    ParsedPreset result_;
    std::thread worker_;
};
