// Starting the launcher: the channels inherited, the request channel's read
// handle as ten decimal digits on its command line.
#pragma once

#include "handle.h"

#include <quendar_ide/result.h>

#include <optional>
#include <string>
#include <vector>

namespace quendar_ide {

struct LauncherProcess {
    Handle process;   // signalled when the launcher ends
    win32::DWORD id = 0;
};

// The command line of a launcher at `path`: the path quoted so that it splits
// back into one word, a space, and the ten digits of `request_read`.
std::string launcher_command_line(const std::string& path, win32::HANDLE request_read);

// How the launcher is started besides its command line.
struct LauncherSettings {
    win32::HANDLE input = 0;     // standard handles; 0: ours
    win32::HANDLE output = 0;
    win32::HANDLE error = 0;
    std::string directory;       // empty: ours
    std::optional<std::vector<std::string>> environment;  // NAME=value; none: ours
    bool own_group = false;      // leads a process group of its own
};

// Starts the launcher with every inheritable handle of this process.
Result<LauncherProcess> start_launcher(const std::string& path, win32::HANDLE request_read,
                                       const LauncherSettings& settings);

// The signal that ended the launcher `id`, or 0 when it exited by itself.
// Asked of a launcher that has ended and not yet been reaped: it leaves the
// exit status for GetExitCodeProcess to collect.
int ending_signal(win32::DWORD id);

}  // namespace quendar_ide
