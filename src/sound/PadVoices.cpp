#include "PadVoices.h"

#include "SoundBank.h"
#include "SoundSystem.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>

#include <cstdint>
#include <unordered_map>
#include <utility>

namespace {

// A voice's user data: the button and the watch it was counted for, so an end
// counted by an earlier watch (stopped and started again since) is ignored.
constexpr int kButtonBits = 20;
constexpr std::uintptr_t kButtonMask = (std::uintptr_t(1) << kButtonBits) - 1;

struct Watch
{
    PadSoundListener listener;
    std::uintptr_t epoch = 0;
    std::unordered_map<int, int> voices; // button -> voices that sound, only those above 0
    QPointer<QTimer> updates;            // runs while voices is not empty
};

Watch& watch()
{
    static Watch w;
    return w;
}

void keepUpdating()
{
    Watch& w = watch();
    if (w.voices.empty()) {
        if (w.updates)
            w.updates->stop();
        return;
    }
    // Without an event loop (a tool, a test) the ends wait for the next press.
    if (!QCoreApplication::instance())
        return;
    if (!w.updates) {
        w.updates = new QTimer(QCoreApplication::instance());
        w.updates->setInterval(padVoiceUpdateMilliseconds);
        QObject::connect(w.updates, &QTimer::timeout, [] {
            fmodResult = FMOD_System_Update(fmodSystem);
            fmodCheck(fmodResult, CallStep::WatchUpdate);
        });
    }
    if (!w.updates->isActive())
        w.updates->start();
}

FMOD_RESULT voiceEnded(FMOD_CHANNEL* channel, FMOD_CHANNEL_CALLBACKTYPE type, void*, void*)
{
    if (type != FMOD_CHANNEL_CALLBACKTYPE_END)
        return FMOD_OK;
    void* data = nullptr;
    if (FMOD_Channel_GetUserData(channel, &data) != FMOD_OK)
        return FMOD_OK;
    Watch& w = watch();
    const auto value = reinterpret_cast<std::uintptr_t>(data);
    if (!w.listener || (value >> kButtonBits) != w.epoch)
        return FMOD_OK;
    const int button = static_cast<int>(value & kButtonMask);
    const auto found = w.voices.find(button);
    if (found == w.voices.end())
        return FMOD_OK;
    if (--found->second > 0)
        return FMOD_OK;
    w.voices.erase(found);
    keepUpdating();
    // Last: the listener may do anything, watching again included.
    const PadSoundListener listener = w.listener;
    listener(button, false);
    return FMOD_OK;
}

bool count(int button, FMOD_CHANNEL* channel)
{
    Watch& w = watch();
    if (button < 0 || static_cast<std::uintptr_t>(button) > kButtonMask)
        return false;
    void* const data = reinterpret_cast<void*>((w.epoch << kButtonBits) | static_cast<std::uintptr_t>(button));
    if (FMOD_Channel_SetUserData(channel, data) != FMOD_OK || FMOD_Channel_SetCallback(channel, &voiceEnded) != FMOD_OK)
        return false;
    ++w.voices[button];
    return true;
}

} // namespace

void soundWatchPads(PadSoundListener listener)
{
    Watch& w = watch();
    ++w.epoch;
    w.voices.clear();
    w.listener = std::move(listener);
    if (w.listener && fmodSystem) {
        // What rings already: the last channel of each button that sounds.
        // Earlier voices of a pad on free channels are not known any more.
        std::vector<int> playing;
        for (const auto& [button, channel] : buttonChannels) {
            FMOD_BOOL on = 0;
            if (channel && FMOD_Channel_IsPlaying(channel, &on) == FMOD_OK && on && count(button, channel))
                playing.push_back(button);
        }
        const PadSoundListener report = w.listener;
        for (int button : playing)
            report(button, true);
    }
    keepUpdating();
}

void padVoiceStarted(int button, FMOD_CHANNEL* channel)
{
    Watch& w = watch();
    if (!w.listener || !count(button, channel))
        return;
    keepUpdating();
    const PadSoundListener listener = w.listener;
    listener(button, true);
}

void padVoicesEndAll()
{
    Watch& w = watch();
    if (w.voices.empty())
        return;
    std::unordered_map<int, int> ended;
    ended.swap(w.voices);
    ++w.epoch; // the system's ends, if any came, are no longer counted
    keepUpdating();
    const PadSoundListener listener = w.listener;
    if (listener)
        for (const auto& entry : ended)
            listener(entry.first, false);
}
