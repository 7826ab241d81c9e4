/*
 * Keeps one directory path for the whole process, empty until setHomeDirectory() is called.
 */
#include "HomeDirectory.h"

namespace {
QString currentHomeDirectory;
}

QString homeDirectory()
{
    return currentHomeDirectory;
}

void setHomeDirectory(const QString& directory)
{
    currentHomeDirectory = directory;
}
