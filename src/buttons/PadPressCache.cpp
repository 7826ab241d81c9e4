#include "PadPressCache.h"

#include "ButtonGrid.h"
#include "EventModes.h"
#include "SettingRead.h"
#include "Settings.h"

namespace {

// In the order a press has always read them: the group's name (which reads
// [Global] landscape), action, data, channelmode, volume, panning,
// backwards, stoppolicy, then the drum keys and quantize.
PadPressKeys readPadPressKeys(int button, int columns)
{
    PadPressKeys keys;
    keys.suffix = buttonGroupName(button, columns);
    keys.groupName = QStringLiteral("button") + keys.suffix;
    {
        SettingsGroup group(*presetSettings, keys.groupName);
        keys.action = settingValue(*presetSettings, Setting::padAction).toString();
        keys.data = settingValue(*presetSettings, Setting::padData).toString();
        keys.channelmode = readText(*presetSettings, Setting::padChannelmode);
        keys.volume = readFloat(*presetSettings, Setting::padVolume);
        keys.panning = readFloat(*presetSettings, Setting::padPanning);
        keys.backwards = readBool(*presetSettings, Setting::padBackwards);
        keys.stoppolicy = readInt(*presetSettings, Setting::padStoppolicy);
    }
    // Only a "play" pad makes a sound that a velocity, a choke or the beat
    // could shape.
    if (keys.action == QLatin1String("play")) {
        keys.drum = readPadDrumKeys(keys.groupName);
        keys.quantize = readPadQuantizeStart(*presetSettings, keys.groupName);
    }
    return keys;
}

} // namespace

void PadPressCache::keepCurrent(int columns)
{
    if (presetSettings->version() == version_ && columns == columns_)
        return;
    version_ = presetSettings->version();
    columns_ = columns;
    midiMode_ = -1;
    pads_.clear();
}

bool PadPressCache::midiMode()
{
    keepCurrent(columns_);
    if (midiMode_ < 0)
        midiMode_ = buttonEvent::midiMode() ? 1 : 0;
    return midiMode_ == 1;
}

PadPressCache::Kept& PadPressCache::kept(int button, int columns)
{
    keepCurrent(columns);
    const auto found = pads_.find(button);
    if (found != pads_.end())
        return found->second;
    Kept read{readPadPressKeys(button, columns), std::nullopt};
    if (pads_.size() >= kMostPadsKept) {
        unkept_ = std::move(read);
        return unkept_;
    }
    return pads_.emplace(button, std::move(read)).first->second;
}

const PadPressKeys& PadPressCache::pad(int button, int columns)
{
    return kept(button, columns).press;
}

const PadReleaseKeys& PadPressCache::release(int button, int columns)
{
    Kept& keys = kept(button, columns);
    if (!keys.release) {
        PadReleaseKeys release;
        {
            SettingsGroup group(*presetSettings, keys.press.groupName);
            release.loop = readText(*presetSettings, Setting::padLoop);
        }
        release.quantize = readPadQuantize(*presetSettings, keys.press.groupName);
        keys.release = std::move(release);
    }
    return *keys.release;
}
