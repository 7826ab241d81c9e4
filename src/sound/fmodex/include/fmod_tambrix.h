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

/* The largest master volume (FMOD_ChannelGroup_SetVolume on the master
   group): +12 dB, which the peak limiter after it keeps within full scale. */
#define FMOD_TAMBRIX_MAX_MASTER_VOLUME 4.0f

/* The lost output device is back and heard again. */
#define FMOD_SYSTEM_CALLBACKTYPE_DEVICEFOUND ((FMOD_SYSTEM_CALLBACKTYPE)100)

/* The longest fade FMOD_Channel_StopWithFade takes, in milliseconds. */
#define FMOD_TAMBRIX_MAX_STOP_FADE_MS 60000.0f

/* One block of the mix as a beat clock is asked about it. */
typedef struct FMOD_TAMBRIX_BEATBLOCK
{
    unsigned long long dspclock; /* the DSP clock of the block's first frame */
    int frames;                  /* the block's length */
    int samplerate;              /* the output's rate */
    /* Frames between handing a frame to the output and hearing it
       (FMOD_System_GetOutputLatency). */
    unsigned int latency;
    /* Frames of the output's current request already filled before this
       block: the block's first frame leaves that much after the request. */
    unsigned int ahead;
} FMOD_TAMBRIX_BEATBLOCK;

/* A beat clock: sets *beat to the beat on which the block's first frame is
   heard and *endbeat to the one on which the frame after its last is heard,
   and returns FMOD_OK; any other result means the clock cannot tell for this
   block. Called on the audio thread once per block while a channel waits for
   a beat: it must not block, lock, allocate, do I/O or throw. */
typedef FMOD_RESULT (*FMOD_TAMBRIX_BEATCLOCK_CALLBACK)(void* userdata, const FMOD_TAMBRIX_BEATBLOCK* block,
                                                       double* beat, double* endbeat);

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

/* Gives the system the beat clock its channels wait on (null: none). Once it
   returns with FMOD_OK the audio thread no longer calls the clock set before,
   so that one's user data may go; FMOD_ERR_INTERNAL when a hung audio thread
   did not let go of it in time. */
FMOD_RESULT F_API FMOD_System_SetBeatClock(FMOD_SYSTEM* system, FMOD_TAMBRIX_BEATCLOCK_CALLBACK callback,
                                           void* userdata);

/* Frames from handing a frame to the output until it is heard: the playback
   latency of the JACK ports plus one period, the device buffer of SDL, 0 for
   no sound and offline rendering. It may change while the output runs (new
   JACK connections). */
FMOD_RESULT F_API FMOD_System_GetOutputLatency(FMOD_SYSTEM* system, unsigned int* frames);

/* A start on the beat: the channel, not yet heard, starts on the frame heard
   when its system's beat clock reaches `beat`, as the clock reads each block,
   so a change of tempo while it waits still lands it on that beat. If the
   beats run back while it waits, to more than `gridbeats` before `beat`, it
   waits for the next multiple of `gridbeats` instead; if they jump past
   `beat` it starts at once. While the clock cannot tell (or there is none) a
   start on the DSP clock set with FMOD_Channel_SetDelay applies instead.
   `gridbeats` 0 takes the start on the beat back. FMOD_ERR_INVALID_PARAM for
   a beat or grid not finite, or a grid below 0. */
FMOD_RESULT F_API FMOD_Channel_SetStartBeat(FMOD_CHANNEL* channel, double beat, double gridbeats);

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
