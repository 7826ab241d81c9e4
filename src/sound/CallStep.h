#pragma once

// The fixed number of each sound-system call the engine makes, as its
// failure line in the log names it ("FMOD error (N) at line S: ..."). The
// numbers are part of what users and their scripts read, so they never move,
// whatever order the calls are made in.
enum class CallStep : int {
    VersionGet = 22,
    SystemCreate = 44,
    OutputSet = 46,
    BufferSizeSet = 48,
    SystemInit = 50,
    CallbackSet = 52,
    MasterGroupGet = 53,
    MasterVolumeSet = 54,
    SystemRelease = 56,
    SystemClose = 58,
    SoundCreate = 64,
    SoundPlay = 73,
    FrequencyGet = 75,
    FrequencySet = 83,
    Unpause = 85,
    DelaySet = 86,
    DspClockGet = 87,
    FormatGet = 88,
    PressUpdate = 89,
    WatchUpdate = 91,
    ChannelStop = 95,
    VolumeSet = 101,
    PanSet = 107,
};
