#pragma once

#include "RenderRequest.h"

#include <string>

// Renders the request through the real engine: the preset read as the
// server reads it, its samples pre-loaded by the server's own loading, and
// every press and release made through QSoundButtons, so toggles, stop
// lists, stopall and channel reuse behave as on stage. Returns empty text on
// success, otherwise why it failed.
std::string renderPattern(const RenderRequest& request);
