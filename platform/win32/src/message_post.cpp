// Posting and sending messages to windows.
#include <win32/user.h>

#include "desktop_dir.h"
#include "desktop_fd.h"
#include "message_datagram.h"
#include "window_lookup.h"
#include "window_registry.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace win32 {

using namespace desktop;

namespace {

// One unbound socket per process sends every post; sendto on it is safe
// from any thread. It is made once and kept for the life of the process.
int sender_socket() {
    static std::atomic<int> fd{-1};
    int current = fd.load(std::memory_order_acquire);
    if (current >= 0) {
        return current;
    }
    UniqueFd made(::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    if (!made) {
        return -1;
    }
    int expected = -1;
    if (fd.compare_exchange_strong(expected, made.get())) {
        return made.release();
    }
    return expected;  // another thread made one first; ours is closed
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
    // The socket's name carries the owner's start time and dies with the
    // owner's descriptors, so sending to it also checks that the owner
    // still runs: an ended owner leaves no socket (ENOENT) or a dead one
    // (ECONNREFUSED).
    std::string path = queue_path(*dir, w->owner(), w->tid);
    sockaddr_un address;
    if (!queue_address(path, address)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    unsigned char bytes[datagram::size];
    datagram::encode({window, message, wparam, lparam}, bytes);
    int fd = sender_socket();
    if (fd < 0) {
        set_error_from_errno();
        return FALSE;
    }
    ssize_t sent;
    do {
        sent = ::sendto(fd, bytes, sizeof bytes, MSG_DONTWAIT | MSG_NOSIGNAL,
                        reinterpret_cast<const sockaddr*>(&address), sizeof address);
    } while (sent < 0 && errno == EINTR);
    if (sent == static_cast<ssize_t>(sizeof bytes)) {
        return TRUE;
    }
    SetLastError(errno == EAGAIN || errno == ENOBUFS ? ERROR_NOT_ENOUGH_QUOTA
                                                     : ERROR_INVALID_WINDOW_HANDLE);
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
