#include "ServerRun.h"

#include "CommandLine.h"
#include "ConsoleLog.h"
#include "ControlHandler.h"
#include "ControlSurfaces.h"
#include "FileStamp.h"
#include "GridLimit.h"
#include "HomeDirectory.h"
#include "LaunchQuantize.h"
#include "LinkSession.h"
#include "ListenAddress.h"
#include "LogEscape.h"
#include "MasterVolume.h"
#include "MidiOutput.h"
#include "MidiPadInput.h"
#include "MidiPadMap.h"
#include "OutputTable.h"
#include "PadSocketServer.h"
#include "PadStateWiring.h"
#include "PresetGrid.h"
#include "PresetReload.h"
#include "PresetSwitching.h"
#include "QSoundButtons.h"
#include "ServerAddress.h"
#include "SettingRead.h"
#include "Settings.h"
#include "SettingsCodec.h"
#include "SettingsFileCheck.h"
#include "SettingsFileLock.h"
#include "SettingsWrite.h"
#include "SoundBank.h"
#include "SoundSystem.h"
#include "SoundSystemExtensions.h"
#include "StopSignals.h"
#include "UDPServer.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStringList>

#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

namespace {

const QString separatorLine = QStringLiteral("------------------------");

// Owns one of the two settings objects of a run and publishes it through its
// shared pointer for exactly as long as it lives, so nothing can reach a
// settings object of a run that has been torn down.
template<class Settings> class PublishedSettings
{
public:
    PublishedSettings(Settings*& shared, const QString& path)
        : shared_(shared)
        , opened_(fileStamp(QFile::encodeName(path).toStdString()))
        , settings_(open(path))
    {
        shared_ = settings_.get();
    }
    ~PublishedSettings() { shared_ = nullptr; }

    // Publishes settings read since in place of these (a reload on save),
    // and hands back the ones replaced.
    std::unique_ptr<Settings> replace(std::unique_ptr<Settings> settings)
    {
        std::swap(settings_, settings);
        shared_ = settings_.get();
        return settings;
    }

    // The file as it was just before it was read: a save since then is one
    // the watch of a reload on save, begun later, would not tell of.
    const std::optional<FileStamp>& opened() const { return opened_; }

    PublishedSettings(const PublishedSettings&) = delete;
    PublishedSettings& operator=(const PublishedSettings&) = delete;

private:
    static std::unique_ptr<Settings> open(const QString& path)
    {
        if constexpr (std::is_same_v<Settings, PresetSettings>)
            return openPresetSettingsFile(path);
        else
            return openSettingsFile(path);
    }

    Settings*& shared_;
    std::optional<FileStamp> opened_;
    std::unique_ptr<Settings> settings_;
};

// The MIDI note map of a run, published for the pad page while it lives.
class PublishedMidiPadMap
{
public:
    PublishedMidiPadMap(int rows, int columns)
        : map(MidiPadMap::fromPreset(rows, columns))
    {
        currentMidiPadMap = &map;
    }
    ~PublishedMidiPadMap() { currentMidiPadMap = nullptr; }

    PublishedMidiPadMap(const PublishedMidiPadMap&) = delete;
    PublishedMidiPadMap& operator=(const PublishedMidiPadMap&) = delete;

