#include "SoundSystem.h"

#include "ConsoleLog.h"
#include "ResultText.h"
#include "SoundBank.h"
#include "VersionReport.h"

#include <QString>

FMOD_SYSTEM* fmodSystem = nullptr;
FMOD_RESULT fmodResult = FMOD_OK;

namespace {

// Voices the mixer may juggle at once; well above what a pad grid can start.
constexpr int maxChannels = 4093;

} // namespace

void fmodCheck(FMOD_RESULT result, int line)
{
    if (result == FMOD_OK)
        return;
    const int code = static_cast<int>(result);
    logMessage(QString("FMOD error (%1) at line %2: ").arg(code).arg(line) + QString::fromUtf8(fmodResultText(code)));
}

void soundSystemInit(int outputType, unsigned int bufferLength, int numBuffers)
{
    // A failed step does not end the sequence: each later call reports its own
    // result, so the log shows everything that went wrong.
    fmodResult = FMOD_System_Create(&fmodSystem);
    fmodCheck(fmodResult, 44);
    fmodResult = FMOD_System_SetOutput(fmodSystem, static_cast<FMOD_OUTPUTTYPE>(outputType));
    fmodCheck(fmodResult, 46);
    fmodResult = FMOD_System_SetDSPBufferSize(fmodSystem, bufferLength, numBuffers);
    fmodCheck(fmodResult, 48);
    fmodResult = FMOD_System_Init(fmodSystem, maxChannels, FMOD_INIT_NORMAL, nullptr);
    fmodCheck(fmodResult, 50);
}

void soundVersionCheck()
{
    unsigned int version = 0;
    fmodResult = FMOD_System_GetVersion(fmodSystem, &version);
    fmodCheck(fmodResult, 22);
    logVersionComparison(version);
}

void soundSystemClose()
{
    fmodResult = FMOD_System_Close(fmodSystem);
    fmodCheck(fmodResult, 58);
    fmodResult = FMOD_System_Release(fmodSystem);
    fmodCheck(fmodResult, 56);
    // The sounds and channels died with the system. A later run that does not
    // load some button must find no entry for it, not a handle of this one.
    buttonSounds.clear();
    buttonPitch.clear();
    buttonChannels.clear();
}
