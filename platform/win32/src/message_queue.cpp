// The per-thread message queue: its socket, receiving and checking datagrams.
#include "message_queue.h"

#include "desktop_table.h"
#include "message_datagram.h"
#include "window_registry.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace win32::desktop {
namespace {

// Queue sockets of processes that have ended: a killed process leaves its
// sockets behind, and one whose windows were all destroyed has no record
// by which a writer would find them. Only sockets named as queues are
// touched; anything else in the directory is not ours to remove.
void sweep_dead_sockets(const std::string& dir) {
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
            S_ISSOCK(st.st_mode)) {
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

// A forked child holds a copy of its parent's socket; reading it would take
// the parent's messages, so the child closes its copy (leaving the file,
// which is the parent's) and starts empty.
void ThreadQueue::forget_if_forked() {
    if (owner_pid_ != 0 && owner_pid_ != static_cast<pid_t>(own_process_id())) {
        socket_.reset();
        path_.clear();
        dir_ = nullptr;
        messages_.clear();
        quit_pending_ = false;
        owner_pid_ = 0;
    }
}

bool ThreadQueue::bind_on(const std::string* dir) {
    if (socket_ && dir_ == dir) {
        return true;
    }
    // A thread that moves to another desktop leaves the old one's messages
    // behind with its socket: their handles mean nothing on the new one.
    close_socket();
    messages_.clear();
    std::string path = queue_path(*dir, own_identity(), own_thread_id());
    sockaddr_un address;
    if (!queue_address(path, address)) {
        errno = ENAMETOOLONG;
        return false;
    }
    // Blocking, so that GetMessageA waits in recvmsg itself; every other
    // read passes MSG_DONTWAIT.
    UniqueFd fd(::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    int on = 1;
    if (!fd || ::setsockopt(fd.get(), SOL_SOCKET, SO_PASSCRED, &on, sizeof on) != 0) {
        return false;
    }
    // A file at this path is a leftover of an ended thread: the path names
    // this process's start time, so no live thread can be using it.
    ::unlink(path.c_str());
    if (::bind(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        return false;
    }
    socket_ = std::move(fd);
    path_ = std::move(path);
    dir_ = dir;
    owner_pid_ = static_cast<pid_t>(own_process_id());
    owner_uid_ = ::geteuid();
    add_queue_path(path_);
    sweep_dead_sockets(*dir);
    return true;
}

void ThreadQueue::close_socket() {
    if (socket_) {
        socket_.reset();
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
    if (!socket_) {
        errno = EBADF;
        return false;
    }
    unsigned char bytes[datagram::size + 1];
    iovec io{bytes, sizeof bytes};
    // Room for the sender's credentials and nothing more: descriptors that
    // a sender attaches find no room, so the kernel drops them instead of
    // opening them here, and MSG_CTRUNC marks the datagram for refusal.
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(ucred))];
    msghdr header{};
    header.msg_iov = &io;
    header.msg_iovlen = 1;
    header.msg_control = control;
    header.msg_controllen = sizeof control;
    // MSG_TRUNC makes the result the datagram's real length, so an
    // oversized one is seen for what it is rather than read in part.
    int flags = MSG_TRUNC | MSG_CMSG_CLOEXEC | (wait ? 0 : MSG_DONTWAIT);
    ssize_t n;
    do {
        n = ::recvmsg(socket_.get(), &header, flags);
    } while (n < 0 && errno == EINTR);
    if (n < 0) {
        return false;  // EAGAIN: empty
    }
    const cmsghdr* c = CMSG_FIRSTHDR(&header);
    bool same_user = false;
    if (c != nullptr && c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_CREDENTIALS) {
        ucred who;
        std::memcpy(&who, CMSG_DATA(c), sizeof who);
        same_user = who.uid == owner_uid_;
    }
    datagram::Posted p;
    if (same_user && (header.msg_flags & MSG_CTRUNC) == 0 &&
        datagram::decode(bytes, static_cast<size_t>(n), p) &&
        owned_by_thread(dir_, p.window, own_thread_id())) {
        messages_.push_back(MSG{p.window, p.message, p.wparam, p.lparam, message_time(), {0, 0}});
    }
    return true;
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
    close_socket();
}

DWORD message_time() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<DWORD>(now.tv_sec * 1000 + now.tv_nsec / 1000000);
}

}  // namespace win32::desktop
