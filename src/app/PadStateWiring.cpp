#include "PadStateWiring.h"

#include "PadSocketServer.h"
#include "PadVoices.h"
#include "PresetReload.h"
#include "SoundSystem.h"

PadStateWiring::PadStateWiring(PadSocketServer* pages, PresetReload* reload, bool soundMode)
    : pages_(pages)
    , reload_(reload)
{
    if (!pages_)
        return;
    // MIDI mode has no audio output to miss.
    pages_->setSoundOutput(!soundMode || soundOutputHeard());
    if (soundMode) {
        soundWatchOutput([pages](bool heard) { pages->setSoundOutput(heard); });
        pages_->onPagesOpen([pages](bool open) {
            if (open)
                soundWatchPads([pages](int button, bool playing) { pages->padPlaying(button, playing); });
            else
                soundWatchPads(nullptr);
        });
    }
    if (reload)
        reload->onReloaded([pages] { pages->refreshGrid(); });
}

PadStateWiring::~PadStateWiring()
{
    if (!pages_)
        return;
    soundWatchPads(nullptr);
    soundWatchOutput(nullptr);
    pages_->onPagesOpen(nullptr);
    if (reload_)
        reload_->onReloaded(nullptr);
}
