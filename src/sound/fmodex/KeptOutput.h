#pragma once

// A sound system closed while its output works leaves that output open and
// silent (a JACK client with its ports and connections, an SDL device), and
// the next system created with the same output type, rate and buffers plays
// through it: a preset switch then costs no reopening of the device. It is
// closed for good when a system asks for another output or other buffers,
// at the end of the process, or here: call it where no sound system follows
// (a stop, a stretch without sound). Main thread.
namespace fmodex {

void closeKeptOutput();

} // namespace fmodex
