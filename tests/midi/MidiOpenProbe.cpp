// Opens one MIDI output port the way the server does and reports it; a MIDI
// error ends the process as it ends the server. Arguments: back-end name
// ("jack", ...) and port number.
#include "ConsoleLog.h"
#include "MidiOutput.h"

#include <QString>

int main(int argc, char* argv[])
{
    if (argc != 3)
        return 2;
    midiOutCreate(midiApiFromName(QString::fromUtf8(argv[1])));
    midiOutOpen(QString::fromUtf8(argv[2]).toUInt());
    logMessage("opened");
    midiOutDelete();
    return 0;
}
