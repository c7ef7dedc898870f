// Stopping a launch: a pipe whose read end the launch watches, written by the
// stop signals and by whoever else asks for a stop.
#pragma once

#include <win32/kernel.h>

namespace qlaunch {

// Makes the pipe and has SIGINT, SIGTERM and SIGHUP write to it, so that they
// stop the launcher instead of leaving it behind; returns the read end for
// LaunchSpec::cancel, or 0 when there is no pipe.
win32::HANDLE install_stop_signals();

// One more stop request: the first asks the launcher to end, later ones kill
// it. Safe from any thread.
void request_stop();

// Whether a stop signal has come since the start.
bool stop_signalled();

}  // namespace qlaunch
