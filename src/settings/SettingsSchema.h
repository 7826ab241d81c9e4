#pragma once

#include <cstddef>

// Every group and key that the server, the tools and the pad page read from
// tambrix.ini and preset.ini: its type, its default, its range or words, and
// what it means. A read names its row (readSetting and friends in
// SettingRead.h), tambrix-check judges a file by these rows, and the guide's
// key tables are checked against them, so a key is named, typed and
// defaulted in this one place.

// How a value is judged. Readers still convert as each one always has (a
// boolean with toBool, an integer with toInt, ...); the type says what the
// value is meant to be, and tambrix-check says when it is not.
enum class SettingType {
    Text,          // any one value (a list of unquoted commas reads as empty)
    Boolean,       // empty, 0 and false are no; anything else is yes
    Integer,       // decimal; not a number reads as 0
    Unsigned,      // decimal from 0 up; not a number reads as 0
    Number,        // decimal with a point; not a number reads as 0
    Action,        // one of the row's words; anything else does nothing
    Loop,          // one of the row's words; anything else loads without a loop
    ChannelMode,   // one of the row's words; anything else means free
    LayerSelect,   // one of the row's words; anything else means roundrobin
    RecordFormat,  // one of the row's words; anything else records FLAC
    StopPolicy,    // 0, 1 or 2
    Port,          // 0 to 65535, as written; anything else turns that port off
    Address,       // an IP address, or empty for every address
    HostNames,     // host names separated by commas, any
    Output,        // an output name of the sound system
    MidiApi,       // a MIDI system of RtMidi, or empty
    MasterVolume,  // 0 to the master volume's ceiling
    MidiChannel,   // 0 (all) or 1 to 16
    MidiList,      // MIDI messages as bytes
    MidiNote,      // 0 to 127 or a note name; empty plays on no note
    Note,          // a name of the note table
    Velocity,      // LO-HI within 1 to 127
    VelocityCurve, // a velocity curve's name
    ChokeFade,     // milliseconds, minimum to maximum
    Quantize,      // off, beat, bar or a number of beats
    Tempo,         // beats a minute, minimum to maximum
    Quantum,       // beats to a bar, above 0 up to maximum
    Deprecated,    // not read here: only its presence is told
};

// One row per key, in the order of settingSchema.
enum class Setting : std::size_t {
    presetName,
    serverPort,
    serverPresetsync,
    serverAddress,
    serverWebport,
    serverWebhosts,
    serverOscport,
    systemHardware,
    systemDeveloper,
    systemOutput,
    systemBufferlength,
    systemNumbuffers,
    systemMidiport,
    systemMidiapi,
    systemVolume,
    systemAutoreload,
    systemUsemidi,
    systemRecorddir,
    systemRecordformat,
    systemMidiin,
    systemMidichannel,
    linkEnabled,
    linkTempo,
    linkQuantum,
    globalColumns,
    globalRows,
    globalUsemidi,
    globalLandscape,
    globalVelcurve,
    globalChokefade,
    globalQuantize,
    globalQuantizestop,
    keyword,
    padAction,
    padData,
    padLoop,
    padNote,
    padChannelmode,
    padVolume,
    padPanning,
    padBackwards,
    padStoppolicy,
    padMidiplay,
    padMidistop,
    padLabel,
    padVelocity,
    padGain,
    padSelect,
    padVelcurve,
    padChoke,
    padChokefade,
    padMidinote,
    padQuantize,
    padQuantizestop,
    padLayerData,
    padLayerVelocity,
    padLayerGain,
    count
};

// The groups of the two files. A pad's keys lie in its own group, "button"
// and its place in the grid; the rows name them by kPadGroup.
constexpr const char* kPresetGroup = "Preset";
constexpr const char* kServerGroup = "Server";
constexpr const char* kSystemGroup = "System";
constexpr const char* kLinkGroup = "Link";
constexpr const char* kGlobalGroup = "Global";
constexpr const char* kKeywordGroup = "Keyword";
constexpr const char* kPadGroup = "button";

enum class SettingFile { Main, Preset };

struct SettingKey
{
    Setting id;
    SettingFile file;
    const char* group;
    const char* key; // empty for [Keyword], whose keys are any names
    SettingType type;
    const char* defaultValue; // as it would be written in the file; "" is empty
    double minimum;           // the range a number keeps to (both 0: none)
    double maximum;
    const char* words;       // the values a word key takes, separated by blanks
    int firstNumber;         // numbered keys: key2 ... key32 (0: not numbered)
    int lastNumber;          //
    const char* description; // one line, for whoever reads the table
};

