#pragma once

class PadSocketServer;

// Ties the pad page to what the engine knows for one run: which pads sound
// (watched only while a page is open), whether the output is heard and
// whether a take is being recorded.
// Undone when it goes, before the page server and the engine's run end.
// pages may be null (no page served).
class PadStateWiring
{
public:
    PadStateWiring(PadSocketServer* pages, bool soundMode);
    ~PadStateWiring();

    PadStateWiring(const PadStateWiring&) = delete;
    PadStateWiring& operator=(const PadStateWiring&) = delete;

private:
    PadSocketServer* pages_;
};
