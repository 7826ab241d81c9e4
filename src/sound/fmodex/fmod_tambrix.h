/*
 * What Tambrix's sound system offers beyond the plain C interface of fmod.h:
 * output numbers and a callback type the original list does not have, its
 * limits, and (for C++) the offline rendering that tests, benchmarks and
 * tambrix-render use, the decoding of a preset's samples ahead, side by
 * side, the closing of an output kept open between two systems, and the
 * recording of the master mix. Code that includes only fmod.h stays linkable
 * against any other implementation of that interface.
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

/* The lost output device is back and heard again. */
#define FMOD_SYSTEM_CALLBACKTYPE_DEVICEFOUND ((FMOD_SYSTEM_CALLBACKTYPE)100)

/* The longest fade FMOD_Channel_StopWithFade takes, in milliseconds. */
#define FMOD_TAMBRIX_MAX_STOP_FADE_MS 60000.0f

#ifdef __cplusplus
extern "C" {
#endif

/* Stops the channel as FMOD_Channel_Stop does (its handle is invalid from
   now on), but the voice fades out in a straight line from its level to
   silence over `milliseconds`, counted in frames of the output's rate when
   the fade begins, rather than over the few frames that keep a stop from
   clicking. 0 ends it within a frame. FMOD_ERR_INVALID_PARAM for a length
   that is negative, not finite or above FMOD_TAMBRIX_MAX_STOP_FADE_MS. */
FMOD_RESULT F_API FMOD_Channel_StopWithFade(FMOD_CHANNEL* channel, float milliseconds);

#ifdef __cplusplus
}
#endif

#ifdef __cplusplus
#include "KeptOutput.h"
#include "OfflineRender.h"
#include "Recording.h"
#include "SoundPreload.h"
#endif

#endif
