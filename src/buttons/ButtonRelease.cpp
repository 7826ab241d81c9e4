#include "QSoundButtons.h"

#include "ConsoleLog.h"
#include "EventModes.h"
#include "LaunchQuantize.h"
#include "SettingRead.h"
#include "Settings.h"
#include "SoundBank.h"

#include <algorithm>

// A release stops at most the button's own sound and never touches the toggle
// states: a toggle button is switched off only by its next press.
void QSoundButtons::stop(int button)
{
    const bool developer = buttonEvent::developerMode();
    const bool usemidi = buttonEvent::midiMode();
    const QString suffix = buttonGroupName(button);
    const QString groupName = QStringLiteral("button") + suffix;

    if (usemidi) {
        QString midistop;
        {
            SettingsGroup group(*presetSettings, groupName);
            midistop = settingValue(*presetSettings, Setting::padMidistop).toString();
        }
        sendMidiList(midistop, QStringLiteral("buttons.midi.stop: midistop="), developer);
        return;
    }

    int stoppolicy;
    QString loop, data;
    {
        SettingsGroup group(*presetSettings, groupName);
        stoppolicy = readInt(*presetSettings, Setting::padStoppolicy);
        loop = readText(*presetSettings, Setting::padLoop);
        data = settingValue(*presetSettings, Setting::padData).toString();
    }

    // The buttons that stop other buttons keep their own sound on release.
    if (data == QLatin1String("stop") || data == QLatin1String("stopall"))
        return;

    // Policy 0 lets a one-shot sound play to its end; anything but "off"
    // counts as looping here, even values that load without a loop.
    if (stoppolicy == 1 || (stoppolicy == 0 && loop != QLatin1String("off")))
        endLoop(button, groupName, loop != QLatin1String("off"));

    if (developer)
        logMessage(QStringLiteral("sbuttons.stop: button=") + suffix + QStringLiteral(" stoppolicy=") +
                   QString::number(stoppolicy) + QStringLiteral(" loop=") + loop);
}

void QSoundButtons::endLoop(int button, const QString& groupName, bool looping)
{
    // A one-shot ends at once as always: only a loop keeps to the bars.
    if (looping) {
        const PadQuantize quantize = readPadQuantize(*presetSettings, groupName);
        if (quantize.stop) {
            // A loop still waiting for its start ends a whole grid after it.
            const std::uint64_t end = quantizedEnd(quantize, soundStartClock(button));
            if (end != 0) {
                soundStopAt(button, end);
                return;
            }
        }
    }
    soundStop(button);
}
