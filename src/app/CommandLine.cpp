#include "CommandLine.h"

// Placeholder until the command line is built.
int handleCommandLine(int, char*[])
{
    return 1;
}
