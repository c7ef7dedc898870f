// A thread's message queue: the pipe its windows' messages arrive on, the
// messages already taken off it, and its pending quit.
#pragma once

#include "desktop_fd.h"

#include <win32/user.h>

#include <deque>
#include <string>

namespace win32::desktop {

class ThreadQueue {
public:
    // The calling thread's queue (always there; its pipe may not be).
    static ThreadQueue& current();

    // Makes the queue's pipe on desktop `*dir` (a current_dir() result)
    // unless it already is there; false with errno when it cannot be made.
    bool bind_on(const std::string* dir);

    // The pipe's read descriptor, or -1 when the thread has none.
    int fd() const { return pipe_.get(); }

    // Moves every record waiting in the pipe into the queue, dropping any
    // that is no posted message or names a window that is not this thread's.
    void drain();

    // Takes what the pipe holds, waiting for something when `wait`; the same
    // checks as drain. False when there was nothing (without `wait`), or the
    // thread has no pipe or it failed (errno set).
    bool receive(bool wait);

    // The first queued message that passes the filter (window 0: any;
    // range 0-0: any), removed when `remove`; false when there is none.
    bool take(MSG* msg, HWND window, UINT filter_min, UINT filter_max, bool remove);

    bool has_messages() const { return !messages_.empty() || quit_pending_; }
    bool has_quit() const { return quit_pending_; }

    void post_quit(int exit_code);

    ThreadQueue() = default;
    ThreadQueue(const ThreadQueue&) = delete;
    ThreadQueue& operator=(const ThreadQueue&) = delete;
    // A thread that ends takes its windows off the desktop with it.
    ~ThreadQueue();

private:
    void forget_if_forked();
    void close_pipe();

    UniqueFd pipe_;
    std::string path_;
    const std::string* dir_ = nullptr;
    pid_t owner_pid_ = 0;
    std::deque<MSG> messages_;
    bool quit_pending_ = false;
    int quit_code_ = 0;
};

// The time of a message: milliseconds since the system started.
DWORD message_time();

}  // namespace win32::desktop
