#include "QSoundButtons.h"

#include "ConsoleLog.h"
#include "MidiListParser.h"
#include "MidiOutput.h"

#include <QByteArray>

// A byte that does not convert is sent as 0, and only the low 8 bits of a
// value are kept.
void QSoundButtons::sendMidiList(const QString& list, const QString& prefix, bool developer)
{
    for (const MidiListMessage& elements : parseMidiList(list)) {
        QByteArray message;
        message.reserve(int(elements.size()));
        for (std::size_t i = 0; i < elements.size(); ++i) {
            const MidiListByte& element = elements[i];
            if (developer) {
                // The line shows the bytes as written and is complete before
                // the message goes out.
                const QString lineEnd = i == elements.size() - 1 ? QStringLiteral("\n") : QString();
                if (i == 0)
                    logMessage(prefix + element.text + lineEnd, false);
                else
                    logRaw(QLatin1Char(',') + element.text + lineEnd);
            }
            message.append(char(element.value & 0xFF));
        }
        midiSend(message);
    }
}
