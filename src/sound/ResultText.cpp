/*
 * Turns a numeric sound system result into readable English by direct array indexing: the code
 * itself is the position in a constant table, so the order of the entries carries the meaning and
 * no search is made. The entry count is worked out from the table, pinned by a compile-time check
 * and then used as the upper bound of the lookup, so the three stay in step. A code outside the
 * table gets a fixed fallback text instead of an out-of-range read. Nothing here is modified after
 * start-up or allocated, so calls need no set-up, order or locking.
 */
#include "ResultText.h"

namespace {

// The sound system's own error strings for its result codes, as its
// FMOD_ErrorString gives them: blanks at the ends and spelling are theirs and
// appear verbatim in our log lines.
const char* const resultTexts[] = {
    "No errors.",                                                  // 0 FMOD_OK
    "Tried to call lock a second time before unlock was called. ", // 1 FMOD_ERR_ALREADYLOCKED
    "Tried to call a function on a data type that does not allow this type of functionality (ie calling Sound::lock on "
    "a streaming sound). ",                                          // 2 FMOD_ERR_BADCOMMAND
    "Neither NTSCSI nor ASPI could be initialised. ",                // 3 FMOD_ERR_CDDA_DRIVERS
    "An error occurred while initialising the CDDA subsystem. ",     // 4 FMOD_ERR_CDDA_INIT
    "Couldn't find the specified device. ",                          // 5 FMOD_ERR_CDDA_INVALID_DEVICE
    "No audio tracks on the specified disc. ",                       // 6 FMOD_ERR_CDDA_NOAUDIO
    "No CD/DVD devices were found. ",                                // 7 FMOD_ERR_CDDA_NODEVICES
    "No disc present in the specified drive. ",                      // 8 FMOD_ERR_CDDA_NODISC
    "A CDDA read error occurred. ",                                  // 9 FMOD_ERR_CDDA_READ
    "Error trying to allocate a channel. ",                          // 10 FMOD_ERR_CHANNEL_ALLOC
    "The specified channel has been reused to play another sound. ", // 11 FMOD_ERR_CHANNEL_STOLEN
    "A Win32 COM related error occured. COM failed to initialize or a QueryInterface failed meaning a Windows codec or "
    "driver was not installed properly. ",                   // 12 FMOD_ERR_COM
    "DMA Failure.  See debug output for more information. ", // 13 FMOD_ERR_DMA
    "DSP connection error.  Connection possibly caused a cyclic dependancy.  Or tried to connect a tree too many units "
    "deep (more than 128). ", // 14 FMOD_ERR_DSP_CONNECTION
    "DSP Format error.  A DSP unit may have attempted to connect to this network with the wrong format. ", // 15 FMOD_ERR_DSP_FORMAT
    "DSP connection error.  Couldn't find the DSP unit specified. ", // 16 FMOD_ERR_DSP_NOTFOUND
    "DSP error.  Cannot perform this operation while the network is in the middle of running.  This will most likely "
    "happen if a connection or disconnection is attempted in a DSP callback. ", // 17 FMOD_ERR_DSP_RUNNING
    "DSP connection error.  The unit being connected to or disconnected should only have 1 input or output. ", // 18 FMOD_ERR_DSP_TOOMANYCONNECTIONS
    "Error loading file. ", // 19 FMOD_ERR_FILE_BAD
    "Couldn't perform seek operation.  This is a limitation of the medium (ie netstreams) or the file format. ", // 20 FMOD_ERR_FILE_COULDNOTSEEK
    "Media was ejected while reading. ", // 21 FMOD_ERR_FILE_DISKEJECTED
    "End of file unexpectedly reached while trying to read essential data (truncated data?). ", // 22 FMOD_ERR_FILE_EOF
    "File not found. ",                                                                  // 23 FMOD_ERR_FILE_NOTFOUND
    "Unwanted file access occured. ",                                                    // 24 FMOD_ERR_FILE_UNWANTED
    "Unsupported file or audio format. ",                                                // 25 FMOD_ERR_FORMAT
    "A HTTP error occurred. This is a catch-all for HTTP errors not listed elsewhere. ", // 26 FMOD_ERR_HTTP
    "The specified resource requires authentication or is forbidden. ",                  // 27 FMOD_ERR_HTTP_ACCESS
    "Proxy authentication is required to access the specified resource. ",               // 28 FMOD_ERR_HTTP_PROXY_AUTH
    "A HTTP server error occurred. ",                                // 29 FMOD_ERR_HTTP_SERVER_ERROR
    "The HTTP request timed out. ",                                  // 30 FMOD_ERR_HTTP_TIMEOUT
    "FMOD was not initialized correctly to support this function. ", // 31 FMOD_ERR_INITIALIZATION
    "Cannot call this command after System::init. ",                 // 32 FMOD_ERR_INITIALIZED
    "An error occured that wasn't supposed to.  Contact support. ",  // 33 FMOD_ERR_INTERNAL
    "On Xbox 360, this memory address passed to FMOD must be physical, (ie allocated with XPhysicalAlloc.) ", // 34 FMOD_ERR_INVALID_ADDRESS
    "Value passed in was a NaN, Inf or denormalized float. ", // 35 FMOD_ERR_INVALID_FLOAT
    "An invalid object handle was used. ",                    // 36 FMOD_ERR_INVALID_HANDLE
    "An invalid parameter was passed to this function. ",     // 37 FMOD_ERR_INVALID_PARAM
    "An invalid seek position was passed to this function. ", // 38 FMOD_ERR_INVALID_POSITION
    "An invalid speaker was passed to this function based on the current speaker mode. ", // 39 FMOD_ERR_INVALID_SPEAKER
    "The syncpoint did not come from this sound handle. ",                  // 40 FMOD_ERR_INVALID_SYNCPOINT
    "The vectors passed in are not unit length, or perpendicular. ",        // 41 FMOD_ERR_INVALID_VECTOR
    "Reached maximum audible playback count for this sound's soundgroup. ", // 42 FMOD_ERR_MAXAUDIBLE
    "Not enough memory or resources. ",                                     // 43 FMOD_ERR_MEMORY
    "Can't use FMOD_OPENMEMORY_POINT on non PCM source data, or non mp3/xma/adpcm data if FMOD_CREATECOMPRESSEDSAMPLE "
    "was used. ",                                                                      // 44 FMOD_ERR_MEMORY_CANTPOINT
    "Not enough memory or resources on console sound ram. ",                           // 45 FMOD_ERR_MEMORY_SRAM
    "Tried to call a command on a 3d sound when the command was meant for 2d sound. ", // 46 FMOD_ERR_NEEDS2D
    "Tried to call a command on a 2d sound when the command was meant for 3d sound. ", // 47 FMOD_ERR_NEEDS3D
    "Tried to use a feature that requires hardware support.  (ie trying to play a GCADPCM compressed sound in software "
    "on Wii). ", // 48 FMOD_ERR_NEEDSHARDWARE
    "Tried to use a feature that requires the software engine.  Software engine has either been turned off, or command "
    "was executed on a hardware channel which does not support this feature. ", // 49 FMOD_ERR_NEEDSSOFTWARE
    "Couldn't connect to the specified host. ",                                 // 50 FMOD_ERR_NET_CONNECT
    "A socket error occurred.  This is a catch-all for socket-related errors not listed elsewhere. ", // 51 FMOD_ERR_NET_SOCKET_ERROR
    "The specified URL couldn't be resolved. ",                            // 52 FMOD_ERR_NET_URL
    "Operation on a non-blocking socket could not complete immediately. ", // 53 FMOD_ERR_NET_WOULD_BLOCK
    "Operation could not be performed because specified sound/DSP connection is not ready. ", // 54 FMOD_ERR_NOTREADY
    "Error initializing output device, but more specifically, the output device is already in use and cannot be "
    "reused. ",                               // 55 FMOD_ERR_OUTPUT_ALLOCATED
    "Error creating hardware sound buffer. ", // 56 FMOD_ERR_OUTPUT_CREATEBUFFER
    "A call to a standard soundcard driver failed, which could possibly mean a bug in the driver or resources were "
    "missing or exhausted. ", // 57 FMOD_ERR_OUTPUT_DRIVERCALL
    "Error enumerating the available driver list. List may be inconsistent due to a recent device addition or "
    "removal. ", // 58 FMOD_ERR_OUTPUT_ENUMERATION
    "Soundcard does not support the minimum features needed for this soundsystem (16bit stereo output). ", // 59 FMOD_ERR_OUTPUT_FORMAT
    "Error initializing output device. ", // 60 FMOD_ERR_OUTPUT_INIT
    "FMOD_HARDWARE was specified but the sound card does not have the resources necessary to play it. ", // 61 FMOD_ERR_OUTPUT_NOHARDWARE
    "Attempted to create a software sound but no software channels were specified in System::init. ", // 62 FMOD_ERR_OUTPUT_NOSOFTWARE
    "Panning only works with mono or stereo sound sources. ",                                         // 63 FMOD_ERR_PAN
    "An unspecified error has been returned from a 3rd party plugin. ", // 64 FMOD_ERR_PLUGIN
    "The number of allowed instances of a plugin has been exceeded. ",  // 65 FMOD_ERR_PLUGIN_INSTANCES
    "A requested output, dsp unit type or codec was not available. ",   // 66 FMOD_ERR_PLUGIN_MISSING
    "A resource that the plugin requires cannot be found. (ie the DLS file for MIDI playback or other DLLs that it "
    "needs to load) ", // 67 FMOD_ERR_PLUGIN_RESOURCE
    "The specified sound is still in use by the event system, call EventSystem::unloadFSB before trying to release "
    "it. ", // 68 FMOD_ERR_PRELOADED
    "The specified sound is still in use by the event system, wait for the event which is using it finish with it. ", // 69 FMOD_ERR_PROGRAMMERSOUND
    "An error occured trying to initialize the recording device. ", // 70 FMOD_ERR_RECORD
    "Specified instance in FMOD_REVERB_PROPERTIES couldn't be set. Most likely because it is an invalid instance "
    "number or the reverb doesnt exist. ", // 71 FMOD_ERR_REVERB_INSTANCE
    "This subsound is already being used by another sound, you cannot have more than one parent to a sound.  Null out "
    "the other parent's entry first. ", // 72 FMOD_ERR_SUBSOUND_ALLOCATED
    "Shared subsounds cannot be replaced or moved from their parent stream, such as when the parent stream is an FSB "
    "file. ", // 73 FMOD_ERR_SUBSOUND_CANTMOVE
    "The subsound's mode bits do not match with the parent sound's mode bits.  See documentation for function that it "
    "was called with. ", // 74 FMOD_ERR_SUBSOUND_MODE
    "The error occured because the sound referenced contains subsounds when it shouldn't have, or it doesn't contain "
    "subsounds when it should have.  The operation may also not be able to be performed on a parent sound, or a parent "
    "sound was played without setting up a sentence first. ",      // 75 FMOD_ERR_SUBSOUNDS
    "The specified tag could not be found or there are no tags. ", // 76 FMOD_ERR_TAGNOTFOUND
    "The sound created exceeds the allowable input channel count.  This can be increased using the maxinputchannels "
    "parameter in System::setSoftwareFormat. ",                                       // 77 FMOD_ERR_TOOMANYCHANNELS
    "Something in FMOD hasn't been implemented when it should be! contact support! ", // 78 FMOD_ERR_UNIMPLEMENTED
    "This command failed because System::init or System::setDriver was not called. ", // 79 FMOD_ERR_UNINITIALIZED
    "A command issued was not supported by this object.  Possibly a plugin without certain callbacks specified. ", // 80 FMOD_ERR_UNSUPPORTED
    "An error caused by System::update occured. ",               // 81 FMOD_ERR_UPDATE
    "The version number of this file format is not supported. ", // 82 FMOD_ERR_VERSION
    "An Event failed to be retrieved, most likely due to 'just fail' being specified as the max playbacks behavior. ", // 83 FMOD_ERR_EVENT_FAILED
    "Can't execute this command on an EVENT_INFOONLY event. ",               // 84 FMOD_ERR_EVENT_INFOONLY
    "An error occured that wasn't supposed to.  See debug log for reason. ", // 85 FMOD_ERR_EVENT_INTERNAL
    "Event failed because 'Max streams' was hit when FMOD_EVENT_INIT_FAIL_ON_MAXSTREAMS was specified. ", // 86 FMOD_ERR_EVENT_MAXSTREAMS
    "FSB mismatches the FEV it was compiled with, the stream/sample mode it was meant to be created with was "
    "different, or the FEV was built for a different platform. ", // 87 FMOD_ERR_EVENT_MISMATCH
    "A category with the same name already exists. ",             // 88 FMOD_ERR_EVENT_NAMECONFLICT
    "The requested event, event group, event category or event property could not be found. ", // 89 FMOD_ERR_EVENT_NOTFOUND
    "Tried to call a function on a complex event that's only supported by simple events. ", // 90 FMOD_ERR_EVENT_NEEDSSIMPLE
    "An event with the same GUID already exists. ", // 91 FMOD_ERR_EVENT_GUIDCONFLICT
    "The specified project or bank has already been loaded. Having multiple copies of the same project loaded "
    "simultaneously is forbidden. ",                                              // 92 FMOD_ERR_EVENT_ALREADY_LOADED
    "Music system is not initialized probably because no music data is loaded. ", // 93 FMOD_ERR_MUSIC_UNINITIALIZED
    "The requested music entity could not be found. ",                            // 94 FMOD_ERR_MUSIC_NOTFOUND
    "The music callback is required, but it has not been set. ",                  // 95 FMOD_ERR_MUSIC_NOCALLBACK
};

// Counts entries, not source lines: neighbouring string literals with no comma between them are
// joined into one, so the text for code 2, written over two lines, is a single element. With
// 8-byte pointers the sum is 768 / 8 = 96. This works only because resultTexts is a true array
// here; on a pointer, sizeof would give the size of the pointer. The cast to int keeps the bounds
// check below a signed comparison, as sizeof yields an unsigned type and a negative code compared
// with that would turn into a huge positive number.
constexpr int resultTextCount = static_cast<int>(sizeof(resultTexts) / sizeof(resultTexts[0]));
// Stops the build when an entry is lost or added by accident. The easiest slip is a dropped comma:
// the two texts around it fuse into one, the count falls to 95, and every later code would answer
// with its neighbour's text. The check sees only the number of entries, not their order, so two
// swapped texts still compile; the number in the comment after each entry is what to compare when
// editing. A further code has to go at the end, as index 96, with the count and the message here
// raised to match.
static_assert(resultTextCount == 96, "one text for every result code from 0 to 95");

} // namespace

// Takes a plain int, so the header that declares it needs no sound system include; an FMOD_RESULT
// converts to it implicitly. The returned pointer is never null and points to a string literal, so
// it stays valid for the whole run and the caller must neither free nor write to it. Line endings
// differ between the texts: those for code 0 and for unknown codes stop at the full stop, while
// one such as that for code 23 carries a trailing blank, which matters to a caller that appends
// more text or compares strings.
const char* fmodResultText(int result)
{
    // Both ends need the test because the parameter is a signed int that can hold values no entry
    // exists for. The upper test is >= since the last valid index is one below the count: 95
    // passes and gives the last text, 96 equals the count and takes the fallback, and -1 is caught
    // by the first test. Without it the lookup would read a pointer from outside the array, which
    // is undefined behaviour and could crash the code that was only trying to report an error.
    if (result < 0 || result >= resultTextCount)
        return "Unknown error.";
    // The index is certain to lie in 0 to 95 here and is used with no offset, which is why the
    // table has to start with the success text and leave no gaps. Success is therefore no special
    // case: 0 gives "No errors." just as 23 gives "File not found. ". The text is handed out as
    // stored, blank at the end included, without a copy.
    return resultTexts[result];
}
