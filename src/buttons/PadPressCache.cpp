/*
 * Keeps the preset values that presses and releases need, so a repeated event on a pad is answered
 * from memory. Both public lookups first go through keepCurrent, which drops everything kept once
 * the settings version or grid width differs, then read only what is absent.
 */
#include "PadPressCache.h"

#include "ButtonGrid.h"
#include "EventModes.h"
#include "SettingRead.h"
#include "Settings.h"

namespace {

// The group's name (which reads [Global] landscape), then the keys in the
// order a press has always read them, then those of a release.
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
        keys.loop = readText(*presetSettings, Setting::padLoop);
    }
    // The inner block has closed the pad's group by now; both readers need that, as they open
    // groups themselves.
    keys.drum = readPadDrumKeys(keys.groupName);
    keys.quantize = readPadQuantize(*presetSettings, keys.groupName);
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
    // Passing the stored width back means only a new settings version can drop the pads here.
    keepCurrent(columns_);
    if (midiMode_ < 0)
        midiMode_ = buttonEvent::midiMode() ? 1 : 0;
    return midiMode_ == 1;
}

const PadPressKeys& PadPressCache::pad(int button, int columns)
{
    keepCurrent(columns);
    const auto found = pads_.find(button);
    if (found != pads_.end())
        return found->second;
    PadPressKeys read = readPadPressKeys(button, columns);
    // With 4096 pads kept, a 4097th overwrites unkept_, while those already in the map are still
    // found above.
    if (pads_.size() >= kMostPadsKept) {
        unkept_ = std::move(read);
        return unkept_;
    }
    // Later insertions leave this reference valid, even on a rehash; clearing the map ends it.
    return pads_.emplace(button, std::move(read)).first->second;
}
