#pragma once

namespace fmodex {

// Whether an output (or its stand-in) could be started.
enum class OutputStatus {
    Ok,
    InitFailed, // the device cannot be opened
};

} // namespace fmodex
