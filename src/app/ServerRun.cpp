#include "ServerRun.h"

#include "CommandLine.h"

// Placeholder until the run loop is built.
int runServer(int argc, char* argv[])
{
    const int status = handleCommandLine(argc, argv);
    return status == startServer ? 1 : status;
}
