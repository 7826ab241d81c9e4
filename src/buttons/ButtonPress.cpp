#include "QSoundButtons.h"

#include "ChokeGroups.h"
#include "ConsoleLog.h"
#include "EventModes.h"
#include "LaunchQuantize.h"
#include "PadDrumKeys.h"
#include "PadLayers.h"
#include "PadPressCache.h"
#include "PresetLoading.h"
#include "SettingRead.h"
#include "Settings.h"
#include "SoundBank.h"
#include "Velocity.h"

#include <QRandomGenerator>
#include <QStringList>

#include <algorithm>
#include <bitset>
#include <limits>

// What a press reads of the preset is kept between presses (PadPressCache)
// for as long as the settings it came from stay as they are; a reload on save,
// or any write, has the next press read them again. Nothing about a button is
// kept here but its toggle.
void QSoundButtons::play(int button)
{
    play(button, kFullVelocity);
}

int QSoundButtons::pickAlternate(int button, std::uint32_t alternates, int rangeKey, bool random)
{
    const int count = int(std::bitset<32>(alternates).count());
    int turn = 0;
    if (count > 1 && random) {
        turn = QRandomGenerator::global()->bounded(count);
    } else if (count > 1) {
        unsigned& next = alternateTurns_[{button, rangeKey}];
        turn = int(next % unsigned(count));
        next = unsigned(turn + 1) % unsigned(count);
    }
    // The index of the turn-th layer of the set.
    for (int index = 0; index < 32; ++index)
        if (((alternates >> index) & 1u) && turn-- == 0)
            return index;
    return -1;
}

namespace {

// A pad's velocity layers for a press: as the loader read them while the
// pad's group and data are those it read them from; otherwise (the settings
// were changed in place) read now.
class PressLayers
{
public:
    PressLayers(int button, const PadPressKeys& keys)
    {
        const LoadedPadLayers* loaded = loadedPadLayers(button);
        if (loaded && loaded->settings == presetSettings && loaded->group == keys.groupName &&
            loaded->data == keys.data)
            loaded_ = loaded;
        else
            readNow_ = readNow(keys);
    }
    const PadLayers& layers() const { return loaded_ ? loaded_->layers : readNow_; }

private:
    static PadLayers readNow(const PadPressKeys& keys)
    {
        SettingsGroup group(*presetSettings, keys.groupName);
        return readPadLayers(*presetSettings, keys.data);
    }

    const LoadedPadLayers* loaded_ = nullptr;
    PadLayers readNow_;
};

// The start of the line a developer's press writes. Nothing of it, nor the
// developer setting itself, is needed to start a sound, so both wait until
// the press has done its work: on a core woken by the press every read and
// string less before the sound starts is heard sooner.
QString pressLine(const PadPressKeys& keys)
{
    return QStringLiteral("sbuttons.play: action=") + keys.action + QStringLiteral(" button=") + keys.suffix +
           QStringLiteral(" data=") + keys.data;
}

void logPressed(const PadPressKeys& keys)
{
    if (buttonEvent::developerMode())
        logMessage(pressLine(keys));
}

// The developer's line of a played pad.
void logPlayed(const PadPressKeys& keys, const PadLayers& layers, int velocity, int layerPlayed,
               std::uint64_t startClock)
{
    // The velocity only below full, so that the line of today's press reads
    // as it always did.
    const QString velocityNote =
        velocity != kFullVelocity ? QStringLiteral(" velocity=") + QString::number(velocity) : QString();
    logMessage(pressLine(keys) + QStringLiteral(" volume=") + QString::number(keys.volume, 'g', 6) +
               QStringLiteral(" panning=") + QString::number(keys.panning, 'g', 6) + QStringLiteral(" backwards=") +
               (keys.backwards ? QStringLiteral("true") : QStringLiteral("false")) + QStringLiteral(" channelmode=") +
               keys.channelmode + velocityNote +
               // Which layer answered, for pads that have several.
               (layers.layers.size() > 1 ? QStringLiteral(" layer=") + QString::number(layerPlayed) : QString()) +
               // The frame a quantised press waits for.
               (startClock != 0 ? QStringLiteral(" start=") + QString::number(startClock) : QString()));
}

} // namespace

