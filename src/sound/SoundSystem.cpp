#include "SoundSystem.h"
#include "fmod_tambrix.h"

#include "ChokeGroups.h"
#include "ConsoleLog.h"
#include "PadVoices.h"
#include "ResultText.h"
#include "SoundBank.h"
#include "SoundRecording.h"
#include "VersionReport.h"

#include <QCoreApplication>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <utility>

FMOD_SYSTEM* fmodSystem = nullptr;
FMOD_RESULT fmodResult = FMOD_OK;

namespace {

// Voices the mixer may juggle at once, well above what a pad grid can start.
// 4093, not 4096: the count the server has always opened the system with, so a
// kit that never ran out of voices before does not start to now. The sound
// system accepts no more than this, so asking for it all never fails the init.
constexpr int maxChannels = 4093;
static_assert(maxChannels <= FMOD_TAMBRIX_MAX_CHANNELS, "the sound system opens with every voice asked for");

// Owned by the application object of the run, so it never outlives the
// event loop it runs in; closing the sound system ends it earlier.
QPointer<QTimer> outputWatch;

bool outputHeard = false;
std::function<void(bool)> outputListener;

void setOutputHeard(bool heard)
{
    if (heard == outputHeard)
        return;
    outputHeard = heard;
    if (outputListener) {
        const auto listener = outputListener;
        listener(heard);
    }
}

// Called from FMOD_System_Update on the event loop's thread.
FMOD_RESULT outputChanged(FMOD_SYSTEM*, FMOD_SYSTEM_CALLBACKTYPE type, void*, void*)
{
    if (type == FMOD_SYSTEM_CALLBACKTYPE_DEVICELOST) {
        logMessage("Audio output lost! Pads are silent until it is back; trying to reconnect every second.");
        setOutputHeard(false);
    } else if (type == FMOD_SYSTEM_CALLBACKTYPE_DEVICEFOUND) {
        logMessage("Audio output found again: reconnected, pads are heard again.");
        setOutputHeard(true);
    }
    return FMOD_OK;
}

void startOutputWatch()
{
    // Without an event loop (a tool, a test) the reports wait for the next
    // update of the sound system, which every press makes.
    if (!QCoreApplication::instance())
        return;
    // A system that did not even come up would fail every look, twice a
    // second; its failure has been logged once already.
    if (FMOD_System_Update(fmodSystem) != FMOD_OK)
        return;
    outputWatch = new QTimer(QCoreApplication::instance());
    outputWatch->setInterval(outputWatchMilliseconds);
    QObject::connect(outputWatch, &QTimer::timeout, [] {
        fmodResult = FMOD_System_Update(fmodSystem);
        fmodCheck(fmodResult, CallStep::WatchUpdate);
        soundRecordReportEnded();
    });
    outputWatch->start();
}

} // namespace

void fmodCheck(FMOD_RESULT result, CallStep step)
{
    if (result == FMOD_OK)
        return;
    const int code = static_cast<int>(result);
    logMessage(QString("FMOD error (%1) at line %2: ").arg(code).arg(static_cast<int>(step)) +
               QString::fromUtf8(fmodResultText(code)));
}

void soundSystemInit(int outputType, unsigned int bufferLength, int numBuffers)
{
    // A failed step does not end the sequence: each later call reports its own
    // result, so the log shows everything that went wrong.
    fmodResult = FMOD_System_Create(&fmodSystem);
    fmodCheck(fmodResult, CallStep::SystemCreate);
    fmodResult = FMOD_System_SetOutput(fmodSystem, static_cast<FMOD_OUTPUTTYPE>(outputType));
    fmodCheck(fmodResult, CallStep::OutputSet);
    fmodResult = FMOD_System_SetDSPBufferSize(fmodSystem, bufferLength, numBuffers);
    fmodCheck(fmodResult, CallStep::BufferSizeSet);
    fmodResult = FMOD_System_Init(fmodSystem, maxChannels, FMOD_INIT_NORMAL, nullptr);
    fmodCheck(fmodResult, CallStep::SystemInit);
    // A run starts as heard or not without telling anyone: a watcher asks.
    outputHeard = fmodResult == FMOD_OK;
    fmodResult = FMOD_System_SetCallback(fmodSystem, &outputChanged);
    fmodCheck(fmodResult, CallStep::CallbackSet);
    startOutputWatch();
}

bool soundOutputHeard()
{
    return outputHeard;
}

void soundWatchOutput(std::function<void(bool heard)> listener)
{
    outputListener = std::move(listener);
}

void soundSetMasterVolume(float volume)
{
    FMOD_CHANNELGROUP* master = nullptr;
    fmodResult = FMOD_System_GetMasterChannelGroup(fmodSystem, &master);
    fmodCheck(fmodResult, CallStep::MasterGroupGet);
    fmodResult = FMOD_ChannelGroup_SetVolume(master, volume);
    fmodCheck(fmodResult, CallStep::MasterVolumeSet);
}

void soundVersionCheck()
{
    unsigned int version = 0;
    fmodResult = FMOD_System_GetVersion(fmodSystem, &version);
    fmodCheck(fmodResult, CallStep::VersionGet);
    logVersionComparison(version);
}

void soundSystemClose()
{
    delete outputWatch; // null once the application object took it along
    padVoicesEndAll();
    outputHeard = false;
    fmodResult = FMOD_System_Close(fmodSystem);
    fmodCheck(fmodResult, CallStep::SystemClose);
    soundRecordReportEnded(); // the close ended a take that ran
    fmodResult = FMOD_System_Release(fmodSystem);
    fmodCheck(fmodResult, CallStep::SystemRelease);
    // The sounds and channels died with the system. A later run that does not
    // load some button must find no entry for it, not a handle of this one.
    buttonSounds.clear();
    buttonLayerSounds.clear();
    buttonPitch.clear();
    buttonChannels.clear();
    chokeGroupsClear();
}
