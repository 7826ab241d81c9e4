/*
 * Turns notes from a MIDI input port into presses and releases on the control handler, and stores
 * learned notes in the preset. start() reads the settings, opens the port and registers the
 * learner last, once nothing can fail any more; an earlier exit returns null. From then on play()
 * receives the notes, while learn() arms learning_, which the next note-on uses up on its way to
 * store(). sounding_ ties a note-off to the pads its note-on pressed.
 */
#include "MidiPadInput.h"

#include "ConsoleLog.h"
#include "ControlHandler.h"
#include "EventModes.h"
#include "LogEscape.h"
#include "MidiInput.h"
#include "MidiOutput.h"
#include "MidiPadMap.h"
#include "QSoundButtons.h"
#include "SettingRead.h"
#include "Settings.h"
#include "SettingsWrite.h"

#include <algorithm>

namespace {

constexpr int kAllChannels = 0;
constexpr int kChannels = 16;

// The key into sounding_. Channels count from 0 here, so note 60 on the second channel gives 1 *
// 128 + 60 = 188, apart from 60 for the same note on the first.
int sounding(const MidiNoteEvent& event)
{
    return event.channel * MidiPadMap::kNotes + event.note;
}

// [System] midichannel: 0 (all) or 1 to 16; anything else is said and all
// channels are listened to.
int channelSetting()
{
    QVariant value;
    {
        SettingsGroup group(*mainSettings, QStringLiteral("System"));
        value = settingOrDefault(*mainSettings, Setting::systemMidichannel);
    }
    bool ok = false;
    // toInt clears ok for empty or non-numeric text, so that ends in the error below just as 17
    // does.
    const int channel = value.toString().trimmed().toInt(&ok);
    if (ok && channel >= 0 && channel <= kChannels)
        return channel;
    logMessage("Error: [System] midichannel='" + escapeForLog(value.toString()) +
               "' is not 0 (all channels) or a channel from 1 to 16; listening to all channels");
    return kAllChannels;
}

QString channelText(int channel)
{
    return channel == kAllChannels ? QStringLiteral("all channels") : "channel " + QString::number(channel) + " only";
}

void listPorts(const QStringList& names)
{
    if (names.isEmpty())
        logMessage("There are no MIDI input ports available!");
    else if (names.size() == 1)
        logMessage("There is 1 MIDI input port available.");
    else
        logMessage("There are " + QString::number(names.size()) + " MIDI input ports available.");
    // The index shown is the one start() later opens the port by.
    for (int i = 0; i < names.size(); ++i)
        logMessage("Input Port #" + QString::number(i) + ": " + names.at(i));
}

const QString playsOn = QStringLiteral("; the server plays on without MIDI input");

} // namespace

MidiPadInput::MidiPadInput(ControlHandler* handler, QSoundButtons* buttons, MidiPadMap& map, const QString& presetPath)
    : handler_(handler)
    , buttons_(buttons)
    , map_(map)
    , presetPath_(presetPath)
{ }

MidiPadInput::~MidiPadInput()
{
    // The learner holds a raw pointer to this object, so it is withdrawn before anything is torn
    // down.
    handler_->setLearner({});
    // The input thread ends before the handler it calls into may go.
    input_.reset();
}

std::unique_ptr<MidiPadInput> MidiPadInput::start(ControlHandler* handler, QSoundButtons* buttons, MidiPadMap& map,
                                                  const QString& presetPath, const QStringList& ownOutput)
{
    QString wanted, api;
    {
        SettingsGroup group(*mainSettings, QStringLiteral("System"));
        wanted = settingValue(*mainSettings, Setting::systemMidiin).toString().trimmed();
        api = settingValue(*mainSettings, Setting::systemMidiapi).toString();
    }
    // Checked before the channel is read, so a bad midichannel is not reported while MIDI input is
    // off.
    if (wanted.isEmpty())
        return nullptr;
    const int channel = channelSetting();

    std::unique_ptr<MidiPadInput> pads(new MidiPadInput(handler, buttons, map, presetPath));
    // A raw pointer is enough for the callbacks: the object stays at its heap address when the
    // unique_ptr is returned, and the destructor ends both users of it.
    MidiPadInput* self = pads.get();
    pads->input_ = std::make_unique<MidiInput>([self](const MidiNoteEvent& event) { self->play(event); }, channel);
    MidiInput& input = *pads->input_;
    const QString error = input.start(midiApiFromName(api));
    if (!error.isEmpty()) {
        logMessage("Error: MIDI input cannot start (Rtmidi error: " + error + ")" + playsOn);
        return nullptr;
    }
    logMessage("MIDI input: midiin=" + escapeForLog(wanted) + " on '" + input.backendName() + "', " +
               channelText(channel));
    const QStringList names = input.portNames();
    listPorts(names);
    const int port = pickMidiPort(names, wanted);
    if (port < 0) {
        logMessage("Error: [System] midiin='" + escapeForLog(wanted) +
                   "' names no MIDI input port (a port number as listed, or a part of a port's name)" + playsOn);
        return nullptr;
    }
    const QString& name = names.at(port);
    // A prefix is enough to refuse a port: an own name "Synth" also rules out "Synth 20:0". Empty
    // names are skipped because every string starts with an empty one, which would refuse every
    // port.
    for (const QString& own : ownOutput)
        if (!own.isEmpty() && name.startsWith(own)) {
            logMessage("Error: MIDI input port #" + QString::number(port) + " '" + name +
                       "' is where the server's MIDI output goes: the pads would play their own notes back" + playsOn);
            return nullptr;
        }
    const QString openError = input.open(unsigned(port));
    if (!openError.isEmpty()) {
        logMessage("Error: MIDI input port #" + QString::number(port) + " '" + name +
                   "' cannot be opened (Rtmidi error: " + openError + ")" + playsOn);
        return nullptr;
    }
    logMessage("MIDI input: the pads play from port #" + QString::number(port) + " '" + name + "'");
    handler->setLearner([self](int button) { self->learn(button); });
    return pads;
}

