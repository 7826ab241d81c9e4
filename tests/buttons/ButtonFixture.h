#pragma once

#include "LogLines.h"
#include "LoggedDuring.h"
#include "QSoundButtons.h"
#include "SettingsHome.h"
#include "SoundBank.h"
#include "SoundEngineRun.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

// What the sound system says about the channel last recorded for a button.
enum class Channel { Playing, Ended, Invalid };

inline Channel channelOf(FMOD_CHANNEL* channel)
{
    FMOD_BOOL playing = 0;
    const FMOD_RESULT result = FMOD_Channel_IsPlaying(channel, &playing);
    if (result == FMOD_ERR_INVALID_HANDLE)
        return Channel::Invalid;
    return result == FMOD_OK && playing ? Channel::Playing : Channel::Ended;
}

inline Channel channelOfButton(int button)
{
    const auto it = buttonChannels.find(button);
    return channelOf(it == buttonChannels.end() ? nullptr : it->second);
}

// Waits up to ten seconds for a button's sound to end by itself; true when it has.
inline bool waitUntilEnded(int button)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (channelOfButton(button) == Channel::Playing && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return channelOfButton(button) != Channel::Playing;
}

inline std::ostream& operator<<(std::ostream& out, Channel channel)
{
    return out << (channel == Channel::Playing ? "playing" : channel == Channel::Ended ? "ended" : "invalid");
}

// A run in sound mode: the preset's samples made with sox and pre-loaded into
// the real engine on its silent output, and the default 5 x 7 grid.
class SoundButtons : public testing::Test
{
protected:
    // Button groups of the preset; a.wav (long) and short.wav are made in the
    // preset folder.
    void start(const QString& buttonGroups, bool developer = true)
    {
        home_ = std::make_unique<SettingsHome>(QStringLiteral("[System]\ndeveloper=") +
                                                   (developer ? QStringLiteral("true") : QStringLiteral("false")) +
                                                   QStringLiteral("\n"),
                                               buttonGroups);
        ASSERT_TRUE(home_->makeSample(QStringLiteral("p/a.wav"), 30.0));
        ASSERT_TRUE(home_->makeSample(QStringLiteral("p/short.wav"), 0.05));
        engine_ = std::make_unique<SoundEngineRun>();
        buttons_ = std::make_unique<QSoundButtons>(nullptr);
        buttons_->rows = 7;
        buttons_->columns = 5;
        const QStringList loading = logOf([&] { buttons_->preloadSounds(); });
        ASSERT_EQ(countStartingWith(loading, QStringLiteral("FMOD error")), 0) << loading.join('\n').toStdString();
    }

    void TearDown() override
    {
        buttons_.reset();
        engine_.reset();
        home_.reset();
    }

    template<typename Action> static QStringList logOf(Action action) { return logLines(loggedDuring(action)); }

    QStringList press(int button)
    {
        return logOf([&] { buttons_->play(button); });
    }

    QStringList release(int button)
    {
        return logOf([&] { buttons_->stop(button); });
    }

    std::unique_ptr<SettingsHome> home_;
    std::unique_ptr<SoundEngineRun> engine_;
    std::unique_ptr<QSoundButtons> buttons_;
};