inline constexpr SettingKey settingSchema[] = {
    {Setting::presetName, SettingFile::Main, kPresetGroup, "preset", SettingType::Text, "", 0, 0, "", 0, 0,
     "the folder of the current preset in the home directory; written by a preset switch"},
    {Setting::serverPort, SettingFile::Main, kServerGroup, "port", SettingType::Integer, "3455", 0, 0, "", 0, 0,
     "the UDP port of the control datagrams, its low 16 bits; 0 lets the system pick one"},
    {Setting::serverPresetsync, SettingFile::Main, kServerGroup, "presetsync", SettingType::Boolean, "true", 0, 0, "",
     0, 0, "a preset switch restarts the server with the new preset at once"},
    {Setting::serverAddress, SettingFile::Main, kServerGroup, "address", SettingType::Address, "", 0, 0, "", 0, 0,
     "the one local address to listen on; empty: every address"},
    {Setting::serverWebport, SettingFile::Main, kServerGroup, "webport", SettingType::Port, "3455", 0, 65535, "", 0, 0,
     "the TCP port of the pad page (its WebSocket on the port above); missing: the value of port, 0: off"},
    {Setting::serverWebhosts, SettingFile::Main, kServerGroup, "webhosts", SettingType::HostNames, "", 0, 0, "", 0, 0,
     "more host names the pad page may be opened by, separated by commas"},
    {Setting::serverOscport, SettingFile::Main, kServerGroup, "oscport", SettingType::Port, "0", 0, 65535, "", 0, 0,
     "the UDP port of OSC messages; 0: off"},
    {Setting::systemHardware, SettingFile::Main, kSystemGroup, "hardware", SettingType::Boolean, "false", 0, 0, "", 0,
     0, "samples are made for hardware mixing instead of software mixing"},
    {Setting::systemDeveloper, SettingFile::Main, kSystemGroup, "developer", SettingType::Boolean, "false", 0, 0, "", 0,
     0, "every press and release writes a line saying what it did"},
    {Setting::systemOutput, SettingFile::Main, kSystemGroup, "output", SettingType::Output, "auto", 0, 0, "", 0, 0,
     "where the sound goes; an unknown name means auto"},
    {Setting::systemBufferlength, SettingFile::Main, kSystemGroup, "bufferlength", SettingType::Unsigned, "16", 0, 0,
     "", 0, 0, "the audio block length in frames"},
    {Setting::systemNumbuffers, SettingFile::Main, kSystemGroup, "numbuffers", SettingType::Integer, "128", 0, 0, "", 0,
     0, "the number of blocks in the device buffer"},
    {Setting::systemMidiport, SettingFile::Main, kSystemGroup, "midiport", SettingType::Unsigned, "0", 0, 0, "", 0, 0,
     "the number of the MIDI output port of a MIDI preset"},
    {Setting::systemMidiapi, SettingFile::Main, kSystemGroup, "midiapi", SettingType::MidiApi, "", 0, 0, "", 0, 0,
     "the MIDI system of the MIDI output and input; empty: RtMidi chooses"},
    {Setting::systemVolume, SettingFile::Main, kSystemGroup, "volume", SettingType::MasterVolume, "1", 0, 4, "", 0, 0,
     "the master volume of all pads together"},
    {Setting::systemAutoreload, SettingFile::Main, kSystemGroup, "autoreload", SettingType::Boolean, "true", 0, 0, "",
     0, 0, "a preset.ini saved while the server runs is taken in at once"},
    {Setting::systemUsemidi, SettingFile::Main, kSystemGroup, "usemidi", SettingType::Deprecated, "", 0, 0, "", 0, 0,
     "the old place of the MIDI switch: only warned about"},
    {Setting::systemRecorddir, SettingFile::Main, kSystemGroup, "recorddir", SettingType::Text, "recordings", 0, 0, "",
     0, 0, "the folder recordings go to, from the home directory; empty: the default"},
    {Setting::systemRecordformat, SettingFile::Main, kSystemGroup, "recordformat", SettingType::RecordFormat, "flac", 0,
     0, "flac wav", 0, 0, "the file format of recordings; any other value records FLAC"},
    {Setting::systemMidiin, SettingFile::Main, kSystemGroup, "midiin", SettingType::Text, "", 0, 0, "", 0, 0,
     "the MIDI input port whose notes play the pads, by number or a part of its name; empty: none"},
    {Setting::systemMidichannel, SettingFile::Main, kSystemGroup, "midichannel", SettingType::MidiChannel, "0", 0, 16,
     "", 0, 0, "the MIDI channel listened to; 0: all"},
    {Setting::linkEnabled, SettingFile::Main, kLinkGroup, "enabled", SettingType::Boolean, "false", 0, 0, "", 0, 0,
     "join the Ableton Link session of the local network"},
    {Setting::linkTempo, SettingFile::Main, kLinkGroup, "tempo", SettingType::Tempo, "120", 20, 999, "", 0, 0,
     "the tempo of the server's own timeline, in beats a minute"},
    {Setting::linkQuantum, SettingFile::Main, kLinkGroup, "quantum", SettingType::Quantum, "4", 0, 64, "", 0, 0,
     "beats to a bar"},
    {Setting::globalColumns, SettingFile::Preset, kGlobalGroup, "columns", SettingType::Integer, "5", 0, 0, "", 0, 0,
     "the columns of the pad grid"},
    {Setting::globalRows, SettingFile::Preset, kGlobalGroup, "rows", SettingType::Integer, "7", 0, 0, "", 0, 0,
     "the rows of the pad grid"},
    {Setting::globalUsemidi, SettingFile::Preset, kGlobalGroup, "usemidi", SettingType::Boolean, "false", 0, 0, "", 0,
     0, "MIDI mode: pads send MIDI and no samples are loaded"},
    {Setting::globalLandscape, SettingFile::Preset, kGlobalGroup, "landscape", SettingType::Boolean, "false", 0, 0, "",
     0, 0, "pad groups are named row x column instead of column x row"},
    {Setting::globalVelcurve, SettingFile::Preset, kGlobalGroup, "velcurve", SettingType::VelocityCurve, "natural", 0,
     0, "", 0, 0, "the velocity curve of every pad that names none"},
    {Setting::globalChokefade, SettingFile::Preset, kGlobalGroup, "chokefade", SettingType::ChokeFade, "5", 0, 10000,
     "", 0, 0, "the choke fade in milliseconds of every pad that names none"},
    {Setting::globalQuantize, SettingFile::Preset, kGlobalGroup, "quantize", SettingType::Quantize, "off", 0, 1024, "",
     0, 0, "the launch grid of every pad that names none"},
    {Setting::globalQuantizestop, SettingFile::Preset, kGlobalGroup, "quantizestop", SettingType::Boolean, "false", 0,
     0, "", 0, 0, "loops of the pads that name none end on their launch grid"},
    {Setting::keyword, SettingFile::Preset, kKeywordGroup, "", SettingType::Text, "", 0, 0, "", 0, 0,
     "any name: its value stands for %name% in a sample path"},
    {Setting::padAction, SettingFile::Preset, kPadGroup, "action", SettingType::Action, "", 0, 0, "play stop stopall",
     0, 0, "what a press does in sound mode; anything else does nothing"},
    {Setting::padData, SettingFile::Preset, kPadGroup, "data", SettingType::Text, "", 0, 0, "", 0, 0,
     "the sample of a play pad, or the pads a stop pad stops"},
    {Setting::padLoop, SettingFile::Preset, kPadGroup, "loop", SettingType::Loop, "off", 0, 0, "off on bidi", 0, 0,
     "plays once, loops, or loops forwards and backwards"},
    {Setting::padNote, SettingFile::Preset, kPadGroup, "note", SettingType::Note, "C-5", 0, 0, "", 0, 0,
     "the pitch the sample plays at"},
    {Setting::padChannelmode, SettingFile::Preset, kPadGroup, "channelmode", SettingType::ChannelMode, "free", 0, 0,
     "free reuse", 0, 0, "free: every press a new voice; reuse: a press cuts the pad's last voice"},
    {Setting::padVolume, SettingFile::Preset, kPadGroup, "volume", SettingType::Number, "1.0", 0, 0, "", 0, 0,
     "the pad's volume, 0.0 to 1.0"},
    {Setting::padPanning, SettingFile::Preset, kPadGroup, "panning", SettingType::Number, "0", 0, 0, "", 0, 0,
     "the pad's panning, -1.0 left to 1.0 right"},
    {Setting::padBackwards, SettingFile::Preset, kPadGroup, "backwards", SettingType::Boolean, "false", 0, 0, "", 0, 0,
     "play the sample backwards"},
    {Setting::padStoppolicy, SettingFile::Preset, kPadGroup, "stoppolicy", SettingType::StopPolicy, "0", 0, 2, "", 0, 0,
     "what a release does: 0 stops a loop, 1 always stops, 2 toggles on press"},
    {Setting::padMidiplay, SettingFile::Preset, kPadGroup, "midiplay", SettingType::MidiList, "", 0, 0, "", 0, 0,
     "the MIDI list a press sends in MIDI mode"},
    {Setting::padMidistop, SettingFile::Preset, kPadGroup, "midistop", SettingType::MidiList, "", 0, 0, "", 0, 0,
     "the MIDI list a release sends in MIDI mode"},
    {Setting::padLabel, SettingFile::Preset, kPadGroup, "label", SettingType::Text, "", 0, 0, "", 0, 0,
     "the name the pad page shows on the pad"},
    {Setting::padVelocity, SettingFile::Preset, kPadGroup, "velocity", SettingType::Velocity, "1-127", 1, 127, "", 0, 0,
     "the velocities that play data"},
    {Setting::padGain, SettingFile::Preset, kPadGroup, "gain", SettingType::Number, "1.0", 0, 0, "", 0, 0,
     "multiplies volume when data plays"},
    {Setting::padSelect, SettingFile::Preset, kPadGroup, "select", SettingType::LayerSelect, "roundrobin", 0, 0,
     "roundrobin random", 0, 0, "which of the alternates plays: in turn or at random"},
    {Setting::padVelcurve, SettingFile::Preset, kPadGroup, "velcurve", SettingType::VelocityCurve, "natural", 0, 0, "",
     0, 0, "how a hit's velocity sets its level; missing: [Global]'s"},
    {Setting::padChoke, SettingFile::Preset, kPadGroup, "choke", SettingType::Text, "", 0, 0, "", 0, 0,
     "the choke group a press fades out; empty: none"},
    {Setting::padChokefade, SettingFile::Preset, kPadGroup, "chokefade", SettingType::ChokeFade, "5", 0, 10000, "", 0,
     0, "how long the pad's choke fades the others out, in milliseconds; missing: [Global]'s"},
    {Setting::padMidinote, SettingFile::Preset, kPadGroup, "midinote", SettingType::MidiNote, "36", 0, 127, "", 0, 0,
     "the MIDI input note that plays the pad; missing: 35 + the pad's number"},
    {Setting::padQuantize, SettingFile::Preset, kPadGroup, "quantize", SettingType::Quantize, "off", 0, 1024, "", 0, 0,
     "when a press starts the sound; missing: [Global]'s"},
    {Setting::padQuantizestop, SettingFile::Preset, kPadGroup, "quantizestop", SettingType::Boolean, "false", 0, 0, "",
     0, 0, "a loop's end waits for the launch grid; missing: [Global]'s"},
    {Setting::padLayerData, SettingFile::Preset, kPadGroup, "data", SettingType::Text, "", 0, 0, "", 2, 32,
     "the sample of velocity layer N"},
    {Setting::padLayerVelocity, SettingFile::Preset, kPadGroup, "velocity", SettingType::Velocity, "1-127", 1, 127, "",
     2, 32, "the velocities that play dataN"},
    {Setting::padLayerGain, SettingFile::Preset, kPadGroup, "gain", SettingType::Number, "1.0", 0, 0, "", 2, 32,
     "multiplies volume when dataN plays"},
};

constexpr std::size_t kSettingCount = static_cast<std::size_t>(Setting::count);

constexpr const SettingKey& settingKey(Setting id)
{
    return settingSchema[static_cast<std::size_t>(id)];
}

namespace settingsSchemaDetail {
constexpr bool rowsInOrder()
{
    std::size_t index = 0;
    for (const SettingKey& row : settingSchema)
        if (static_cast<std::size_t>(row.id) != index++)
            return false;
    return index == kSettingCount;
}

constexpr int parseInt(const char* text)
{
    int value = 0;
    for (; *text >= '0' && *text <= '9'; ++text)
        value = value * 10 + (*text - '0');
    return value;
}
} // namespace settingsSchemaDetail

static_assert(settingsSchemaDetail::rowsInOrder(), "settingSchema holds one row per Setting, in its order");

// The default of a whole-number key, for the places that need it before any
// file is read (a grid's size, a port).
constexpr int settingDefaultInt(Setting id)
{
    return settingsSchemaDetail::parseInt(settingKey(id).defaultValue);
}
