#include "VersionReport.h"

#include "ConsoleLog.h"

#include <QString>

#include <cstdio>

namespace {

// The C library's own formatting: its alternate form adds no "0x" to zero, so
// 0 reads "0000000000". Qt's asprintf writes "0x00000000" there, hence snprintf.
QString versionText(unsigned int version)
{
    char text[16];
    std::snprintf(text, sizeof text, "%#010x", version);
    return QString::fromLatin1(text);
}

} // namespace

void logVersionComparison(unsigned int libraryVersion, unsigned int expectedVersion)
{
    const QString library = versionText(libraryVersion);
    const QString expected = versionText(expectedVersion);
    if (libraryVersion == expectedVersion) {
        logMessage("Library version: " + library + " =  FMOD version: " + expected + " - OK!");
    } else {
        logMessage("Library version: " + library + " !=  FMOD version: " + expected);
        logMessage("Warning: this may cause some problems!");
    }
}
