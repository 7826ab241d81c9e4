#include "MidiOutput.h"

#include "ConsoleLog.h"

#include <iostream>
#include <string>
#include <vector>

std::unique_ptr<RtMidiOut> midiOut;

// The same on ALSA and JACK, so that connections made by name in a patchbay
// or a session manager still find the server after it moved to another back
// end.
const char* const midiClientName = "tambrix";

namespace {

QString errorText(const RtMidiError& error)
{
    return QString::fromLatin1(error.getMessage().data(), int(error.getMessage().size()));
}

void report(const RtMidiError& error)
{
    reportMidiError(errorText(error));
}

// An RtMidi error leaves the output in an undefined state, and the server has
// no way to go on without its MIDI port: say what happened and stop.
[[noreturn]] void reportAndTerminate(const RtMidiError& error)
{
    report(error);
    terminateServer();
}

void terminateUnless(bool succeeded)
{
    if (!succeeded)
        terminateServer();
}

// Written the way RtMidi writes its own warnings, so that ours and the
// library's look alike on the console.
void warn(const char* text)
{
    std::cerr << '\n' << text << "\n\n";
}

} // namespace

QString midiLibraryVersion()
{
    return QStringLiteral(RTMIDI_VERSION);
}

QString midiBackendName()
{
    // The first back end RtMidi tries when no API is asked for.
    const std::vector<RtMidi::Api> apis = midiCompiledApis();
    return apis.empty() ? midiApiName(RtMidi::RTMIDI_DUMMY) : midiApiName(apis.front());
}

QString midiApiName(RtMidi::Api api)
{
    return QString::fromStdString(RtMidi::getApiName(api));
}

std::vector<RtMidi::Api> midiCompiledApis()
{
    std::vector<RtMidi::Api> apis;
    RtMidi::getCompiledApi(apis);
    std::vector<RtMidi::Api> real;
    for (RtMidi::Api api : apis)
        if (api != RtMidi::RTMIDI_DUMMY)
            real.push_back(api);
    return real;
}

QString midiBackendInUse(RtMidi::Api requested)
{
    if (midiOut)
        return midiApiName(midiOut->getCurrentApi());
    if (requested != RtMidi::UNSPECIFIED)
        return midiApiName(requested);
    return midiBackendName();
}

void reportMidiError(const QString& text)
{
    logMessage("Rtmidi error: " + text);
}

RtMidi::Api midiApiFromName(const QString& name)
{
    if (name.isEmpty())
        return RtMidi::UNSPECIFIED;
    return RtMidi::getCompiledApiByName(name.toStdString());
}

QString midiOutCreateError(RtMidi::Api api)
{
    try {
        midiOut = std::make_unique<RtMidiOut>(api, midiClientName);
        return QString();
    } catch (const RtMidiError& error) {
        midiOut.reset();
        return errorText(error);
    }
}

bool tryMidiOutCreate(RtMidi::Api api)
{
    const QString error = midiOutCreateError(api);
    if (!error.isEmpty())
        reportMidiError(error);
    return error.isEmpty();
}

bool tryMidiListPorts()
{
    try {
        const unsigned int count = midiOut->getPortCount();
        if (count == 0) {
            logMessage("There are no MIDI output ports available! Saaad D:");
            return true;
        }
        if (count == 1)
            logMessage("There is 1 MIDI output port available.");
        else
            logMessage("There are " + QString::number(count) + " MIDI output ports available.");
        for (unsigned int i = 0; i < count; ++i) {
            const std::string name = midiOut->getPortName(i);
            logMessage("Output Port #" + QString::number(i) + ": " +
                       QString::fromLatin1(name.data(), int(name.size())));
        }
        return true;
    } catch (const RtMidiError& error) {
        report(error);
        return false;
    }
}

bool tryMidiOutOpen(unsigned int port)
{
    try {
        // Not every back end refuses a port that does not exist: JACK only
        // warns and then opens a port connected to nothing, and the server
        // would run with its MIDI going nowhere. Refuse it here for all.
        if (port >= midiOut->getPortCount())
            throw RtMidiError("RtMidiOut::openPort: the 'portNumber' argument (" + std::to_string(port) +
                                  ") is invalid.",
                              RtMidiError::INVALID_PARAMETER);
        midiOut->openPort(port, "RtMidi Output");
        return true;
    } catch (const RtMidiError& error) {
        report(error);
        return false;
    }
}

void midiOutCreate(RtMidi::Api api)
{
    terminateUnless(tryMidiOutCreate(api));
}

void midiListPorts()
{
    terminateUnless(tryMidiListPorts());
}

void midiOutOpen(unsigned int port)
{
    terminateUnless(tryMidiOutOpen(port));
}

void midiSend(const QByteArray& message)
{
    // The back ends disagree on these cases, so they are settled here, the
    // same way for all: nothing is sent. JACK queues a message sent while no
    // port is open and delivers it once one is, throws a standard exception
    // (not an RtMidiError) on an empty message and sends a long one whole;
    // ALSA parses the bytes as a stream and sends whatever events they make.
    if (!midiOut || !midiOut->isPortOpen())
        return;
    if (message.isEmpty()) {
        warn("RtMidiOut::sendMessage: message argument is empty!");
        return;
    }
    if (message.size() > 3 && static_cast<unsigned char>(message.at(0)) != 0xF0) {
        warn("RtMidiOut::sendMessage: message size is greater than 3 bytes (and not sysex)!");
        return;
    }
    const std::vector<unsigned char> bytes(message.cbegin(), message.cend());
    try {
        midiOut->sendMessage(&bytes);
    } catch (const RtMidiError& error) {
        reportAndTerminate(error);
    }
}

void midiOutDelete()
{
    midiOut.reset();
}
