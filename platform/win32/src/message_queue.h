// A thread's message queue: the datagram socket its windows' messages arrive
// on, the messages already taken off it, and its pending quit.
#pragma once

#include "desktop_fd.h"

#include <win32/user.h>

#include <deque>
#include <string>

namespace win32::desktop {

class ThreadQueue {
public:
    // The calling thread's queue (always there; its socket may not be).
    static ThreadQueue& current();

    // Binds the queue's socket on desktop `*dir` (a current_dir() result) unless it already is; false
    // with errno when the socket cannot be made.
    bool bind_on(const std::string* dir);

    // The socket's descriptor, or -1 when the thread has none.
    int fd() const { return socket_.get(); }

    // Moves every datagram waiting on the socket into the queue, dropping
    // any that is the wrong size, comes from another user or names a window
    // that is not this thread's.
    void drain();

    // Takes one datagram off the socket, waiting for one when `wait`; the
    // same checks as drain. False when there was none (without `wait`), or
    // the thread has no socket or it failed (errno set).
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
    void close_socket();

    UniqueFd socket_;
    std::string path_;
    const std::string* dir_ = nullptr;
    pid_t owner_pid_ = 0;
    uid_t owner_uid_ = 0;  // who may post to it: the user that made it
    std::deque<MSG> messages_;
    bool quit_pending_ = false;
    int quit_code_ = 0;
};

// The time of a message: milliseconds since the system started.
DWORD message_time();

}  // namespace win32::desktop
