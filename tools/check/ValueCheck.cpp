/*
 * Judges one setting's value by the type of its schema row and returns a phrase that follows the
 * value in a report, such as "is not a number", or empty text when there is nothing to say.
 * valueProblem is the way in: it settles host names, choke fades and lists, then hands single
 * values to singleValueProblem, which picks the helper for the type. Many helpers run a parser
 * that reports success, drop the parsed result and keep only the verdict. The functions share no
 * state, so they can be called in any order. The small text helpers at the end build the common
 * parts of the messages.
 */
#include "ValueCheck.h"

#include "ChokeGroups.h"
#include "LaunchQuantize.h"
#include "ListenAddress.h"
#include "MasterVolume.h"
#include "MidiListParser.h"
#include "MidiOutput.h"
#include "MidiPadMap.h"
#include "NearestName.h"
#include "NoteTable.h"
#include "OutputTable.h"
#include "PadDrumKeys.h"
#include "PadLayers.h"
#include "SettingRead.h"
#include "VelocityCurve.h"

#include <RtMidi.h>

namespace {

QStringList wordsOf(const SettingKey& row)
{
    return settingWords(row.id);
}

QStringList noteNames()
{
    QStringList names;
    for (const NoteEntry& entry : noteTable)
        names << entry.name;
    return names;
}

// Only picks which message valueProblem gives for a list. Tempo and Quantum are not included, so a
// list there gets the advice to use double quotes.
bool numeric(SettingType type)
{
    return type == SettingType::Integer || type == SettingType::Unsigned || type == SettingType::Number ||
           type == SettingType::StopPolicy || type == SettingType::MasterVolume;
}

// One of a row's words, compared exactly; otherwise says what the server does
// with any other value.
QString wordProblem(const SettingKey& row, const QString& text, const char* otherwise, bool suggest)
{
    const QStringList words = wordsOf(row);
    // The comparison is case-sensitive, and empty text passes only if the row lists an empty word.
    if (words.contains(text))
        return QString();
    // The suggestion disappears when no word is close enough. For a text of up to eight letters
    // nearestName allows a cost of 4, which is two letters changed, added or left out; a
    // nine-letter text allows 6.
    return QStringLiteral("is not one of ") + oneOf(words) + QStringLiteral(" (") + QLatin1String(otherwise) +
           QStringLiteral(")") + (suggest ? didYouMean(nearestName(text, words)) : QString());
}

QString booleanProblem(const QVariant& value, const QString& text)
{
    // These are the spellings that QVariant reads as their plain meaning. It takes a string as
    // false only when it is empty, "0" or "false" in either case, so "no" and "off" are left out:
    // they read as true and are reported that way below.
    static const QStringList plain = {"true", "false", "1", "0", "yes", "on"};
    if (text.isEmpty())
        return QStringLiteral("is empty, which reads as false (not the default)");
    if (plain.contains(text, Qt::CaseInsensitive))
        return QString();
    return QStringLiteral("is not a boolean: it reads as ") +
           (value.toBool() ? QStringLiteral("true") : QStringLiteral("false")) +
           QStringLiteral("; write true or false");
}

QString integerProblem(const SettingKey& row, const QVariant& value)
{
    bool ok = true;
    // A failed conversion returns 0 and clears ok, so text such as "1.5" is reported rather than
    // passing as a real zero.
    const int number = value.toInt(&ok);
    if (!ok)
        return QStringLiteral("is not a whole number (it reads as 0)");
    // Only a stop policy is held to the row's minimum and maximum here; an Integer row passes with
    // whatever number was converted. The message spells out 0, 1 or 2, so it has to change along
    // with the row's limits.
    if (row.type == SettingType::StopPolicy && (number < row.minimum || number > row.maximum))
        return QStringLiteral("is not a stop policy: 0, 1 or 2");
    return QString();
}

QString unsignedProblem(const QVariant& value)
{
    bool ok = true;
    // Only the flag matters. A minus sign makes the conversion fail, so "-1" is reported.
    value.toUInt(&ok);
    return ok ? QString() : QStringLiteral("is not a whole number from 0 up (it reads as 0)");
}

QString numberProblem(const QVariant& value)
{
    bool ok = true;
    value.toFloat(&ok);
    return ok ? QString() : QStringLiteral("is not a number (it reads as 0; the decimal mark is a point)");
}

QString outputProblem(const QString& text)
{
    if (knownOutputName(text))
        return QString();
    // outputNameList is one text, cut here at comma and space to get the candidates. With another
    // separator there, the whole list would count as a single name and suggestions would be lost.
    return QStringLiteral("is not an output name (it means auto)") +
           didYouMean(nearestName(text, outputNameList().split(QStringLiteral(", ")))) + QStringLiteral("; known: ") +
           outputNameList();
}

QString midiChannelProblem(const SettingKey& row, const QString& text)
{
    bool ok = false;
    const int channel = text.trimmed().toInt(&ok);
    // The limits come from the row while the message names 0 and 1 to 16, so the two must be kept
    // in step.
    if (ok && channel >= row.minimum && channel <= row.maximum)
        return QString();
    return QStringLiteral("is not 0 (all channels) or a channel from 1 to 16 (all channels are listened to)");
}

QString midiListProblem(const QString& text)
{
    // Stops at the first bad byte, so a list with several mistakes shows one at a time. A text
    // that parses to no messages has no problem.
    for (const MidiListMessage& message : parseMidiList(text)) {
        for (const MidiListByte& byte : message) {
            if (!byte.converts)
                return QStringLiteral("holds ") + quoted(byte.text) +
                       QStringLiteral(", which is not a byte (decimal, or hexadecimal as 0x90)");
            if (byte.value > 255)
                return QStringLiteral("holds ") + byte.text +
                       QStringLiteral(", beyond 255, the largest value of a byte");
        }
    }
    return QString();
}

QString midiNoteProblem(const QString& text)
{
    // Empty gives the pad no note on purpose; anything else must name one.
    if (text.trimmed().isEmpty() || midiNoteFromText(text))
        return QString();
    return QStringLiteral("is not a MIDI note (0 to 127, or a note name from C-0 to D#10; the pad plays on no note)");
}

QString noteProblem(const QString& text)
{
    // Starts below zero so that a ratio of zero or more can only have come from noteLookup, which
    // marks the name as found.
    float ratio = -1.0f;
    noteLookup(ratio, text);
    if (ratio >= 0.0f)
        return QString();
    return QStringLiteral("is not a note name (G#-1 to D#10, middle C is C-5, sharps as C#5)") +
           didYouMean(nearestName(text, noteNames()));
}

QString velocityProblem(const QString& text)
{
    VelocityRange range;
    if (parseVelocityRange(text, range))
        return QString();
    // The fallback text comes from defaultVelocityText, so the message follows a change of the
    // default.
    return QStringLiteral("is not a velocity range LO-HI from 1 to 127, such as 1-63 (it reads as ") +
           defaultVelocityText() + QStringLiteral(")");
}

QString velocityCurveProblem(const QString& text)
{
    VelocityCurve curve;
    if (velocityCurveFromName(text, curve))
        return QString();
    return QStringLiteral("is not one of ") + oneOf(velocityCurveNames()) + QStringLiteral(" (it means ") +
           quoted(velocityCurveName(kDefaultVelocityCurve)) + QStringLiteral(")") +
           didYouMean(nearestName(text, velocityCurveNames()));
}

QString chokeFadeProblem(const QVariant& value)
{
    // A list is no number either: it too means the default.
    float milliseconds = 0;
    if (chokeFadeFromSetting(value, milliseconds))
        return QString();
    return QStringLiteral("is not a fade in milliseconds from 0 to ") + QString::number(kMaxChokeFadeMs) +
           QStringLiteral(" (it means ") + QString::number(kDefaultChokeFadeMs) + QStringLiteral(")");
}

QString quantizeProblem(const QVariant& value)
{
    PadQuantize quantize;
    if (quantizeFromSetting(value, quantize))
        return QString();
    return QStringLiteral("is not off, beat, bar or a number of beats above 0 up to ") +
           QString::number(kMaxQuantizeBeats) + QStringLiteral(" (it means off)");
}

QString tempoProblem(const QVariant& value)
{
    double tempo = 0;
    if (tempoFromSetting(value, tempo))
        return QString();
    // A default-constructed BeatTimeline supplies the fallback tempo, so the message needs no
    // number of its own.
    return QStringLiteral("is not a tempo from ") + QString::number(kMinTempo) + QStringLiteral(" to ") +
           QString::number(kMaxTempo) + QStringLiteral(" beats a minute (it means ") +
           QString::number(BeatTimeline{}.tempo) + QStringLiteral(")");
}

QString quantumProblem(const QVariant& value)
{
    double quantum = 0;
    if (quantumFromSetting(value, quantum))
        return QString();
    return QStringLiteral("is not a number of beats to a bar above 0 up to ") + QString::number(kMaxQuantum) +
           QStringLiteral(" (it means ") + QString::number(BeatTimeline{}.quantum) + QStringLiteral(")");
}

// The value is one value (no list); judged by what the row's type means.
QString singleValueProblem(const SettingKey& row, const QVariant& value, const QString& text)
{
    // There is no default case, which lets a compiler warn when a new SettingType is not handled.
    // Until it is, such a value falls through to the final return and counts as having no problem.
    switch (row.type) {
    case SettingType::Text:
    case SettingType::Port: // judged with the other ports, as the server takes them
    // HostNames and ChokeFade have already been answered by valueProblem; they stand here to
    // complete the switch.
    case SettingType::HostNames:
    case SettingType::ChokeFade:
        return QString();
    case SettingType::Boolean:
        return booleanProblem(value, text);
    case SettingType::Integer:
    case SettingType::StopPolicy:
        return integerProblem(row, value);
    case SettingType::Unsigned:
        return unsignedProblem(value);
    case SettingType::Number:
        return numberProblem(value);
    case SettingType::MasterVolume:
        return masterVolumeFromSetting(value).valid
                   ? QString()
                   : QStringLiteral("is not a number from 0 to ") + QString::number(MasterVolumeSetting::kMaximum);
    case SettingType::Output:
        return outputProblem(text);
    case SettingType::Address:
        return listenAddressFromText(text)
                   ? QString()
                   : QStringLiteral("is not an IP address (such as 127.0.0.1); the server does not start");
    case SettingType::MidiApi:
        // Empty text is accepted without a lookup; other text is refused when the lookup gives
        // UNSPECIFIED.
        return text.isEmpty() || midiApiFromName(text) != RtMidi::UNSPECIFIED
                   ? QString()
                   : QStringLiteral("is not a MIDI system of this build (alsa, jack, or empty)");
    case SettingType::MidiChannel:
        return midiChannelProblem(row, text);
    case SettingType::Deprecated:
        // The key itself is the problem, so the value is not looked at. The text names usemidi, so
        // another row of this type would need its own wording.
        return QStringLiteral("is not read here; usemidi belongs in [Global] of the preset");
    case SettingType::Action:
        return wordProblem(row, text, "a press does nothing", true);
    case SettingType::Loop:
        return wordProblem(row, text, "it loads without a loop", true);
    case SettingType::ChannelMode:
        return wordProblem(row, text, "it means free", false);
    case SettingType::LayerSelect:
        return wordProblem(row, text, "it means roundrobin", true);
    case SettingType::RecordFormat:
        return wordProblem(row, text, "it records FLAC", true);
    case SettingType::MidiList:
        return midiListProblem(text);
    case SettingType::MidiNote:
        return midiNoteProblem(text);
    case SettingType::Note:
        return noteProblem(text);
    case SettingType::Velocity:
        return velocityProblem(text);
    case SettingType::VelocityCurve:
        return velocityCurveProblem(text);
    case SettingType::Quantize:
        return quantizeProblem(value);
    case SettingType::Tempo:
        return tempoProblem(value);
    case SettingType::Quantum:
        return quantumProblem(value);
    }
    return QString();
}

} // namespace

