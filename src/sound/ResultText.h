#pragma once

// The sound system's text for a result code: its own wording for 0 to 95,
// "Unknown error." for any other value.
const char* fmodResultText(int result);
