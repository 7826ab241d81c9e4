#pragma once

// The whole life of the server: every run from option parsing to teardown,
// starting over while a preset change asks for it. Returns the exit status.
int runServer(int argc, char* argv[]);