QString writtenValue(const QVariant& value)
{
    // toString gives empty text for a list of several items, so the items are joined again: "0"
    // and "5" become "0,5".
    if (value.type() == QVariant::StringList)
        return value.toStringList().join(QLatin1Char(','));
    return value.toString();
}

QString quoted(const QString& text)
{
    return QLatin1Char('"') + text + QLatin1Char('"');
}

QString oneOf(const QStringList& values)
{
    QStringList q;
    for (const QString& v : values)
        q << quoted(v);
    return q.join(QStringLiteral(", "));
}

QString didYouMean(const QString& nearest)
{
    // Empty in, empty out lets callers append the result without a test; the leading space
    // separates it from the phrase before it.
    return nearest.isEmpty() ? QString() : QStringLiteral(" (did you mean ") + quoted(nearest) + QStringLiteral("?)");
}

QString valueProblem(const SettingKey& row, const QVariant& value)
{
    // Host names, one or a list: the server takes any.
    if (row.type == SettingType::HostNames)
        return QString();
    // Must come before the list test, because chokeFadeProblem judges lists itself and names the
    // default that applies.
    if (row.type == SettingType::ChokeFade)
        return chokeFadeProblem(value);
    // QSettings splits an unquoted INI value at its commas, so 0,5 arrives as the list "0", "5".
    // That is why the message for number types mentions the decimal mark, while text types are
    // told to use double quotes.
    if (value.type() == QVariant::StringList)
        return numeric(row.type)
                   ? QStringLiteral("is not a number (it reads as 0; the decimal mark is a point)")
                   : QStringLiteral(
                         "is read as a list, which the server reads as empty; put the value in double quotes");
    return singleValueProblem(row, value, writtenValue(value));
}
