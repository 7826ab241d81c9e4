#include "CommandLine.h"

#include "ConsoleLog.h"
#include "HomeDirectory.h"
#include "MidiPortListing.h"

#include <QDir>
#include <QString>
#include <QSysInfo>

#include <cstdio>

namespace {

const char* const versionText = "1.5fix";

constexpr int noOption = -1;

// The first option of the command line, the way a POSIX parser with the
// option string ":hvm" reports it without reordering: the options must come
// first, so parsing stops at the first argument that is not one ("-" alone
// included) and at "--". An unknown letter gives '?'. Only this one result is
// ever acted on. Written out instead of using getopt so that nothing persists
// between calls: a restart parses the same argv again and must again find no
// option.
int firstOption(int argc, char* argv[])
{
    if (argc < 2 || argv[1] == nullptr)
        return noOption;
    const char* argument = argv[1];
    if (argument[0] != '-' || argument[1] == '\0')
        return noOption;
    if (argument[1] == '-' && argument[2] == '\0')
        return noOption;
    switch (argument[1]) {
    case 'h':
    case 'v':
    case 'm':
        return argument[1];
    default:
        return '?';
    }
}

// The fixed texts of the command line go straight to stdout, unstamped.
// They are flushed here since the process ends right after them.
void printPlain(const char* text)
{
    std::printf("%s", text);
    std::fflush(stdout);
}

void printHelp()
{
    std::printf("Tambrix is a fully configurable music creation tool for android platform.\n");
    std::printf("Developed by Vornatek. :)\n");
    std::printf("\n");
    std::printf("Usage: tambrix-server.exe <homedir> (options)\n");
    std::printf("\n");
    std::printf("Options:\n");
    std::printf("-h    Print this message.\n");
    std::printf("-v    Print program version and quit.\n");
    std::printf("-m    Print available MIDI ports (info) and quit.\n");
    std::printf("\n");
    std::printf("You can find more information about tambrix configuration here:\n");
    std::printf("docs/configuration.md in the Tambrix server sources\n");
    std::fflush(stdout);
}

} // namespace

int handleCommandLine(int argc, char* argv[])
{
    switch (firstOption(argc, argv)) {
    case 'h':
        printHelp();
        return 1;
    case 'v':
        std::printf("%s\n", versionText);
        std::fflush(stdout);
        return 1;
    case 'm':
        listMidiPortsOfEveryBackend();
        return 1;
    case noOption:
        break;
    default:
        printPlain("Unknown option. Use '-h' option for more info.\n");
        return 1;
    }

    // The home directory is always the first argument, even when it is "--".
    QString directory = argc >= 2 && argv[1] != nullptr ? QString::fromUtf8(argv[1]) : QString();
    if (!directory.isEmpty() && !directory.endsWith(QDir::separator()))
        directory += QDir::separator();
    setHomeDirectory(directory);
    if (directory.isEmpty()) {
        printPlain("You must specify a home directory! Use '-h' option for more info.\n");
        return 1;
    }

    logMessage("Tambrix server is running!");
    logMessage(QStringLiteral("Version: ") + versionText);
    logMessage("OS version: " + QSysInfo::prettyProductName());
    return startServer;
}
