// The client side of the launch server: one request with the launch's
// descriptors and settings, the server's answer, and the launch's end.
#include <warm/client.h>

#include "descriptor_passing.h"
#include "fd.h"
#include "socket_path.h"
#include "wire.h"

#include <win32/handoff.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

// Asks a launch server over a local socket to start a process, and stands for that process
// afterwards. The whole request is composed first, then the socket is connected, the peer's user
// checked, and bytes and descriptors sent in one message. The first reply brings the new process's
// id and a pidfd, which together with the socket make up a Launch. That same socket later carries
// the wait status, and its closing without one counts as a death by SIGKILL. Descriptors are held
// by owning objects throughout, so an early return closes what was opened here.
extern char** environ;

namespace warm {
namespace {

// How long the server may take to answer a request: it only forks.
constexpr int answer_timeout_ms = 5000;
// How long a launch whose server has gone may take to end: it was sent
// SIGKILL when the server went.
constexpr int orphan_end_ms = 10000;

std::string errno_text() { return std::strerror(errno); }

// Bounds each later blocking send and receive on the socket. The remainder goes into microseconds:
// 1500 ms becomes 1 s and 500000 us, 5000 ms becomes 5 s and 0.
void set_timeouts(int fd, int milliseconds) {
    timeval t{milliseconds / 1000, (milliseconds % 1000) * 1000};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &t, sizeof t);
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &t, sizeof t);
}

// The umask without changing it: another thread could create a file in
// between a set and a reset.
uint32_t current_umask() {
    int fd = ::open("/proc/self/status", O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        char text[4096];
        ssize_t n = ::read(fd, text, sizeof text - 1);
        ::close(fd);
        if (n > 0) {
            text[n] = '\0';
            // The leading newline ties the match to the start of a line. The text matched is 7
            // characters long, so parsing starts right after the colon; strtoul skips the blank
            // there and reads octal, so "0022" gives 18.
            if (const char* at = std::strstr(text, "\nUmask:")) {
                return static_cast<uint32_t>(std::strtoul(at + 7, nullptr, 8));
            }
        }
    }
    // Reached only when the status file gave no mask. For a moment the process really runs with
    // 022, which is why this is the last resort.
    mode_t mask = ::umask(022);
    ::umask(mask);
    return mask;
}

// Ends every entry with a NUL, so "A=1" and "B=2" give 8 bytes, which the child splits at the NULs
// again. A given but empty list yields an empty environment; only an absent one means this
// process's own.
std::string environment_block(const std::optional<std::vector<std::string>>& given) {
    std::string block;
    if (given) {
        for (const std::string& entry : *given) block.append(entry).push_back('\0');
        return block;
    }
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        block += *entry;
        block += '\0';
    }
    return block;
}