    MidiPadMap map;
};

// The objects of one run, declared in the order they are created: members are
// destroyed in reverse, so the socket goes first and the application last.
struct Run
{
    std::unique_ptr<QCoreApplication> application;
    std::unique_ptr<QSoundButtons> buttons;
    std::unique_ptr<PublishedSettings<QSettings>> main;
    std::unique_ptr<LinkSession> link; // [Link] enabled
    std::unique_ptr<PublishedSettings<PresetSettings>> preset;
    std::unique_ptr<ControlHandler> handler; // every way in hands its commands here
    std::unique_ptr<PublishedMidiPadMap> midiMap;
    std::unique_ptr<MidiPadInput> midiIn;      // [System] midiin, when set and open
    std::unique_ptr<ControlSurfaces> surfaces; // OSC and the pad page
    std::unique_ptr<UDPServer> server;
};

// How a run ended.
enum class RunEnd {
    Served,      // the event loop ran and returned (a restart, or a stop signal)
    Failed,      // the start-up failed; the process ends with the status
    CannotStart, // this preset cannot start (no readable preset.ini, no MIDI port)
};

struct RunResult
{
    RunEnd end;
    int status;
    QString preset; // the preset the run read from tambrix.ini
};

// Joins the Link session for the run when [Link] enabled says so.
void startLink(Run& run)
{
    bool enabled;
    {
        SettingsGroup group(*mainSettings, "Link");
        enabled = readBool(*mainSettings, Setting::linkEnabled);
    }
    linkSession = nullptr;
    restartOwnTimeline();
    if (!enabled)
        return;
    // A tempo set from a control earlier in this server's life outlasts the
    // preset switch: a session the server starts alone starts at it.
    run.link = std::make_unique<LinkSession>(currentBeatTimeline().tempo);
    linkSession = run.link.get();
}

void warnAboutSystemUsemidi()
{
    SettingsGroup group(*mainSettings, "System");
    // Only keys directly in [System] count, spelt exactly so.
    if (mainSettings->childKeys().contains(settingName(Setting::systemUsemidi), Qt::CaseSensitive))
        logMessage("WARNING: the use of usemidi in System block is deprecated and won't work! "
                   "This value should be moved to Global block of your preset.",
                   true);
}

// False when a MIDI error stopped it; the error has been logged.
bool startMidi()
{
    QString api;
    {
        SettingsGroup group(*mainSettings, "System");
        api = readText(*mainSettings, Setting::systemMidiapi);
    }
    // Created first so that the line names the back end really in use:
    // RtMidi may take another one than asked for when that has no ports.
    const RtMidi::Api requested = midiApiFromName(api);
    const QString error = midiOutCreateError(requested);
    logMessage("RTMidi version: " + midiLibraryVersion() + " (bundled with '" + midiBackendInUse(requested) + "')",
               true);
    if (!error.isEmpty()) {
        reportMidiError(error);
        return false;
    }
    logMessage(separatorLine, true);
    if (!tryMidiListPorts())
        return false;
    logMessage(separatorLine, true);
    unsigned int port;
    {
        SettingsGroup group(*mainSettings, "System");
        port = readUInt(*mainSettings, Setting::systemMidiport);
    }
    logMessage("Openning MIDI port: midiport=" + QString::number(port), true);
    return tryMidiOutOpen(port);
}

void startSound(QSoundButtons& buttons)
{
    QString output;
    unsigned int bufferLength;
    int numBuffers;
    QVariant volumeText;
    {
        SettingsGroup group(*mainSettings, "System");
        output = readText(*mainSettings, Setting::systemOutput);
        bufferLength = readUInt(*mainSettings, Setting::systemBufferlength);
        numBuffers = readInt(*mainSettings, Setting::systemNumbuffers);
        volumeText = settingValue(*mainSettings, Setting::systemVolume);
    }
    soundSystemInit(outputTypeFromName(output), bufferLength, numBuffers);
    // Starts on the session's beats are placed by the audio thread, block by
    // block, from the session as it then stands.
    if (linkSession)
        linkSession->driveBeats(fmodSystem, readBeatTimeline(*mainSettings).quantum);
    // Said in words right after the sound system's error: the server runs on
    // and every pad would look played.
    if (!soundOutputHeard())
        logMessage(noSoundAdvice(escapeForLog(output)), true);
    soundVersionCheck();
    logMessage("output=" + output, true);
    if (!knownOutputName(output))
        logMessage("Error: [System] output='" + escapeForLog(output) +
                       "' is not an output name; using auto. Known: " + outputNameList(),
                   true);
    logMessage("bufferlength=" + QString::number(bufferLength), true);
    logMessage("numbuffers=" + QString::number(numBuffers), true);
    const MasterVolumeSetting volume = masterVolumeFromSetting(volumeText);
    if (!volume.valid)
        logMessage("Error: [System] volume='" + escapeForLog(volumeText.toString()) + "' is not a number from 0 to " +
                       QString::number(MasterVolumeSetting::kMaximum) + "; the volume is " +
                       QString::number(volume.volume),
                   true);
    soundSetMasterVolume(volume.volume);
    logMessage("volume=" + QString::number(volume.volume), true);
    buttons.preloadSounds();
}

// In MIDI mode, the ports the MIDI input must not listen to: where the
// output sends, and the output itself.
QStringList ownMidiOutput(bool useMidi)
{
    if (!useMidi || !midiOut || !midiOut->isPortOpen())
        return {};
    unsigned int port;
    {
        SettingsGroup group(*mainSettings, "System");
        port = readUInt(*mainSettings, Setting::systemMidiport);
    }
    QStringList names{QString(midiClientName) + ":RtMidi Output"};
    try {
        names << QString::fromStdString(midiOut->getPortName(port));
    } catch (const RtMidiError&) {
    }
    return names;
}

void closeMode(bool useMidi)
{
    if (useMidi)
        midiOutDelete();
    else
        soundSystemClose();
}

// A step of the start that ends the run early says how; nullopt goes on.
using StartStep = std::optional<RunResult>;

// tambrix.ini: there, readable, not empty, and published for the run.
StartStep openMainSettings(Run& run)
{
    const QString home = homeDirectory();
    const QString mainPath = mainSettingsPath();
    if (!QFile::exists(mainPath)) {
        logMessage("Error: Main ini file 'tambrix.ini' is not found in '" + home + "'!", true);
        return RunResult{RunEnd::Failed, 1, QString()};
    }
    // A file that is there but cannot be read would otherwise read as one
    // without keys, and the server would go looking for a preset.ini of an
    // empty preset name and report that as missing. An empty one is what a
    // crash during a write leaves; it is no configuration either.
    const QString mainProblem = settingsFileProblem(mainPath);
    if (!mainProblem.isEmpty()) {
        logMessage("Error: Main ini file '" + mainPath + "' cannot be read: " + mainProblem + "!", true);
        return RunResult{RunEnd::Failed, 1, QString()};
    }
    if (QFileInfo(mainPath).size() == 0) {
        logMessage("Error: Main ini file '" + mainPath + "' is empty!", true);
        return RunResult{RunEnd::Failed, 1, QString()};
    }
    // Clears what a write killed half-way left behind before anything reads
    // or writes the file.
    {
        const SettingsFileLock lock(mainPath);
    }
    run.main = std::make_unique<PublishedSettings<QSettings>>(mainSettings, mainPath);
    return std::nullopt;
}

// What the start knows of the preset once its preset.ini is open.
struct StartedPreset
{
    QString name;
    QString path;
    RunEnd failure; // how a preset that cannot start ends the run
    bool useMidi = false;
};

// The preset named in tambrix.ini: its preset.ini there, readable, and
// published for the run.
StartStep openPreset(Run& run, StartedPreset& preset)
{
    const QString home = homeDirectory();
    {
        SettingsGroup group(*mainSettings, "Preset");
        preset.name = readText(*mainSettings, Setting::presetName);
    }
    // The name may have come from a controller on the network (a preset
    // change stores it as received), so it is shown escaped.
    preset.path = presetFilePath(preset.name);
    if (!QFile::exists(preset.path)) {
        logMessage("Error: Preset ini file is not found '" + home + escapeForLog(preset.name) + QDir::separator() +
                       "'!",
                   true);
        return RunResult{preset.failure, 1, preset.name};
    }
    // Read as a file without keys, an unreadable preset.ini would run as an
    // empty 5 x 7 grid of silent pads.
    const QString presetProblem = settingsFileProblem(preset.path);
    if (!presetProblem.isEmpty()) {
        logMessage("Error: Preset ini file '" + home + escapeForLog(preset.name) + QDir::separator() +
                       "preset.ini' cannot be read: " + presetProblem + "!",
                   true);
        return RunResult{preset.failure, 1, preset.name};
    }
    run.preset = std::make_unique<PublishedSettings<PresetSettings>>(presetSettings, preset.path);
    logMessage("Loading preset '" + escapeForLog(preset.name) + "'", true);
    return std::nullopt;
}

// The grid and the mode of the preset, into the buttons; Link joins here.
StartStep takeGrid(Run& run, StartedPreset& preset)
{
    const PresetGrid grid = readPresetGrid(*presetSettings);
    // No controller could reach the pads beyond 65535, and a grid of millions
    // would hold the start-up for minutes: such a preset cannot start, as one
    // whose preset.ini cannot be read.
    const QString gridProblem = gridSizeProblem(grid.rows, grid.columns);
    if (!gridProblem.isEmpty()) {
        logMessage("Error: Preset '" + escapeForLog(preset.name) + "' cannot be played: it " + gridProblem + "!", true);
        return RunResult{preset.failure, 1, preset.name};
    }
    preset.useMidi = grid.useMidi;
    logMessage(QString("usemidi=") + (grid.useMidi ? "true" : "false"), true);
    run.buttons->columns = grid.columns;
    run.buttons->rows = grid.rows;
    startLink(run);

    logMessage("!homeDirectory=" + homeDirectory(), true);
    logMessage(separatorLine, true);
    logMessage("columns=" + QString::number(grid.columns), true);
    logMessage("rows=" + QString::number(grid.rows), true);
    warnAboutSystemUsemidi();
    return std::nullopt;
}

// The MIDI output or the sound system, whichever the preset plays through.
StartStep startMode(Run& run, const StartedPreset& preset, bool fromSwitch)
{
    if (!preset.useMidi) {
        startSound(*run.buttons);
        return std::nullopt;
    }
    // No sound system follows in this run: the output the last one left
    // open for the next goes now.
    closeKeptSoundOutput();
    if (startMidi())
        return std::nullopt;
    midiOutDelete();
    // Started by hand, a MIDI error ends the server as it always has.
    if (!fromSwitch)
        terminateServer();
    return RunResult{RunEnd::CannotStart, 1, preset.name};
}

// Every way in: the handler, the MIDI input, OSC and the pad page, and the
// UDP socket last.
StartStep openWaysIn(Run& run, const StartedPreset& preset)
{
    int port;
    {
        SettingsGroup group(*mainSettings, "Server");
        port = readInt(*mainSettings, Setting::serverPort);
    }
    const QString addressText = serverAddressSetting();
    const std::optional<QHostAddress> address = listenAddressFromText(addressText);
    if (!address) {
        logMessage("Error: [Server] address='" + escapeForLog(addressText) +
                       "' is not an IP address (such as 127.0.0.1); leave it empty to listen on every address",
                   true);
        closeMode(preset.useMidi);
        return RunResult{RunEnd::Failed, 1, preset.name};
    }
    run.handler = std::make_unique<ControlHandler>(run.buttons.get());
    run.midiMap = std::make_unique<PublishedMidiPadMap>(run.buttons->rows, run.buttons->columns);
    run.midiIn = MidiPadInput::start(run.handler.get(), run.buttons.get(), run.midiMap->map, preset.path,
                                     ownMidiOutput(preset.useMidi));
    run.surfaces = std::make_unique<ControlSurfaces>(run.handler.get(), run.buttons.get(), *address);
    run.server = std::make_unique<UDPServer>(static_cast<quint16>(port & 0xFFFF), run.handler.get(), nullptr, *address);
    if (!run.server->listening()) {
        run.midiIn.reset();
        closeMode(preset.useMidi);
        return RunResult{RunEnd::Failed, 1, preset.name};
    }
    return std::nullopt;
}

// The event loop, with the reload on save watching, until it returns; then
// the mode closes.
RunResult serve(Run& run, const StartedPreset& preset)
{
    // Watching starts once everything is loaded, so the start is not a change.
    std::unique_ptr<PresetReload> reload;
    if (autoreloadEnabled()) {
        reload = std::make_unique<PresetReload>(
            preset.path, run.buttons->rows, run.buttons->columns, preset.useMidi,
            [&run](std::unique_ptr<PresetSettings> parsed) -> std::unique_ptr<QSettings> {
                return run.preset->replace(std::move(parsed));
            },
            run.preset->opened());
        // The note map first: the grid the pages get shows each pad's note.
        reload->onReloaded([&run](const PresetReload::ChangedGroups& changed, std::unique_ptr<MidiPadMapRead> midiMap) {
            // A big preset's pads are not all read again for the few saved,
            // and a whole new map is read on the worker that parsed it.
            if (changed)
                run.midiMap->map.update(run.buttons->rows, run.buttons->columns, *changed);
            else if (midiMap)
                run.midiMap->map = midiMap->takeIn();
            else
                run.midiMap->map = MidiPadMap::fromPreset(run.buttons->rows, run.buttons->columns);
            if (PadSocketServer* pages = run.surfaces->pages())
                pages->refreshGrid(changed ? &*changed : nullptr);
        });
    }
    std::optional<PadStateWiring> pageStates(std::in_place, run.surfaces->pages(), !preset.useMidi);
    const StopSignalWatcher stopWatcher;
    // Samples decoded ahead for this run that its preload did not take (a
    // MIDI preset, a changed preset.ini) are not kept while it plays.
    soundDropDecodedAhead();
    const int status = run.application->exec();
    // A reload still installing its pads stops while the sounds it was
    // swapping are still there to let go of.
    reload.reset();
    pageStates.reset(); // the engine's close below reports to nobody
    // No note may reach the pads once the sound or the MIDI output is closed.
    run.midiIn.reset();
    closeMode(preset.useMidi);
    return {RunEnd::Served, status, preset.name};
}

// One run, from the application object to the teardown, in the steps of a
// start. fromSwitch: the run follows a preset change, so a preset that
// cannot start is not the end.
RunResult runOnce(int& argc, char* argv[], bool fromSwitch)
{
    Run run;
    run.application = std::make_unique<QCoreApplication>(argc, argv);
    run.buttons = std::make_unique<QSoundButtons>(run.application.get());

    StartedPreset preset;
    preset.failure = fromSwitch ? RunEnd::CannotStart : RunEnd::Failed;
    if (StartStep ended = openMainSettings(run))
        return *ended;
    if (StartStep ended = openPreset(run, preset))
        return *ended;
    if (StartStep ended = takeGrid(run, preset))
        return *ended;
    if (StartStep ended = startMode(run, preset, fromSwitch))
        return *ended;
    if (StartStep ended = openWaysIn(run, preset))
        return *ended;
    return serve(run, preset);
}

// Puts the preset that played before back into tambrix.ini after a switch to
// one that cannot start. False when even that cannot be stored.
bool goBackTo(const QString& previous, const QString& failed)
{
    logMessage("Preset '" + escapeForLog(failed) + "' cannot start; going back to preset '" + escapeForLog(previous) +
                   "', which played before",
               true);
    const QString problem = storeSetting(mainSettingsPath(), settingPath(Setting::presetName), previous);
    if (problem.isEmpty())
        return true;
    logMessage("Error: cannot go back to the previous preset: " + problem, true);
    return false;
}

// The output a closed sound system keeps open for the next run is closed
// when the server ends, whichever way.
struct KeptOutputCloser
{
    KeptOutputCloser() = default;
    KeptOutputCloser(const KeptOutputCloser&) = delete;
    KeptOutputCloser& operator=(const KeptOutputCloser&) = delete;
    ~KeptOutputCloser() { closeKeptSoundOutput(); }
};

[[noreturn]] void endOnStopSignal(int signal)
{
    // Ends the process without unwinding, so nothing else would close it.
    closeKeptSoundOutput();
    announceStopSignal();
    flushLog();
    endByStopSignal(signal);
}

} // namespace

int runServer(int argc, char* argv[])
{
    installStopSignals();
    keepLogForPadPage();
    // QCoreApplication keeps a reference to the argument count, so it has to
    // outlive every run's application object.
    int applicationArgc = argc;
    const KeptOutputCloser keptOutputCloser;
    bool fromSwitch = false;
    QString lastPlayed;
    for (;;) {
        const int status = handleCommandLine(argc, argv);
        if (status != startServer)
            return status;
        restartRequested = false;
        const RunResult result = runOnce(applicationArgc, argv, fromSwitch);
        if (const int signal = stopSignalReceived())
            endOnStopSignal(signal);
        switch (result.end) {
        case RunEnd::Served:
            if (!restartRequested)
                return result.status;
            lastPlayed = result.preset;
            fromSwitch = true;
            break;
        case RunEnd::CannotStart:
            // A remote request must not be able to end the server: back to
            // what played, started as a fresh run. If that cannot start
            // either, the run after this one ends the process.
            if (!fromSwitch || !goBackTo(lastPlayed, result.preset))
                return result.status;
            fromSwitch = false;
            break;
        case RunEnd::Failed:
            return result.status;
        }
    }
}
