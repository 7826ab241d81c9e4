#include "QSoundButtons.h"

#include "ConsoleLog.h"
#include "EventModes.h"
#include "LaunchQuantize.h"
#include "PadPressCache.h"
#include "SettingRead.h"
#include "Settings.h"
#include "SoundBank.h"

#include <algorithm>

// A release stops at most the button's own sound and never touches the toggle
// states: a toggle button is switched off only by its next press. What it
// reads of the pad is kept as a press's is (PadPressCache); the developer
// setting is read once the sound is stopped.
void QSoundButtons::stop(int button)
{
    if (pressCache_->midiMode()) {
        QString midistop;
        {
            SettingsGroup group(*presetSettings, QStringLiteral("button") + buttonGroupName(button));
            midistop = settingValue(*presetSettings, Setting::padMidistop).toString();
        }
        sendMidiList(midistop, QStringLiteral("buttons.midi.stop: midistop="), buttonEvent::developerMode());
        return;
    }

    const PadPressKeys& keys = pressCache_->pad(button, columns);

    // The buttons that stop other buttons keep their own sound on release.
    if (keys.data == QLatin1String("stop") || keys.data == QLatin1String("stopall"))
        return;

    // Policy 0 lets a one-shot sound play to its end; anything but "off"
    // counts as looping here, even values that load without a loop.
    const bool looping = keys.loop != QLatin1String("off");
    if (keys.stoppolicy == 1 || (keys.stoppolicy == 0 && looping))
        endLoop(button, keys.quantize, looping);

    if (buttonEvent::developerMode())
        logMessage(QStringLiteral("sbuttons.stop: button=") + keys.suffix + QStringLiteral(" stoppolicy=") +
                   QString::number(keys.stoppolicy) + QStringLiteral(" loop=") + keys.loop);
}

void QSoundButtons::endLoop(int button, const QString& groupName, bool looping)
{
    // Only a loop keeps to the bars, so only a loop reads them.
    endLoop(button, looping ? readPadQuantize(*presetSettings, groupName) : PadQuantize{}, looping);
}

void QSoundButtons::endLoop(int button, const PadQuantize& quantize, bool looping)
{
    // A one-shot ends at once as always: only a loop keeps to the bars.
    if (looping && quantize.stop) {
        // A loop still waiting for its start ends a whole grid after it.
        const std::uint64_t end = quantizedEnd(quantize, soundStartClock(button));
        if (end != 0) {
            soundStopAt(button, end);
            return;
        }
    }
    soundStop(button);
}