// A connection to the server at `path`, made ready for a request of
// `request_size` bytes.
Fd connect_to(const std::string& path, size_t request_size, std::string& why_not) {
    sockaddr_un address;
    if (!socket_address(path, address, why_not)) return {};
    const uid_t user = ::geteuid();
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
        why_not = "no launch server at " + path;
        return {};
    }
    if (!S_ISSOCK(st.st_mode) || st.st_uid != user) {
        why_not = path + " is not a socket of this user";
        return {};
    }
    // Non-blocking, so that a server whose backlog is full is no wait.
    Fd s(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!s) {
        why_not = "cannot make a socket: " + errno_text();
        return {};
    }
    // Set up before the connection, so that the request follows it at
    // once: the server, woken by the connection, then finds the request
    // already there instead of waiting a second time for it.
    int buffer = static_cast<int>(request_size + 4096);
    ::setsockopt(s.get(), SOL_SOCKET, SO_SNDBUF, &buffer, sizeof buffer);
    set_timeouts(s.get(), answer_timeout_ms);
    if (::connect(s.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        why_not = errno == ECONNREFUSED ? "no launch server listens at " + path
                                        : "cannot reach the launch server at " + path + ": " + errno_text();
        return {};
    }
    ucred peer{};
    socklen_t length = sizeof peer;
    if (::getsockopt(s.get(), SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 || peer.uid != user) {
        why_not = "the launch server at " + path + " is not this user's";
        return {};
    }
    // Blocking from here on, with the time-outs: no other status flag is set.
    ::fcntl(s.get(), F_SETFL, 0);
    return s;
}

// A request made whole before the connection, so that it follows the
// connection at once: a server that finds no request on a new connection
// goes back to waiting, and is woken a second time by the request.
struct Composed {
    std::vector<char> message;
    // One longer than the list of target numbers: source i + 1 belongs to target i, and the child
    // relies on that shift when it places them.
    std::vector<int> sources;  // the working directory's first
    Fd directory;
    std::vector<Fd> opened;
    // Held until the server has its own copies: none of them may be closed
    // and its number reused meanwhile.
    win32::InheritableHandles inheritable;
};

// Fills `out` with the message bytes and the descriptors to go with them. `out` must outlive the
// sending, since `sources` holds bare numbers whose owners are the other members.
bool compose_request(const StartRequest& request, Composed& out, std::string& why_not) {
    const char* directory_name = request.directory.empty() ? "." : request.directory.c_str();
    // O_PATH needs no read permission on the directory and is enough for the child's fchdir.
    out.directory = Fd(::open(directory_name, O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!out.directory) {
        why_not = std::string("cannot open the working directory ") + directory_name + ": " + errno_text();
        return false;
    }
    std::vector<int> targets;
    out.sources = {out.directory.get()};
    for (int target = 0; target < 3; ++target) {
        int source = request.standard[target];
        // F_GETFD fails on a number that is not open. Passing such a number on would make the
        // whole send fail, so /dev/null takes its place.
        if (source < 0 || ::fcntl(source, F_GETFD) == -1) {
            out.opened.emplace_back(::open("/dev/null", O_RDWR | O_CLOEXEC));
            source = out.opened.back().get();
        }
        targets.push_back(target);
        out.sources.push_back(source);
    }
    out.inheritable = win32::snapshot_inheritable_handles();
    for (int fd : out.inheritable.fds) {
        targets.push_back(fd);
        out.sources.push_back(fd);
    }
    // The working directory is not counted here, as it has no target number.
    if (targets.size() > wire::max_descriptors) {
        why_not = std::to_string(targets.size()) + " descriptors to hand on; a warm launch takes at most " +
                  std::to_string(wire::max_descriptors);
        return false;
    }

    std::string environment = environment_block(request.environment);
    wire::RequestHeader header{};
    header.magic = wire::request_magic;
    header.descriptor_count = static_cast<uint32_t>(targets.size());
    header.umask = current_umask();
    // The child hands this to setpgid, where 0 makes it the leader of a new group.
    header.process_group = request.own_group ? 0 : ::getpgrp();
    header.command_line_length = static_cast<uint32_t>(request.command_line.size());
    header.environment_length = static_cast<uint32_t>(environment.size());
    for (int r = 0; r < RLIM_NLIMITS; ++r) {
        // These values stay in place if the limit cannot be read.
        rlimit limit{RLIM_INFINITY, RLIM_INFINITY};
        ::getrlimit(static_cast<__rlimit_resource_t>(r), &limit);
        header.limits[r][0] = limit.rlim_cur;
        header.limits[r][1] = limit.rlim_max;
    }
    // The parts lie back to back in this order: header, target numbers, command line, environment.
    // Three targets and a 5-byte command line add 12 + 5 bytes to the header and environment. The
    // copying below must keep to the same order.
    size_t size = sizeof header + targets.size() * sizeof(int32_t) + request.command_line.size() +
                  environment.size();
    if (size > wire::max_request_size) {
        why_not = "the environment is too large for a warm launch";
        return false;
    }
    header.size = static_cast<uint32_t>(size);

    out.message.resize(size);
    char* at = out.message.data();
    std::memcpy(at, &header, sizeof header);
    at += sizeof header;
    for (int target : targets) {
        int32_t t = target;
        std::memcpy(at, &t, sizeof t);
        at += sizeof t;
    }
    std::memcpy(at, request.command_line.data(), request.command_line.size());
    at += request.command_line.size();
    std::memcpy(at, environment.data(), environment.size());
    return true;
}

bool send_request(int socket, const Composed& composed, std::string& why_not) {
    ssize_t sent = send_with_descriptors(socket, composed.message.data(), composed.message.size(),
                                         composed.sources, 0);
    if (sent != static_cast<ssize_t>(composed.message.size())) {
        why_not = "cannot send the request to the launch server: " + errno_text();
        return false;
    }
    return true;
}

// One reply, with the descriptor that comes with it, if any.
bool receive_reply(int socket, wire::Reply& reply, Fd& descriptor, int flags) {
    // Room for a single descriptor, aligned as the cmsghdr read from it requires.
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))];
    iovec part{&reply, sizeof reply};
    msghdr msg{};
    msg.msg_iov = &part;
    msg.msg_iovlen = 1;
    msg.msg_control = control;
    msg.msg_controllen = sizeof control;
    ssize_t got;
    do {
        got = ::recvmsg(socket, &msg, MSG_CMSG_CLOEXEC | flags);
    } while (got < 0 && errno == EINTR);
    // Ownership is taken before the reply is judged, so a descriptor that came with a malformed
    // reply is closed by its Fd instead of leaking.
    for (cmsghdr* c = CMSG_FIRSTHDR(&msg); got >= 0 && c != nullptr; c = CMSG_NXTHDR(&msg, c)) {
        if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_RIGHTS && c->cmsg_len == CMSG_LEN(sizeof(int))) {
            int fd;
            std::memcpy(&fd, CMSG_DATA(c), sizeof fd);
            descriptor = Fd(fd);
        }
    }
    // A closed connection (0 bytes), a timeout (-1) and a record of another length all fail here.
    if (got != static_cast<ssize_t>(sizeof reply) || reply.magic != wire::reply_magic) return false;
    // The text is used as a C string later, so its end does not depend on the sender.
    reply.text[sizeof reply.text - 1] = '\0';
    return true;
}

}  // namespace

