// Starting the launcher: the channels inherited, the request channel's read
// handle as ten decimal digits on its command line.
#pragma once

#include "handle.h"

#include <quendar_ide/result.h>

#include <string>

namespace quendar_ide {

struct LauncherProcess {
    Handle process;   // signalled when the launcher ends
    win32::DWORD id = 0;
};

// The command line of a launcher at `path`: the path quoted so that it splits
// back into one word, a space, and the ten digits of `request_read`.
std::string launcher_command_line(const std::string& path, win32::HANDLE request_read);

// Starts the launcher with every inheritable handle of this process and with
// `output` (0: ours) as its standard output.
Result<LauncherProcess> start_launcher(const std::string& path, win32::HANDLE request_read,
                                       win32::HANDLE output);

// The signal that ended the launcher `id`, or 0 when it exited by itself.
// Asked of a launcher that has ended and not yet been reaped: it leaves the
// exit status for GetExitCodeProcess to collect.
int ending_signal(win32::DWORD id);

}  // namespace quendar_ide
