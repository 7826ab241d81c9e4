#pragma once

#include "fmod.h"

#include <string>

// A sample file to decode ahead of the FMOD_System_CreateSound call that
// will name it, by the name the sound system gives it too
// (fmodex::PreloadFile): its path as that call takes it, UTF-8 bytes, and
// the mode its pads load it with. The path is converted once, where it
// leaves the settings' text, and stays this one string type down to the
// decoder.
struct PreloadFile
{
    std::string utf8Path;
    FMOD_MODE mode = 0;
};
