// Posting and sending messages to windows.
#include <win32/user.h>

#include "desktop_dir.h"
#include "desktop_fd.h"
#include "message_datagram.h"
#include "window_lookup.h"
#include "window_registry.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace win32 {

using namespace desktop;

namespace {

// A queue pipe starts at the system's default size (2,048 records) and grows
// only when it fills, so that idle queues take no more of the user's pipe
// allowance (fs.pipe-user-pages-soft) than any pipe.
constexpr int full_queue_bytes = 10000 * static_cast<int>(datagram::size);

// Writes the record whole or not at all (a pipe keeps a write of up to
// PIPE_BUF bytes whole, and a non-blocking one fails rather than waits);
// on a full pipe, grows it to the full queue size once and tries again.
bool post_record(int fd, const unsigned char* bytes) {
    for (bool grown = false;;) {
        ssize_t sent = ::write(fd, bytes, datagram::size);
        if (sent == static_cast<ssize_t>(datagram::size)) {
            return true;
        }
        if (sent < 0 && errno == EINTR) {
            continue;
        }
        if (sent >= 0 || errno != EAGAIN || grown) {
            return false;
        }
        grown = true;
        int size = ::fcntl(fd, F_GETPIPE_SZ);
        if (size < 0 || size >= full_queue_bytes ||
            ::fcntl(fd, F_SETPIPE_SZ, full_queue_bytes) < 0) {
            errno = EAGAIN;
            return false;
        }
    }
}

}  // namespace

BOOL PostMessageA(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    const std::string* dir = current_dir();
    if (window == 0 || dir == nullptr) {
        SetLastError(window == 0 ? ERROR_INVALID_WINDOW_HANDLE : ERROR_ACCESS_DENIED);
        return FALSE;
    }
    std::shared_ptr<const Table> table = current_table(*dir);
    const WindowRecord* w = table->find(window);
    if (w == nullptr) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    // The pipe's name carries the owner's start time, and only its owner
    // holds it open for reading, so opening it also checks that the owner
    // still runs: an ended owner leaves no pipe (ENOENT) or one without a
    // reader (ENXIO).
    std::string path = queue_path(*dir, w->owner(), w->tid);
    UniqueFd fd(::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW));
    unsigned char bytes[datagram::size];
    datagram::encode({window, message, wparam, lparam}, bytes);
    if (!fd) {
        if (errno == ENOENT || errno == ENXIO) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        } else {
            set_error_from_errno();
        }
        return FALSE;
    }
    if (post_record(fd.get(), bytes)) {
        return TRUE;
    }
    SetLastError(errno == EAGAIN ? ERROR_NOT_ENOUGH_QUOTA : ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
}

namespace {

// Output forwarding sends every line of a child's output to one window, so
// each thread remembers the window it last reached. That stays good while no
// window of this process has been made or destroyed since, which the
// generation tells (a fork changes it too: the child has no windows).
struct LastReached {
    HWND window = 0;
    WNDPROC proc = nullptr;
    uint64_t generation = 0;
};
// Linked into executables only: the initial-exec model reads it without a call.
[[gnu::tls_model("initial-exec")]] thread_local LastReached last_reached;

[[gnu::noinline]] LRESULT send_looked_up(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    // A handle of this process's own window names it on whichever desktop
    // it was made; only when windows of this process on several desktops
    // share the number does the current desktop tell which one is meant.
    OwnWindowProc own = own_window_proc(window);
    if (own.proc != nullptr) {
        last_reached = {window, own.proc, own.generation};
        return own.proc(window, message, wparam, lparam);
    }
    if (own.windows > 1) {
        if (std::optional<LocalWindow> local = find_window(current_dir(), window)) {
            return local->proc(window, message, wparam, lparam);
        }
    }
    // Waiting for another process to run its procedure would need a reply
    // channel that nothing here uses; the call says so instead.
    SetLastError(find_live_window(window) ? ERROR_NOT_SUPPORTED : ERROR_INVALID_WINDOW_HANDLE);
    return 0;
}

}  // namespace

LRESULT SendMessageA(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    // One indirect tail call either way, so the fast path saves no registers.
    const LastReached& last = last_reached;
    const bool remembered = window != 0 && window == last.window && last.generation == windows_generation();
    const WNDPROC proc = remembered ? last.proc : send_looked_up;
    return proc(window, message, wparam, lparam);
}

}  // namespace win32
