/*
 * What Tambrix's sound system offers beyond the plain C interface of fmod.h:
 * output numbers and a callback type the original list does not have, its
 * limits, and (for C++) the offline rendering that tests, benchmarks and
 * tambrix-render use and the decoding of a preset's samples ahead, side by
 * side. Code that includes only fmod.h stays linkable against any other
 * implementation of that interface.
 */
#ifndef TAMBRIX_FMOD_TAMBRIX_H
#define TAMBRIX_FMOD_TAMBRIX_H

#include "fmod.h"

/* Our own JACK client. */
#define FMOD_OUTPUTTYPE_JACK ((FMOD_OUTPUTTYPE)100)
/* Audio drivers of SDL that the original list lacks. */
#define FMOD_OUTPUTTYPE_PIPEWIRE ((FMOD_OUTPUTTYPE)101)
#define FMOD_OUTPUTTYPE_SNDIO ((FMOD_OUTPUTTYPE)102)

/* The most voices a system can be initialised with. */
#define FMOD_TAMBRIX_MAX_CHANNELS 4093
/* The most memory one sound may take once decoded. FMOD_System_CreateSound
   refuses a larger one with FMOD_ERR_MEMORY, judging from the file's header
   before it decodes anything. */
#define FMOD_TAMBRIX_MAX_DECODED_BYTES (1LL << 30)

/* The largest master volume (FMOD_ChannelGroup_SetVolume on the master
   group): +12 dB, which the peak limiter after it keeps within full scale. */
#define FMOD_TAMBRIX_MAX_MASTER_VOLUME 4.0f

/* The lost output device is back and heard again. */
#define FMOD_SYSTEM_CALLBACKTYPE_DEVICEFOUND ((FMOD_SYSTEM_CALLBACKTYPE)100)

#ifdef __cplusplus
#include "OfflineRender.h"
#include "SoundPreload.h"
#endif

#endif