void QSoundButtons::play(int button, int velocity)
{
    velocity = clampVelocity(velocity);
    if (pressCache_->midiMode()) {
        playMidi(QStringLiteral("button") + buttonGroupName(button), buttonEvent::developerMode());
        return;
    }

    const PadPressKeys& keys = pressCache_->pad(button, columns);
    if (keys.action == QLatin1String("play"))
        playSample(button, velocity, keys);
    else if (keys.action == QLatin1String("stop"))
        stopListed(keys);
    else if (keys.action == QLatin1String("stopall"))
        stopEveryPad(keys);
}

void QSoundButtons::playMidi(const QString& groupName, bool developer)
{
    QString midiplay;
    {
        SettingsGroup group(*presetSettings, groupName);
        midiplay = settingValue(*presetSettings, Setting::padMidiplay).toString();
    }
    sendMidiList(midiplay, QStringLiteral("buttons.midi.play: midiplay="), developer);
}

void QSoundButtons::playSample(int button, int velocity, const PadPressKeys& keys)
{
    if (keys.stoppolicy == 2) {
        bool& on = toggleStates[button];
        if (on) {
            endLoop(button, keys.quantize, true);
            on = false;
            return;
        }
        on = true;
    }

    const PadDrumKeys& drum = keys.drum;
    // Even a pad whose sample did not load chokes its group: a silent pad
    // that only cuts the others is a choke pad.
    for (const int other : chokeGroupPress(drum.choke, button, drum.chokeFadeMs))
        toggleStates[other] = false;
    const QuantizedStart start = quantizedStartOnBeat(keys.quantize);
    const std::uint64_t startClock = start.clock;

    const FMOD_CHANNELINDEX channel =
        keys.channelmode == QLatin1String("reuse") ? FMOD_CHANNEL_REUSE : FMOD_CHANNEL_FREE;
    // A layer whose sample did not load (the reason was logged at start) has
    // nothing to play: every call on its channel would fail and log a line of
    // its own, at every press. Its velocities go to the nearest layer that
    // did; a pad with none stays silent.
    // Layer numbers run from 1 without gaps, so bit i is the layer at index i.
    const PressLayers pressLayers(button, keys);
    const PadLayers& layers = pressLayers.layers();
    const LayerSet usable = soundLayersLoaded(button, int(layers.layers.size()));
    const LayerSet alternates = layersForVelocity(layers.layers, velocity, usable);
    int layerPlayed = 0;
    if (alternates) {
        const VelocityRange& range = layers.layers[std::size_t(__builtin_ctz(alternates))].range;
        const PadLayer& layer = layers.layers[std::size_t(
            pickAlternate(button, alternates, range.low * 256 + range.high, layers.select == LayerSelect::Random))];
        layerPlayed = layer.number;
        soundPlay(button, layer.number, keys.backwards, channel, keys.volume * drum.gain(velocity) * layer.gain,
                  keys.panning, startClock, start.beat, start.grid);
        chokeGroupJoin(drum.choke, button, buttonChannels[button]);
    }
    if (buttonEvent::developerMode())
        logPlayed(keys, layers, velocity, layerPlayed, startClock);
}

void QSoundButtons::stopListed(const PadPressKeys& keys)
{
    const QStringList targets = keys.data.split(QLatin1Char(','));
    for (const QString& target : targets) {
        const int other = buttonFromGroupName(target);
        QString otherLoop;
        {
            SettingsGroup group(*presetSettings, QStringLiteral("button") + target);
            otherLoop = readText(*presetSettings, Setting::padLoop);
        }
        endLoop(other, QStringLiteral("button") + target, otherLoop != QLatin1String("off"));
        toggleStates[other] = false;
    }
    logPressed(keys);
}

void QSoundButtons::stopEveryPad(const PadPressKeys& keys)
{
    // What was played on the grid, not every pad of it: on a grid of a
    // million pads a stop each stalled the server for seconds and wrote a
    // line for every pad that had no sound. A toggle that is absent reads as
    // off already, so only those present are switched off.
    const int buttons = int(std::min<qint64>(qint64(rows) * columns, std::numeric_limits<int>::max()));
    if (buttons >= 1) {
        soundStopButtons(1, buttons);
        for (auto it = toggleStates.lower_bound(1); it != toggleStates.end() && it->first <= buttons; ++it)
            it->second = false;
    }
    logPressed(keys);
}