Launch::Launch(int socket, int pidfd, pid_t id) : socket_(socket), pidfd_(pidfd), id_(id) {}

Launch::Launch(Launch&& other) noexcept
    : socket_(std::exchange(other.socket_, -1)),
      pidfd_(std::exchange(other.pidfd_, -1)),
      id_(other.id_),
      status_(other.status_) {}

Launch& Launch::operator=(Launch&& other) noexcept {
    // The previous descriptors end up in `moved` and are closed when it goes out of scope.
    // Assigning a launch to itself swaps its own values back.
    Launch moved(std::move(other));
    std::swap(socket_, moved.socket_);
    std::swap(pidfd_, moved.pidfd_);
    std::swap(id_, moved.id_);
    std::swap(status_, moved.status_);
    return *this;
}

Launch::~Launch() {
    if (socket_ >= 0) ::close(socket_);
    if (pidfd_ >= 0) ::close(pidfd_);
}

bool Launch::signal(int number) const {
    // The pidfd keeps meaning this one process, so a reused process id cannot receive the signal.
    return ::syscall(SYS_pidfd_send_signal, pidfd_, number, nullptr, 0) == 0;
}

// Sets `status_` exactly once; later calls return at once, so both public queries may be made in
// either order. The poll has no time limit, whereas a plain receive would give up after the
// socket's timeout while the launch still runs.
void Launch::take_end() {
    if (status_) return;
    pollfd watch{socket_, POLLIN, 0};
    while (::poll(&watch, 1, -1) < 0 && errno == EINTR) {
    }
    wire::Reply reply{};
    Fd unexpected;
    if (receive_reply(socket_, reply, unexpected, MSG_DONTWAIT) && reply.kind == wire::ReplyKind::ended) {
        status_ = reply.value;
    } else {
        // No end was reported, so the process itself is watched: a pidfd becomes readable when its
        // process ends.
        pollfd gone{pidfd_, POLLIN, 0};
        while (::poll(&gone, 1, orphan_end_ms) < 0 && errno == EINTR) {
        }
        // As a wait status the bare number 9 reads as "ended by signal 9", so exit_code gives 137.
        status_ = SIGKILL;  // the status of a process that SIGKILL ended
    }
}

int Launch::ending_signal() {
    take_end();
    return WIFSIGNALED(*status_) ? WTERMSIG(*status_) : 0;
}

int Launch::exit_code() {
    take_end();
    if (WIFEXITED(*status_)) return WEXITSTATUS(*status_);
    return 128 + (WIFSIGNALED(*status_) ? WTERMSIG(*status_) : SIGKILL);
}

std::optional<Launch> start(const std::string& socket_path, const StartRequest& request,
                            std::string& why_not, bool& may_start_otherwise) {
    may_start_otherwise = true;
    Fd socket;
    {
        Composed composed;
        if (!compose_request(request, composed, why_not)) return std::nullopt;
        socket = connect_to(socket_path, composed.message.size(), why_not);
        if (!socket || !send_request(socket.get(), composed, why_not)) return std::nullopt;
    }
    wire::Reply reply{};
    Fd pidfd;
    if (!receive_reply(socket.get(), reply, pidfd, 0)) {
        why_not = "the launch server took the request and did not answer";
        may_start_otherwise = false;
        return std::nullopt;
    }
    if (reply.kind == wire::ReplyKind::refused) {
        why_not = std::string("the launch server refused the launch: ") + reply.text;
        return std::nullopt;
    }
    if (reply.kind != wire::ReplyKind::started || !pidfd) {
        why_not = "the launch server's answer is not one it gives";
        return std::nullopt;
    }
    return Launch(socket.release(), pidfd.release(), reply.value);
}

}  // namespace warm
