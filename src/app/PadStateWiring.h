#pragma once

class PadSocketServer;
class PresetReload;

// Ties the pad page to what the engine knows for one run: which pads sound
// (watched only while a page is open), whether the output is heard, and the
// preset read again on a save. Undone when it goes, before the page server
// and the engine's run end. Any of the pointers may be null.
class PadStateWiring
{
public:
    PadStateWiring(PadSocketServer* pages, PresetReload* reload, bool soundMode);
    ~PadStateWiring();

    PadStateWiring(const PadStateWiring&) = delete;
    PadStateWiring& operator=(const PadStateWiring&) = delete;

private:
    PadSocketServer* pages_;
    PresetReload* reload_;
};
