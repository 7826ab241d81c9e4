/*
 * The C interface of Tambrix's own software sound system.
 *
 * The server's sound engine talks to the sound system only through the calls
 * and values declared here, so that another implementation of the same
 * interface can be linked in its place without touching the engine.
 * This header includes nothing but the C standard headers. What this
 * implementation offers beyond the interface is in fmod_tambrix.h.
 */
#ifndef TAMBRIX_FMOD_H
#define TAMBRIX_FMOD_H

#ifdef __cplusplus
extern "C" {
#endif

#define F_API

/* Version of the interface this implementation provides: 4.44.64. */
#define FMOD_VERSION 0x00044464

typedef struct FMOD_SYSTEM FMOD_SYSTEM;
typedef struct FMOD_SOUND FMOD_SOUND;
typedef struct FMOD_CHANNEL FMOD_CHANNEL;
typedef struct FMOD_CHANNELGROUP FMOD_CHANNELGROUP;
typedef struct FMOD_CREATESOUNDEXINFO FMOD_CREATESOUNDEXINFO;

typedef int FMOD_BOOL;
typedef unsigned int FMOD_MODE;
typedef unsigned int FMOD_INITFLAGS;

typedef enum {
    FMOD_OK = 0,
    FMOD_ERR_ALREADYLOCKED = 1,
    FMOD_ERR_BADCOMMAND = 2,
    FMOD_ERR_CDDA_DRIVERS = 3,
    FMOD_ERR_CDDA_INIT = 4,
    FMOD_ERR_CDDA_INVALID_DEVICE = 5,
    FMOD_ERR_CDDA_NOAUDIO = 6,
    FMOD_ERR_CDDA_NODEVICES = 7,
    FMOD_ERR_CDDA_NODISC = 8,
    FMOD_ERR_CDDA_READ = 9,
    FMOD_ERR_CHANNEL_ALLOC = 10,
    FMOD_ERR_CHANNEL_STOLEN = 11,
    FMOD_ERR_COM = 12,
    FMOD_ERR_DMA = 13,
    FMOD_ERR_DSP_CONNECTION = 14,
    FMOD_ERR_DSP_FORMAT = 15,
    FMOD_ERR_DSP_NOTFOUND = 16,
    FMOD_ERR_DSP_RUNNING = 17,
    FMOD_ERR_DSP_TOOMANYCONNECTIONS = 18,
    FMOD_ERR_FILE_BAD = 19,
    FMOD_ERR_FILE_COULDNOTSEEK = 20,
    FMOD_ERR_FILE_DISKEJECTED = 21,
    FMOD_ERR_FILE_EOF = 22,
    FMOD_ERR_FILE_NOTFOUND = 23,
    FMOD_ERR_FILE_UNWANTED = 24,
    FMOD_ERR_FORMAT = 25,
    FMOD_ERR_HTTP = 26,
    FMOD_ERR_HTTP_ACCESS = 27,
    FMOD_ERR_HTTP_PROXY_AUTH = 28,
    FMOD_ERR_HTTP_SERVER_ERROR = 29,
    FMOD_ERR_HTTP_TIMEOUT = 30,
    FMOD_ERR_INITIALIZATION = 31,
    FMOD_ERR_INITIALIZED = 32,
    FMOD_ERR_INTERNAL = 33,
    FMOD_ERR_INVALID_ADDRESS = 34,
    FMOD_ERR_INVALID_FLOAT = 35,
    FMOD_ERR_INVALID_HANDLE = 36,
    FMOD_ERR_INVALID_PARAM = 37,
    FMOD_ERR_INVALID_POSITION = 38,
    FMOD_ERR_INVALID_SPEAKER = 39,
    FMOD_ERR_INVALID_SYNCPOINT = 40,
    FMOD_ERR_INVALID_VECTOR = 41,
    FMOD_ERR_MAXAUDIBLE = 42,
    FMOD_ERR_MEMORY = 43,
    FMOD_ERR_MEMORY_CANTPOINT = 44,
    FMOD_ERR_MEMORY_SRAM = 45,
    FMOD_ERR_NEEDS2D = 46,
    FMOD_ERR_NEEDS3D = 47,
    FMOD_ERR_NEEDSHARDWARE = 48,
    FMOD_ERR_NEEDSSOFTWARE = 49,
    FMOD_ERR_NET_CONNECT = 50,
    FMOD_ERR_NET_SOCKET_ERROR = 51,
    FMOD_ERR_NET_URL = 52,
    FMOD_ERR_NET_WOULD_BLOCK = 53,
    FMOD_ERR_NOTREADY = 54,
    FMOD_ERR_OUTPUT_ALLOCATED = 55,
    FMOD_ERR_OUTPUT_CREATEBUFFER = 56,
    FMOD_ERR_OUTPUT_DRIVERCALL = 57,
    FMOD_ERR_OUTPUT_ENUMERATION = 58,
    FMOD_ERR_OUTPUT_FORMAT = 59,
    FMOD_ERR_OUTPUT_INIT = 60,
    FMOD_ERR_OUTPUT_NOHARDWARE = 61,
    FMOD_ERR_OUTPUT_NOSOFTWARE = 62,
    FMOD_ERR_PAN = 63,
    FMOD_ERR_PLUGIN = 64,
    FMOD_ERR_PLUGIN_INSTANCES = 65,
    FMOD_ERR_PLUGIN_MISSING = 66,
    FMOD_ERR_PLUGIN_RESOURCE = 67,
    FMOD_ERR_PRELOADED = 68,
    FMOD_ERR_PROGRAMMERSOUND = 69,
    FMOD_ERR_RECORD = 70,
    FMOD_ERR_REVERB_INSTANCE = 71,
    FMOD_ERR_SUBSOUND_ALLOCATED = 72,
    FMOD_ERR_SUBSOUND_CANTMOVE = 73,
    FMOD_ERR_SUBSOUND_MODE = 74,
    FMOD_ERR_SUBSOUNDS = 75,
    FMOD_ERR_TAGNOTFOUND = 76,
    FMOD_ERR_TOOMANYCHANNELS = 77,
    FMOD_ERR_UNIMPLEMENTED = 78,
    FMOD_ERR_UNINITIALIZED = 79,
    FMOD_ERR_UNSUPPORTED = 80,
    FMOD_ERR_UPDATE = 81,
    FMOD_ERR_VERSION = 82,
    FMOD_ERR_EVENT_FAILED = 83,
    FMOD_ERR_EVENT_INFOONLY = 84,
    FMOD_ERR_EVENT_INTERNAL = 85,
    FMOD_ERR_EVENT_MAXSTREAMS = 86,
    FMOD_ERR_EVENT_MISMATCH = 87,
    FMOD_ERR_EVENT_NAMECONFLICT = 88,
    FMOD_ERR_EVENT_NOTFOUND = 89,
    FMOD_ERR_EVENT_NEEDSSIMPLE = 90,
    FMOD_ERR_EVENT_GUIDCONFLICT = 91,
    FMOD_ERR_EVENT_ALREADY_LOADED = 92,
    FMOD_ERR_MUSIC_UNINITIALIZED = 93,
    FMOD_ERR_MUSIC_NOTFOUND = 94,
    FMOD_ERR_MUSIC_NOCALLBACK = 95,
    FMOD_RESULT_FORCEINT = 65536
} FMOD_RESULT;

typedef enum {
    FMOD_OUTPUTTYPE_AUTODETECT = 0,
    FMOD_OUTPUTTYPE_NOSOUND = 2, /* mixes on its own clock, plays nowhere */
    FMOD_OUTPUTTYPE_DSOUND = 6,
    FMOD_OUTPUTTYPE_WINMM = 7,
    FMOD_OUTPUTTYPE_WASAPI = 8,
    FMOD_OUTPUTTYPE_ASIO = 9,
    FMOD_OUTPUTTYPE_OSS = 10,
    FMOD_OUTPUTTYPE_ALSA = 11,
    FMOD_OUTPUTTYPE_ESD = 12,
    FMOD_OUTPUTTYPE_PULSEAUDIO = 13,
    FMOD_OUTPUTTYPE_COREAUDIO = 14,
    FMOD_OUTPUTTYPE_AUDIOTRACK = 21,
    FMOD_OUTPUTTYPE_OPENSL = 22,
    FMOD_OUTPUTTYPE_FORCEINT = 65536
} FMOD_OUTPUTTYPE;

typedef enum { FMOD_CHANNEL_FREE = -1, FMOD_CHANNEL_REUSE = -2 } FMOD_CHANNELINDEX;

/* What FMOD_Channel_SetDelay and FMOD_Channel_GetDelay set or read. The DSP
   clock counts the output frames mixed since FMOD_System_Init, 64 bits split
   into hi and lo halves (FMOD_System_GetDSPClock). A DSPCLOCK_START on a
   paused channel makes it start on that exact frame once unpaused (at once if
   the frame has passed); a DSPCLOCK_END ends it on that frame with the usual
   short fade. A clock of 0 sets no delay. This implementation has no END_MS
   and no DSPCLOCK_PAUSE: both give FMOD_ERR_UNSUPPORTED. */
typedef enum {
    FMOD_DELAYTYPE_END_MS,
    FMOD_DELAYTYPE_DSPCLOCK_START,
    FMOD_DELAYTYPE_DSPCLOCK_END,
    FMOD_DELAYTYPE_DSPCLOCK_PAUSE,
    FMOD_DELAYTYPE_MAX,
    FMOD_DELAYTYPE_FORCEINT = 65536
} FMOD_DELAYTYPE;

/* What a system callback reports; it is called from FMOD_System_Update on
   the caller's thread, never from the audio thread. */
typedef enum {
    FMOD_SYSTEM_CALLBACKTYPE_DEVICELOST = 1, /* the output device went away; the system plays on silently */
    FMOD_SYSTEM_CALLBACKTYPE_FORCEINT = 65536
} FMOD_SYSTEM_CALLBACKTYPE;

typedef FMOD_RESULT (*FMOD_SYSTEM_CALLBACK)(FMOD_SYSTEM* system, FMOD_SYSTEM_CALLBACKTYPE type, void* commanddata1,
                                            void* commanddata2);

/* What a channel callback reports. FMOD_CHANNEL_CALLBACKTYPE_END comes once
   for every start of a channel that has ended: played to its end, stopped,
   taken over by a newer start, or restarted by FMOD_CHANNEL_REUSE (the handle
   is then the same as the new start's). It is called from FMOD_System_Update
   on the caller's thread, never from the audio thread, with both command
   data null; FMOD_Channel_GetUserData on the handle it is given still answers
   with the user data of the start that ended. Every start begins with no
   callback and null user data. */
typedef enum {
    FMOD_CHANNEL_CALLBACKTYPE_END = 0,
    FMOD_CHANNEL_CALLBACKTYPE_FORCEINT = 65536
} FMOD_CHANNEL_CALLBACKTYPE;

typedef FMOD_RESULT (*FMOD_CHANNEL_CALLBACK)(FMOD_CHANNEL* channel, FMOD_CHANNEL_CALLBACKTYPE type, void* commanddata1,
                                             void* commanddata2);

#define FMOD_INIT_NORMAL 0x00000000

#define FMOD_DEFAULT 0x00000000
#define FMOD_LOOP_OFF 0x00000001
#define FMOD_LOOP_NORMAL 0x00000002
#define FMOD_LOOP_BIDI 0x00000004
#define FMOD_2D 0x00000008
#define FMOD_HARDWARE 0x00000020
#define FMOD_SOFTWARE 0x00000040
#define FMOD_CREATESAMPLE 0x00000100
#define FMOD_ACCURATETIME 0x00004000

/* System */
FMOD_RESULT F_API FMOD_System_Create(FMOD_SYSTEM** system);
FMOD_RESULT F_API FMOD_System_Release(FMOD_SYSTEM* system);
FMOD_RESULT F_API FMOD_System_SetOutput(FMOD_SYSTEM* system, FMOD_OUTPUTTYPE output);
FMOD_RESULT F_API FMOD_System_GetOutput(FMOD_SYSTEM* system, FMOD_OUTPUTTYPE* output);
FMOD_RESULT F_API FMOD_System_SetDSPBufferSize(FMOD_SYSTEM* system, unsigned int bufferlength, int numbuffers);
FMOD_RESULT F_API FMOD_System_GetDSPBufferSize(FMOD_SYSTEM* system, unsigned int* bufferlength, int* numbuffers);
FMOD_RESULT F_API FMOD_System_Init(FMOD_SYSTEM* system, int maxchannels, FMOD_INITFLAGS flags, void* extradriverdata);
FMOD_RESULT F_API FMOD_System_Close(FMOD_SYSTEM* system);
FMOD_RESULT F_API FMOD_System_Update(FMOD_SYSTEM* system);
FMOD_RESULT F_API FMOD_System_GetVersion(FMOD_SYSTEM* system, unsigned int* version);
FMOD_RESULT F_API FMOD_System_GetSoftwareFormat(FMOD_SYSTEM* system, int* samplerate, int* numoutputchannels);
FMOD_RESULT F_API FMOD_System_GetChannelsPlaying(FMOD_SYSTEM* system, int* channels);
FMOD_RESULT F_API FMOD_System_GetDSPClock(FMOD_SYSTEM* system, unsigned int* hi, unsigned int* lo);
FMOD_RESULT F_API FMOD_System_CreateSound(FMOD_SYSTEM* system, const char* name_or_data, FMOD_MODE mode,
                                          FMOD_CREATESOUNDEXINFO* exinfo, FMOD_SOUND** sound);
FMOD_RESULT F_API FMOD_System_PlaySound(FMOD_SYSTEM* system, FMOD_CHANNELINDEX channelid, FMOD_SOUND* sound,
                                        FMOD_BOOL paused, FMOD_CHANNEL** channel);
FMOD_RESULT F_API FMOD_System_SetCallback(FMOD_SYSTEM* system, FMOD_SYSTEM_CALLBACK callback);
FMOD_RESULT F_API FMOD_System_GetMasterChannelGroup(FMOD_SYSTEM* system, FMOD_CHANNELGROUP** channelgroup);

/* Channel group: only the master group, the sum of every channel. Its volume
   is a master gain from 0.0 to 4.0 (1.0 at init); a peak limiter after it
   keeps the output within full scale. */
FMOD_RESULT F_API FMOD_ChannelGroup_SetVolume(FMOD_CHANNELGROUP* channelgroup, float volume);
FMOD_RESULT F_API FMOD_ChannelGroup_GetVolume(FMOD_CHANNELGROUP* channelgroup, float* volume);

/* Sound */
FMOD_RESULT F_API FMOD_Sound_Release(FMOD_SOUND* sound);
FMOD_RESULT F_API FMOD_Sound_GetDefaults(FMOD_SOUND* sound, float* frequency, float* volume, float* pan, int* priority);
FMOD_RESULT F_API FMOD_Sound_GetMode(FMOD_SOUND* sound, FMOD_MODE* mode);

/* Channel */
FMOD_RESULT F_API FMOD_Channel_Stop(FMOD_CHANNEL* channel);
FMOD_RESULT F_API FMOD_Channel_SetPaused(FMOD_CHANNEL* channel, FMOD_BOOL paused);
FMOD_RESULT F_API FMOD_Channel_GetPaused(FMOD_CHANNEL* channel, FMOD_BOOL* paused);
FMOD_RESULT F_API FMOD_Channel_SetVolume(FMOD_CHANNEL* channel, float volume);
FMOD_RESULT F_API FMOD_Channel_GetVolume(FMOD_CHANNEL* channel, float* volume);
FMOD_RESULT F_API FMOD_Channel_SetFrequency(FMOD_CHANNEL* channel, float frequency);
FMOD_RESULT F_API FMOD_Channel_GetFrequency(FMOD_CHANNEL* channel, float* frequency);
FMOD_RESULT F_API FMOD_Channel_SetPan(FMOD_CHANNEL* channel, float pan);
FMOD_RESULT F_API FMOD_Channel_GetPan(FMOD_CHANNEL* channel, float* pan);
FMOD_RESULT F_API FMOD_Channel_IsPlaying(FMOD_CHANNEL* channel, FMOD_BOOL* isplaying);
FMOD_RESULT F_API FMOD_Channel_SetCallback(FMOD_CHANNEL* channel, FMOD_CHANNEL_CALLBACK callback);
FMOD_RESULT F_API FMOD_Channel_SetUserData(FMOD_CHANNEL* channel, void* userdata);
FMOD_RESULT F_API FMOD_Channel_GetUserData(FMOD_CHANNEL* channel, void** userdata);
FMOD_RESULT F_API FMOD_Channel_SetDelay(FMOD_CHANNEL* channel, FMOD_DELAYTYPE delaytype, unsigned int delayhi,
                                        unsigned int delaylo);
FMOD_RESULT F_API FMOD_Channel_GetDelay(FMOD_CHANNEL* channel, FMOD_DELAYTYPE delaytype, unsigned int* delayhi,
                                        unsigned int* delaylo);

#ifdef __cplusplus
}
#endif

#endif
