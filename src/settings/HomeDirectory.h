#pragma once

#include <QString>

// The server's home directory, taken from the first command-line argument at
// every run. Once a run is past option parsing it ends with the native
// directory separator.
QString homeDirectory();
void setHomeDirectory(const QString& directory);
