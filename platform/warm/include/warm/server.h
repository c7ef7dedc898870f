// The launch server: a process that has loaded what every launch loads and
// starts each launch as a fork of itself, so that a launch costs a fork
// instead of a program start. Every launch is still a process of its own,
// set up as the IDE side's own start of the launcher would set it up.
#pragma once

#include <rts/rts.h>

namespace warm {

// Serves launches on the socket of the desktop the environment names
// (server_socket_path) until SIGTERM, SIGINT or SIGHUP: prints the socket's
// path and a line end on standard output, then gives standard input and
// output up for /dev/null. Each accepted request forks one child that
// becomes the launch and runs `main_entry` as the main program of its run
// with the request's command line. Returns the exit code of the server: 0
// after a stop signal, 1 (with a message on standard error) when it cannot
// serve. Must be called by the only thread of the process.
int serve(rts::MainEntry main_entry);

}  // namespace warm
