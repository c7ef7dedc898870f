// Taking messages off the calling thread's queue, dispatching them, and
// waiting for messages and handles at once.
#include <win32/user.h>

#include "desktop_dir.h"
#include "desktop_liveness.h"
#include "message_queue.h"
#include "window_registry.h"

#include <poll.h>
#include <time.h>

#include <algorithm>
#include <cerrno>
#include <vector>

namespace win32 {

using namespace desktop;

namespace {

// Runs the receiving side of a thread's message queue: fetching or peeking at messages, handing
// them to window procedures, and waiting on descriptors and the queue together. Records travel
// from the queue's pipe into the ThreadQueue's memory, and the take calls pick from there, so a
// message may be waiting although the pipe is empty. That is why the functions here look at the
// queue in memory before they block.
inline constexpr DWORD max_wait_handles = 63;

// Monotonic, so setting the system clock neither shortens nor stretches a wait.
int64_t now_ms() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

}  // namespace

// The result has three values: 1 for a message, 0 for WM_QUIT and -1 for an error, so a loop that
// tests only for nonzero keeps running on errors.
BOOL GetMessageA(MSG* msg, HWND window, UINT filter_min, UINT filter_max) {
    if (msg == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return -1;
    }
    if (window != 0 && !owned_by_thread(current_dir(), window, own_thread_id())) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return -1;
    }
    ThreadQueue& queue = ThreadQueue::current();
    for (;;) {
        // With a quit pending, what the pipe already holds was posted
        // before the quit and comes first; without one, waiting on the pipe
        // takes whatever arrives, already-arrived messages first.
        if (queue.has_quit()) {
            queue.drain();
        }
        // Messages that the filter passes over stay queued in order for a later call, and the loop
        // goes on to wait for more.
        if (queue.take(msg, window, filter_min, filter_max, true)) {
            return msg->message == WM_QUIT ? 0 : 1;
        }
        if (!queue.receive(true)) {
            SetLastError(ERROR_INVALID_THREAD_ID);  // nothing could ever arrive
            return -1;
        }
    }
}

BOOL PeekMessageA(MSG* msg, HWND window, UINT filter_min, UINT filter_max, UINT remove) {
    if (msg == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    ThreadQueue& queue = ThreadQueue::current();
    // Draining never blocks; it only moves what has arrived to where take can see it.
    queue.drain();
    return queue.take(msg, window, filter_min, filter_max, (remove & PM_REMOVE) != 0) ? TRUE
                                                                                        : FALSE;
}

BOOL TranslateMessage(const MSG*) {
    return FALSE;
}

LRESULT DispatchMessageA(const MSG* msg) {
    if (msg == nullptr || msg->hwnd == 0) {
        return 0;
    }
    // The window is looked up at each dispatch, since it may have been destroyed after its message
    // was queued.
    std::optional<LocalWindow> local = find_window(current_dir(), msg->hwnd);
    if (!local) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    return local->proc(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

void PostQuitMessage(int exit_code) {
    ThreadQueue::current().post_quit(exit_code);
}

DWORD MsgWaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL wait_all,
                                DWORD milliseconds, DWORD wake_mask) {
    if (count > max_wait_handles || (count > 0 && handles == nullptr)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return WAIT_FAILED;
    }
    if (wait_all) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return WAIT_FAILED;
    }
    ThreadQueue& queue = ThreadQueue::current();
    bool watch_queue = wake_mask != 0;
    std::vector<pollfd> fds(count);
    for (DWORD i = 0; i < count; ++i) {
        fds[i] = {static_cast<int>(handles[i]), POLLIN, 0};
    }
    if (watch_queue && queue.fd() >= 0) {
        fds.push_back({queue.fd(), POLLIN, 0});
    }
    // -1 stands for no deadline. A 250 ms wait begun at 1000 gets deadline 1250.
    int64_t deadline = milliseconds == INFINITE ? -1 : now_ms() + milliseconds;
    for (;;) {
        if (watch_queue) {
            // Drained messages no longer make the pipe readable, so has_messages must be asked as
            // well as poll.
            queue.drain();
        }
        bool queued = watch_queue && queue.has_messages();
        int timeout = -1;
        if (queued) {
            timeout = 0;  // still look at the handles: the lowest signalled one wins
        } else if (deadline >= 0) {
            // Worked out afresh each round, so interruptions and dropped records don't extend the
            // wait: at 1100, a deadline of 1250 leaves 150. A passed deadline gives 0, as poll
            // takes a negative timeout as endless.
            timeout = static_cast<int>(std::max<int64_t>(0, deadline - now_ms()));
        }
        int rc = ::poll(fds.data(), fds.size(), timeout);
        if (rc < 0 && errno != EINTR) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return WAIT_FAILED;
        }
        for (DWORD i = 0; rc > 0 && i < count; ++i) {
            if ((fds[i].revents & POLLNVAL) != 0) {
                SetLastError(ERROR_INVALID_HANDLE);
                return WAIT_FAILED;
            }
            // Hang-up and error conditions count as signalled too, since poll reports them
            // unasked.
            if (fds[i].revents != 0) {
                return WAIT_OBJECT_0 + i;
            }
        }
        if (queued) {
            // One past the last handle index means the queue: with two handles, WAIT_OBJECT_0 + 2.
            return WAIT_OBJECT_0 + count;
        }
        // A readable queue whose datagrams were all dropped goes round again.
        if (rc == 0 && deadline >= 0 && now_ms() >= deadline) {
            return WAIT_TIMEOUT;
        }
    }
}

}  // namespace win32
