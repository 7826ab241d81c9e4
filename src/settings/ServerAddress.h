#pragma once

#include <QString>

// [Server] address of the main settings as written, trimmed: empty means
// every local address. Everything that opens a listening socket (the control
// port, and other ports next to it) binds to this one address, so a server
// that is to be played from this machine only is reachable from nowhere else.
QString serverAddressSetting();
