/*
 * Hands the command line to runServer and returns its exit status.
 */
#include "ServerRun.h"

int main(int argc, char* argv[])
{
    return runServer(argc, argv);
}
