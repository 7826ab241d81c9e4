#include "MidiPortListing.h"

#include "ConsoleLog.h"
#include "MidiOutput.h"

namespace {

const char* const separatorLine = "------------------------";

// Lists the ports of the output midiOut was just created for, or logs why
// it could not be.
void listCreated(const QString& error)
{
    if (!error.isEmpty()) {
        reportMidiError(error);
        return;
    }
    tryMidiListPorts();
    midiOutDelete();
}

} // namespace

void listMidiPortsOfEveryBackend()
{
    const QString defaultError = midiOutCreateError(RtMidi::UNSPECIFIED);
    const QString defaultName = midiBackendInUse();
    logMessage("RTMidi version: " + midiLibraryVersion() + " (bundled with '" + defaultName + "')");
    if (defaultError.isEmpty())
        logMessage(separatorLine);
    listCreated(defaultError);

    for (RtMidi::Api api : midiCompiledApis()) {
        if (midiApiName(api) == defaultName)
            continue;
        logMessage(separatorLine);
        logMessage("MIDI back end '" + midiApiName(api) + "':");
        listCreated(midiOutCreateError(api));
    }
}
