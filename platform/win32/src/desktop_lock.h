// The desktop's lock: held while the window table is replaced, so that
// changes made by several processes at once do not undo one another.
#pragma once

#include "desktop_fd.h"

#include <string>

namespace win32::desktop {

// How long a change of the table waits for the lock while the table does
// not change before it gives up: a process stopped while it holds the lock
// (by a debugger, by SIGSTOP) must not freeze every window create and
// destroy on the desktop. A desktop that others keep changing has no stuck
// holder, only a busy one, so the wait goes on while the table changes, up
// to lock_busy_wait_ms in all: on a loaded machine a waiter can lose the
// lock to busy processes for longer than lock_wait_ms.
inline constexpr int lock_wait_ms = 5000;
inline constexpr int lock_busy_wait_ms = 60000;

class TableLock {
public:
    // Takes the lock of desktop `dir`, waiting as above. When it is not
    // held, errno is ETIMEDOUT for a lock still held by another (the
    // desktop error then names the holder when it can be known), or the
    // reason the lock file could not be used.
    explicit TableLock(const std::string& dir);
    bool held() const { return fd_.valid(); }

private:
    UniqueFd fd_;  // closing it releases the lock
};

// Who holds the flock on the open file `fd` (whose path is `path`), waited
// for `seconds`, as a sentence for a message: "... is still held after 5
// seconds by process 1234 (wexec, stopped)".
std::string lock_holder_text(int fd, const std::string& path, int seconds);

}  // namespace win32::desktop
