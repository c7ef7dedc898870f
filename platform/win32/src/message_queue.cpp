// The per-thread message queue: its pipe, receiving and checking records.
#include "message_queue.h"

#include "desktop_table.h"
#include "message_datagram.h"
#include "window_registry.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

namespace win32::desktop {
namespace {

// Queue pipes of processes that have ended: a killed process leaves its
// pipes behind, and one whose windows were all destroyed has no record by
// which a writer would find them. Only pipes named as queues are touched;
// anything else in the directory is not ours to remove.
void sweep_dead_queues(const std::string& dir) {
    DIR* listing = ::opendir(dir.c_str());
    if (listing == nullptr) {
        return;
    }
    LivenessCache live;
    while (const dirent* entry = ::readdir(listing)) {
        unsigned pid = 0, tid = 0;
        unsigned long long start = 0;
        int used = 0;
        if (std::sscanf(entry->d_name, "q-%u-%llu-%u%n", &pid, &start, &tid, &used) != 3 ||
            entry->d_name[used] != '\0' || live.is_running({pid, start})) {
            continue;
        }
        struct stat st {};
        if (::fstatat(::dirfd(listing), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISFIFO(st.st_mode)) {
            ::unlinkat(::dirfd(listing), entry->d_name, 0);
        }
    }
    ::closedir(listing);
}

}  // namespace

ThreadQueue& ThreadQueue::current() {
    thread_local ThreadQueue queue;
    queue.forget_if_forked();
    return queue;
}

// A forked child holds a copy of its parent's pipe; reading it would take
// the parent's messages, so the child closes its copy (leaving the file,
// which is the parent's) and starts empty.
void ThreadQueue::forget_if_forked() {
    if (owner_pid_ != 0 && owner_pid_ != static_cast<pid_t>(own_process_id())) {
        pipe_.reset();
        path_.clear();
        dir_ = nullptr;
        messages_.clear();
        quit_pending_ = false;
        owner_pid_ = 0;
    }
}

bool ThreadQueue::bind_on(const std::string* dir) {
    if (pipe_ && dir_ == dir) {
        return true;
    }
    // A thread that moves to another desktop leaves the old one's messages
    // behind with its pipe: their handles mean nothing on the new one.
    close_pipe();
    messages_.clear();
    std::string path = queue_path(*dir, own_identity(), own_thread_id());
    // A file at this path is a leftover of an ended thread: the path names
    // this process's start time, so no live thread can be using it. The pipe
    // is the user's alone, in a directory that is the user's alone, so only
    // the user (and root) can post to it.
    ::unlink(path.c_str());
    if (::mkfifo(path.c_str(), 0600) != 0) {
        return false;
    }
    // Read and write: a pipe without a writer would read as ended, and
    // while the owner holds it, a poster that finds no reader knows the
    // owner is gone. Non-blocking, so that draining never waits.
    UniqueFd fd(::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW));
    if (!fd) {
        int saved = errno;
        ::unlink(path.c_str());
        errno = saved;
        return false;
    }
    pipe_ = std::move(fd);
    path_ = std::move(path);
    dir_ = dir;
    owner_pid_ = static_cast<pid_t>(own_process_id());
    add_queue_path(path_);
    sweep_dead_queues(*dir);
    return true;
}

void ThreadQueue::close_pipe() {
    if (pipe_) {
        pipe_.reset();
        ::unlink(path_.c_str());
        remove_queue_path(path_);
        path_.clear();
        dir_ = nullptr;
    }
}

void ThreadQueue::drain() {
    while (receive(false)) {
    }
}

bool ThreadQueue::receive(bool wait) {
    if (!pipe_) {
        errno = EBADF;
        return false;
    }
    // Every post is one write of one record, which a pipe keeps whole, so a
    // read of whole records takes whole records.
    unsigned char bytes[datagram::size * 128];
    if (wait) {
        // Called when nothing queued was wanted, so the pipe is most likely
        // empty: wait first rather than try a read that fails.
        pollfd readable{pipe_.get(), POLLIN, 0};
        while (::poll(&readable, 1, -1) < 0) {
            if (errno != EINTR) {
                return false;
            }
        }
    }
    ssize_t n;
    do {
        n = ::read(pipe_.get(), bytes, sizeof bytes);
    } while (n < 0 && errno == EINTR);
    if (n < 0) {
        return false;  // EAGAIN: empty
    }
    for (ssize_t at = 0; at + static_cast<ssize_t>(datagram::size) <= n; at += datagram::size) {
        datagram::Posted p;
        if (datagram::decode(bytes + at, datagram::size, p) &&
            owned_by_thread(dir_, p.window, own_thread_id())) {
            messages_.push_back(
                MSG{p.window, p.message, p.wparam, p.lparam, message_time(), {0, 0}});
        }
    }
    return n > 0;
}

bool ThreadQueue::take(MSG* msg, HWND window, UINT filter_min, UINT filter_max, bool remove) {
    bool any_message = filter_min == 0 && filter_max == 0;
    auto it = std::find_if(messages_.begin(), messages_.end(), [&](const MSG& m) {
        return (window == 0 || m.hwnd == window) &&
               (any_message || (m.message >= filter_min && m.message <= filter_max));
    });
    if (it != messages_.end()) {
        *msg = *it;
        if (remove) {
            messages_.erase(it);
        }
        return true;
    }
    // The quit comes after every message posted before it, as it does on
    // the system this mirrors, and whatever the filter.
    if (quit_pending_) {
        *msg = MSG{0, WM_QUIT, static_cast<WPARAM>(quit_code_), 0, message_time(), {0, 0}};
        if (remove) {
            quit_pending_ = false;
        }
        return true;
    }
    return false;
}

void ThreadQueue::post_quit(int exit_code) {
    quit_pending_ = true;
    quit_code_ = exit_code;
}

ThreadQueue::~ThreadQueue() {
    forget_if_forked();
    remove_from_desktops(take_windows(own_thread_id()));
    close_pipe();
}

DWORD message_time() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<DWORD>(now.tv_sec * 1000 + now.tv_nsec / 1000000);
}

}  // namespace win32::desktop
