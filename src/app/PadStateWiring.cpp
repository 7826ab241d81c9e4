#include "PadStateWiring.h"

#include "PadSocketServer.h"
#include "PadVoices.h"
#include "SoundRecording.h"
#include "SoundSystem.h"

PadStateWiring::PadStateWiring(PadSocketServer* pages, bool soundMode)
    : pages_(pages)
{
    if (!pages_)
        return;
    // MIDI mode has no audio output to miss.
    pages_->setSoundOutput(!soundMode || soundOutputHeard());
    if (soundMode) {
        // A run's sound system starts without a take; asked all the same,
        // so pages never learn it from anything but the engine.
        pages_->setRecording(soundRecording(), soundRecordingFile());
        soundWatchRecording([pages](bool on, const QString& file) { pages->setRecording(on, file); });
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
    soundWatchRecording(nullptr);
    pages_->onPagesOpen(nullptr);
}
