#include "ServerRun.h"

#include "CommandLine.h"
#include "ConsoleLog.h"
#include "HomeDirectory.h"
#include "LogEscape.h"
#include "MasterVolume.h"
#include "MidiOutput.h"
#include "OutputTable.h"
#include "PresetSwitching.h"
#include "QSoundButtons.h"
#include "Settings.h"
#include "SoundSystem.h"
#include "UDPServer.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QStringList>

#include <memory>

namespace {

const QString separatorLine = QStringLiteral("------------------------");

// Owns one of the two settings objects of a run and publishes it through its
// shared pointer for exactly as long as it lives, so nothing can reach a
// settings object of a run that has been torn down.
class PublishedSettings
{
public:
    PublishedSettings(QSettings*& shared, const QString& path)
        : shared_(shared)
        , settings_(std::make_unique<QSettings>(path, QSettings::IniFormat))
    {
        shared_ = settings_.get();
    }
    ~PublishedSettings() { shared_ = nullptr; }

    PublishedSettings(const PublishedSettings&) = delete;
    PublishedSettings& operator=(const PublishedSettings&) = delete;

private:
    QSettings*& shared_;
    std::unique_ptr<QSettings> settings_;
};

// The objects of one run, declared in the order they are created: members are
// destroyed in reverse, so the socket goes first and the application last.
struct Run
{
    std::unique_ptr<QCoreApplication> application;
    std::unique_ptr<QSoundButtons> buttons;
    std::unique_ptr<PublishedSettings> main;
    std::unique_ptr<PublishedSettings> preset;
    std::unique_ptr<UDPServer> server;
};

struct RunResult
{
    bool served; // false when start-up stopped early; the process then ends
    int status;
};

void warnAboutSystemUsemidi()
{
    SettingsGroup group(*mainSettings, "System");
    // Only keys directly in [System] count, spelt exactly so.
    if (mainSettings->childKeys().contains(QStringLiteral("usemidi"), Qt::CaseSensitive))
        logMessage("WARNING: the use of usemidi in System block is deprecated and won't work! "
                   "This value should be moved to Global block of your preset.",
                   true);
}

void startMidi()
{
    logMessage("RTMidi version: " + midiLibraryVersion() + " (bundled with '" + midiBackendName() + "')", true);
    QString api;
    {
        SettingsGroup group(*mainSettings, "System");
        api = mainSettings->value("midiapi", QString()).toString();
    }
    midiOutCreate(midiApiFromName(api));
    logMessage(separatorLine, true);
    midiListPorts();
    logMessage(separatorLine, true);
    unsigned int port;
    {
        SettingsGroup group(*mainSettings, "System");
        port = mainSettings->value("midiport", 0u).toUInt();
    }
    logMessage("Openning MIDI port: midiport=" + QString::number(port), true);
    midiOutOpen(port);
}

void startSound(QSoundButtons& buttons)
{
    QString output;
    unsigned int bufferLength;
    int numBuffers;
    QVariant volumeText;
    {
        SettingsGroup group(*mainSettings, "System");
        output = mainSettings->value("output", QStringLiteral("auto")).toString();
        bufferLength = mainSettings->value("bufferlength", 16u).toUInt();
        numBuffers = mainSettings->value("numbuffers", 128).toInt();
        volumeText = mainSettings->value("volume");
    }
    soundSystemInit(outputTypeFromName(output), bufferLength, numBuffers);
    soundVersionCheck();
    logMessage("output=" + output, true);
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

RunResult runOnce(int& argc, char* argv[])
{
    Run run;
    run.application = std::make_unique<QCoreApplication>(argc, argv);
    run.buttons = std::make_unique<QSoundButtons>(run.application.get());

    const QString home = homeDirectory();
    const QString mainPath = home + "tambrix.ini";
    if (!QFile::exists(mainPath)) {
        logMessage("Error: Main ini file 'tambrix.ini' is not found in '" + home + "'!", true);
        return {false, 1};
    }
    run.main = std::make_unique<PublishedSettings>(mainSettings, mainPath);
    // A preset change rewrites this file while the server runs. Qt's default,
    // kept on purpose: write a temporary file in the same folder and rename it
    // over the old one, never fall back to writing in place, so the file is
    // never left half written.
    mainSettings->setAtomicSyncRequired(true);

    QString presetName;
    {
        SettingsGroup group(*mainSettings, "Preset");
        presetName = mainSettings->value("preset", QString()).toString();
    }
    // The name may have come from a controller on the network (a preset
    // change stores it as received), so it is shown escaped.
    const QString presetFolder = home + presetName + QDir::separator();
    if (!QFile::exists(presetFolder + "preset.ini")) {
        logMessage("Error: Preset ini file is not found '" + home + escapeForLog(presetName) + QDir::separator() + "'!",
                   true);
        return {false, 1};
    }
    run.preset = std::make_unique<PublishedSettings>(presetSettings, presetFolder + "preset.ini");
    logMessage("Loading preset '" + escapeForLog(presetName) + "'", true);

    int columns;
    int rows;
    bool useMidi;
    {
        SettingsGroup group(*presetSettings, "Global");
        columns = presetSettings->value("columns", 5).toInt();
        rows = presetSettings->value("rows", 7).toInt();
        useMidi = presetSettings->value("usemidi", false).toBool();
    }
    logMessage(QString("usemidi=") + (useMidi ? "true" : "false"), true);
    run.buttons->columns = columns;
    run.buttons->rows = rows;

    logMessage("!homeDirectory=" + home, true);
    logMessage(separatorLine, true);
    logMessage("columns=" + QString::number(columns), true);
    logMessage("rows=" + QString::number(rows), true);
    warnAboutSystemUsemidi();

    if (useMidi)
        startMidi();
    else
        startSound(*run.buttons);

    int port;
    {
        SettingsGroup group(*mainSettings, "Server");
        port = mainSettings->value("port", 3455).toInt();
    }
    run.server = std::make_unique<UDPServer>(static_cast<quint16>(port & 0xFFFF), run.buttons.get());

    const int status = run.application->exec();

    if (useMidi)
        midiOutDelete();
    else
        soundSystemClose();
    return {true, status};
}

} // namespace

int runServer(int argc, char* argv[])
{
    // QCoreApplication keeps a reference to the argument count, so it has to
    // outlive every run's application object.
    int applicationArgc = argc;
    for (;;) {
        const int status = handleCommandLine(argc, argv);
        if (status != startServer)
            return status;
        const RunResult result = runOnce(applicationArgc, argv);
        if (!result.served || !restartRequested)
            return result.status;
    }
}
