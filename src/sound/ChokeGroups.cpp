#include "ChokeGroups.h"

#include "SoundSystemExtensions.h"

#include <QHash>

#include <algorithm>

namespace {

struct GroupVoice
{
    int button;
    FMOD_CHANNEL* channel;
};

QHash<QString, std::vector<GroupVoice>>& groups()
{
    static QHash<QString, std::vector<GroupVoice>> byName;
    return byName;
}

// A voice that ended, was stopped or was taken over answers with an invalid
// handle, which is what it is asked for here, not a fault to report.
bool stillRings(FMOD_CHANNEL* channel)
{
    FMOD_BOOL playing = 0;
    return FMOD_Channel_IsPlaying(channel, &playing) == FMOD_OK && playing;
}

} // namespace

std::vector<int> chokeGroupPress(const QString& group, int button, float fadeMs)
{
    std::vector<int> choked;
    if (group.isEmpty())
        return choked;
    const auto entry = groups().find(group);
    if (entry == groups().end())
        return choked;
    std::vector<GroupVoice>& voices = entry.value();
    std::size_t kept = 0;
    for (const GroupVoice& voice : voices) {
        if (voice.button == button) {
            if (stillRings(voice.channel))
                voices[kept++] = voice;
            continue;
        }
        if (channelStopWithFade(voice.channel, fadeMs) == FMOD_OK &&
            std::find(choked.begin(), choked.end(), voice.button) == choked.end())
            choked.push_back(voice.button);
    }
    voices.resize(kept);
    if (voices.empty())
        groups().erase(entry);
    return choked;
}

void chokeGroupJoin(const QString& group, int button, FMOD_CHANNEL* channel)
{
    if (group.isEmpty() || !channel)
        return;
    std::vector<GroupVoice>& voices = groups()[group];
    // A reused channel keeps its handle: it is in the group once.
    for (const GroupVoice& voice : voices)
        if (voice.channel == channel)
            return;
    voices.push_back({button, channel});
}

void chokeGroupsClear()
{
    groups().clear();
}
