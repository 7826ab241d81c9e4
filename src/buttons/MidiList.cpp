#include "QSoundButtons.h"

#include "ConsoleLog.h"
#include "MidiOutput.h"

#include <QByteArray>
#include <QStringList>

// A MIDI list is messages separated by "|", each made of byte values separated
// by ",": decimal, or hexadecimal with a lower-case "0x" prefix. The list ends
// at its first empty message. A byte that does not convert is sent as 0, and
// only the low 8 bits of a value are kept.
void QSoundButtons::sendMidiList(const QString& list, const QString& prefix, bool developer)
{
    const QStringList messages = list.split(QLatin1Char('|'));
    for (const QString& text : messages) {
        if (text.isEmpty())
            break;

        const QStringList elements = text.split(QLatin1Char(','));
        QByteArray message;
        message.reserve(elements.size());
        for (int i = 0; i < elements.size(); ++i) {
            const QString& element = elements.at(i);
            if (developer) {
                // The line shows the bytes as written and is complete before
                // the message goes out.
                const QString lineEnd = i == elements.size() - 1 ? QStringLiteral("\n") : QString();
                if (i == 0)
                    logMessage(prefix + element + lineEnd, false);
                else
                    logRaw(QLatin1Char(',') + element + lineEnd);
            }
            const bool hex = element.startsWith(QLatin1String("0x"));
            const uint value = element.toUInt(nullptr, hex ? 16 : 10);
            message.append(char(value & 0xFF));
        }
        midiSend(message);
    }
}
