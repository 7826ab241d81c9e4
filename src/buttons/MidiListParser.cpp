/*
 * Splits a list into messages at "|" and each message into elements at ",", keeping an element's
 * text beside its number.
 */
#include "MidiListParser.h"

#include <QStringList>

std::vector<MidiListMessage> parseMidiList(const QString& list)
{
    std::vector<MidiListMessage> messages;
    for (const QString& text : list.split(QLatin1Char('|'))) {
        // An empty part ends the whole list: "1,2||3" yields one message.
        if (text.isEmpty())
            break;
        MidiListMessage message;
        for (const QString& element : text.split(QLatin1Char(','))) {
            // Only a lowercase prefix selects base 16: "0x90" gives 144, "0X90" fails and gives 0.
            const bool hex = element.startsWith(QLatin1String("0x"));
            bool converts = false;
            const uint value = element.toUInt(&converts, hex ? 16 : 10);
            message.push_back({element, converts, value});
        }
        messages.push_back(std::move(message));
    }
    return messages;
}
