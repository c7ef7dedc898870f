// qlaunch --serve: a launch server for the desktop, started in the background.
#pragma once

#include <string>

namespace qlaunch {

// Starts `wexec --serve` from `wexec` in a process group of its own, its
// messages appended to launch-server.log in the desktop directory, waits
// (a few seconds at most) until it listens, and prints the socket's path on
// standard output. The server runs on after qlaunch has ended. 0 when it
// listens; 1, with a message on standard error, when it does not.
int start_server(const std::string& wexec);

}  // namespace qlaunch