void MidiPadInput::play(const MidiNoteEvent& event)
{
    const int key = sounding(event);
    if (event.velocity == 0) {
        // The note-off of a hit that learn took is swallowed once; removing the entry lets the
        // note's next note-off release pads again.
        if (learnedHits_.remove(event.note) > 0)
            return;
        // take() also removes the entry and gives an empty list for an unknown key, so a stray or
        // repeated note-off releases nothing.
        const std::vector<int> pads = sounding_.take(key);
        for (int pad : pads)
            handler_->release(pad);
        return;
    }
    if (learning_ != 0) {
        const int button = learning_;
        // Disarmed before storing: a learn lasts for one note even if the store fails, and one
        // armed anew while store() reports its result is not wiped.
        learning_ = 0;
        learnedHits_.insert(event.note, true);
        store(button, event.note);
        return;
    }
    const std::vector<int>& pads = map_.padsOf(event.note);
    // Such a note leaves no entry in sounding_, so its note-off finds nothing to release.
    if (pads.empty()) {
        if (buttonEvent::developerMode())
            logMessage("midi.in: note=" + QString::number(event.note) +
                       " channel=" + QString::number(event.channel + 1) + " plays no pad");
        return;
    }
    // Kept, so that the note-off releases exactly these pads even when a
    // learn or a reload has changed the map in between.
    const std::vector<int> pressed = pads;
    sounding_.insert(key, pressed);
    for (int pad : pressed)
        handler_->press(pad, event.velocity);
}

void MidiPadInput::learn(int button)
{
    if (button == 0) {
        if (learning_ != 0)
            logMessage("MIDI learn of pad " + QString::number(learning_) + " cancelled");
        learning_ = 0;
        return;
    }
    // Multiplied in 64 bits so that large dimensions cannot overflow an int, with negatives taken
    // as 0, since -2 by -3 would otherwise count as 6 pads. 4 rows of 8 columns accept buttons 1
    // to 32.
    const qint64 pads = qint64(std::max(buttons_->rows, 0)) * std::max(buttons_->columns, 0);
    if (button < 1 || button > pads) {
        handler_->learned(button, MidiPadMap::kNoNote, QStringLiteral("no such pad"));
        return;
    }
    // Replaces a learn still waiting for another pad; a refused button above leaves that one
    // armed.
    learning_ = button;
    logMessage("MIDI learn: the next note from the MIDI input becomes the note of pad " + QString::number(button));
}

void MidiPadInput::store(int button, int note)
{
    const QString group = QStringLiteral("button") + buttons_->buttonGroupName(button);
    const QString problem =
        storeSettingLine(presetPath_, group, settingName(Setting::padMidinote), QString::number(note));
    if (!problem.isEmpty()) {
        logMessage("Error: MIDI learn: [" + group + "] midinote=" + QString::number(note) +
                   " was not stored: " + problem);
        handler_->learned(button, MidiPadMap::kNoNote, problem);
        return;
    }
    // The map follows only after the file has been written, so a failed store leaves the pad
    // playing on its old note, as the preset still says.
    map_.assign(button, note);
    logMessage("MIDI learn: pad " + QString::number(button) + " plays on note " + QString::number(note) + " ([" +
               group + "] midinote=" + QString::number(note) + " stored in preset.ini)");
    handler_->learned(button, note, QString());
}
