#pragma once

#include "PadLayers.h"
#include "PresetSections.h"

#include <QObject>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

class SampleDecoding;
class SoundPreload;
struct SoundPlan;

// The "play" pads of a preset's settings, read ahead on the thread that
// parsed them: after a change outside the pad groups every pad is read
// again, which on a big preset would take the event loop hundreds of
// milliseconds.
struct PresetPadsAhead;
using PresetPadReader = std::function<std::shared_ptr<PresetPadsAhead>(QSettings& preset, int rows, int columns)>;
// Made on the event loop, with what the read needs of the main settings; the
// reader it returns reads nothing but the preset it is given, on any thread.
PresetPadReader presetPadReader();

// Loads the sample of every "play" button of a rows x columns grid into the
// sound engine, with its loop mode and note.
void preloadSounds(int rows, int columns);

// Starts decoding the samples of the preset a switch goes to, from its
// preset.ini, while the run before is torn down; the next preloadSounds takes
// them. Nothing is written: the log lines come with the load, in their place.
void decodePresetAhead(const QString& presetName);

// After an edit: loads again only the pads whose sample file, loop mode or
// note differ from what they were loaded with (a pad that plays goes on with
// the sound it started with), with the same log lines as preloadSounds.
void reloadChangedSounds(int rows, int columns);

// reloadChangedSounds off the event loop: the settings are read at once, the
// samples that need it are decoded on a worker, and the pads are loaded
// (with their log lines, in the buttons' order) on the event loop once those
// are ready, a slice of a few milliseconds per turn of the loop, so that
// presses are served between slices; until its slice every pad plays what
// it had. `installed` follows the last slice, on the event loop. Destroyed
// or superseded first (by a newer reload, or the run ends), it loads no more
// and stops the decoding soon.
class SoundReload
{
public:
    // sections: the preset file's, as the settings were parsed from them;
    // with them only the pad groups that changed are read again.
    // ahead: the pads of the settings now in place, read ahead (or null);
    // taken when every pad is to be read again, which empties it and leaves
    // in it what it replaced, for the caller to free off the event loop.
    SoundReload(int rows, int columns, std::optional<PresetSections> sections,
                const std::shared_ptr<PresetPadsAhead>& ahead, std::function<void()> installed);
    ~SoundReload();
    SoundReload(const SoundReload&) = delete;
    SoundReload& operator=(const SoundReload&) = delete;

    // Whether its pads are still waiting for their samples.
    bool pending() const;
    // A newer reload takes over: this one loads nothing, and its decoding
    // stops soon. Kept until busy() is false, so that nobody waits for it.
    void supersede();
    bool busy() const;
    // The files the waiting pads will be loaded from.
    QStringList samplePaths() const;

private:
    void install();
    void installSlice();
    void stopInstalling();

    std::unique_ptr<SoundPlan> plan_;
    std::function<void()> installed_;
    QObject context_;
    std::unique_ptr<SampleDecoding> decoding_;
    // While the pads are installed: the decoded samples, the next pad of the
    // plan, and the timer that brings the next slice.
    std::unique_ptr<SoundPreload> preload_;
    std::size_t nextPad_ = 0;
    QTimer slices_;
};

// The sample files the pads were loaded from, for watching.
QStringList loadedSamplePaths();

// A pad's velocity layers as the last load or reload read them (every "play"
// pad's, at every reload, whether its samples changed or not), with the
// settings, group and data they were read from. A press takes them from here
// while those still match, instead of reading up to a hundred keys again:
// the preset's settings change only when a reload puts new ones in place,
// which reads these anew.
struct LoadedPadLayers
{
    const QSettings* settings;
    QString group;
    QString data;
    PadLayers layers;
};
// Null for a pad that was not loaded as a "play" pad.
const LoadedPadLayers* loadedPadLayers(int button);

// The longest path that keyword expansion may produce: the longest path the
// system can open (PATH_MAX), so nothing longer could name a sample anyway.
constexpr int kMaxExpandedLength = 4096;

// Replaces every %name% in text by the value of name in the preset's [Keyword]
// group, when that value is not empty. Returns false, leaving text as it was,
// when the result would grow past kMaxExpandedLength characters.
bool expandKeywords(QString& text);
// The same with the [Keyword] group of another preset's settings.
bool expandKeywords(QString& text, QSettings& preset);
