#include "PadStateWiring.h"

#include "PadSocketServer.h"
#include "PadVoices.h"
#include "SoundSystem.h"

PadStateWiring::PadStateWiring(PadSocketServer* pages, bool soundMode)
    : pages_(pages)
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
}

PadStateWiring::~PadStateWiring()
{
    if (!pages_)
        return;
    soundWatchPads(nullptr);
    soundWatchOutput(nullptr);
    pages_->onPagesOpen(nullptr);
}
