// Starting the launcher: the channels inherited, the request channel's read
// handle as ten decimal digits on its command line; started as a process of
// our own, or by the desktop's launch server.
#pragma once

#include "handle.h"

#include <quendar_ide/result.h>

#include <warm/client.h>

#include <optional>
#include <string>
#include <vector>

namespace quendar_ide {

struct LauncherProcess {
    Handle process;   // signalled when the launcher ends (one of our own)
    win32::DWORD id = 0;
    std::optional<warm::Launch> warm;  // one that the launch server started

    // Signalled when the launcher ends, however it was started.
    win32::HANDLE waitable() const { return warm ? static_cast<win32::HANDLE>(warm->socket()) : process.get(); }
    // Sends signal `number` to the launcher alone.
    void signal(int number) const;
    // Once the launcher has ended: the signal that ended it, or 0 when it
    // exited by itself; and its exit code (128 + N after signal N). The
    // signal is asked first: for one of our own, the exit code reaps it.
    int ending_signal();
    int exit_code();
};

// The command line of a launcher at `path`: the path quoted so that it splits
// back into one word, a space, and the ten digits of `request_read`.
std::string launcher_command_line(const std::string& path, win32::HANDLE request_read);

// The request channel's read handle as the launcher's command line has it.
std::string request_digits(win32::HANDLE request_read);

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

// Has the desktop's launch server start the launcher with what
// start_launcher would give it (the server's own executable is the
// launcher). Fails, naming why, when no server runs, it refuses or it does
// not answer; `may_start_otherwise` is false when the server took the
// request without answering, so that the launcher may be running.
Result<LauncherProcess> start_warm_launcher(win32::HANDLE request_read, const LauncherSettings& settings,
                                            bool& may_start_otherwise);

// The signal that ended the launcher `id`, or 0 when it exited by itself.
// Asked of a launcher that has ended and not yet been reaped: it leaves the
// exit status for GetExitCodeProcess to collect.
int ending_signal(win32::DWORD id);

}  // namespace quendar_ide
