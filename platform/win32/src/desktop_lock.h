// The desktop's lock: held while the window table is replaced, so that
// changes made by several processes at once do not undo one another.
#pragma once

#include "desktop_fd.h"

#include <string>

namespace win32::desktop {

// How long a change of the table waits for the lock before it gives up: a
// process stopped while it holds the lock (by a debugger, by SIGSTOP) must
// not freeze every window create and destroy on the desktop.
inline constexpr int lock_wait_ms = 5000;

class TableLock {
public:
    // Takes the lock of desktop `dir`, waiting at most lock_wait_ms. When it
    // is not held, errno is ETIMEDOUT for a lock still held by another (the
    // desktop error then names the holder when it can be known), or the
    // reason the lock file could not be used.
    explicit TableLock(const std::string& dir);
    bool held() const { return fd_.valid(); }

private:
    UniqueFd fd_;  // closing it releases the lock
};

// Who holds the flock on the open file `fd` (whose path is `path`), as a
// sentence for a message: "... is held by process 1234 (wexec, stopped)".
std::string lock_holder_text(int fd, const std::string& path);

}  // namespace win32::desktop
