// The launch server's loop: one thread, one poll over the listening socket,
// a signal descriptor and the connections that owe a request. No client can
// hold it: a request is taken only when it has arrived whole, a connection
// that sends none in time is dropped, and replies never wait.
#include <warm/client.h>
#include <warm/server.h>

#include "child.h"
#include "descriptor_passing.h"
#include "fd.h"
#include "preload.h"
#include "request.h"
#include "settings.h"
#include "socket_path.h"
#include "wire.h"

#include <rts/rts.h>
#include <win32/handoff.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>
#include <optional>
#include <unordered_map>
#include <vector>

namespace warm {
namespace {

// Children forked ahead: two, so that a launch that comes while the latest
// one still prepares takes the one before it, which is ready.
constexpr size_t spares_kept = 2;
// How many children are forked ahead before the server looks again at
// which pages of its memory they should copy.
constexpr size_t writable_looked_up_every = 16;

// How long a connection may take to send its request after connecting.
constexpr int64_t request_timeout_ms = 2000;
// Connections owing a request at once; more wait in the listen backlog.
constexpr size_t max_waiting = 64;

int64_t now_ms() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void send_reply(int connection, wire::ReplyKind kind, int32_t value, const std::string& text = {},
                int descriptor = -1) {
    wire::Reply reply{};
    reply.magic = wire::reply_magic;
    reply.kind = kind;
    reply.value = value;
    std::snprintf(reply.text, sizeof reply.text, "%s", text.c_str());
    // A client that has gone or stopped reading loses its reply; the
    // server goes on.
    std::span<const int> fds(&descriptor, descriptor >= 0 ? 1 : 0);
    send_with_descriptors(connection, &reply, sizeof reply, fds, MSG_DONTWAIT);
}

struct Waiting {
    Fd connection;
    int64_t deadline;
};

// What a process that forks launches keeps: the launches it runs, each with
// its client's connection, to which it reports their end, and children
// forked ahead of the next requests, so that a launch does not wait for the
// fork of a process of this size.
class Forker {
    struct Spare {
        pid_t pid = 0;
        Fd link;  // the request goes there
        Fd pidfd;
    };
    struct Running {
        Fd connection;  // the client's, which learns of the end
        Fd link;        // held until the end is reported
    };

public:
    Forker(const StartSignals& at_start, const std::vector<Preloaded>& preloaded, rts::MainEntry main_entry)
        : at_start_(at_start), preloaded_(preloaded), main_entry_(main_entry) {}

    // Forks launches ahead until `spares_kept` wait. Called only while this
    // process holds no request's descriptors: the child keeps a copy of
    // every descriptor until it becomes a launch, and a copy of another
    // launch's pipe would keep that pipe from ending.
    void keep_spare() {
        while (spares_.size() < spares_kept) {
            if (!fork_spare()) return;
        }
    }

    // Starts the launch, in the child forked ahead or in one forked now,
    // and tells the client it has started; empty, or why it could not start.
    std::string launch(Request& request, Fd connection) {
        Spare child = take_spare(request);
        if (child.pid == 0) {
            pid_t forker = ::getpid();
            child.pid = ::fork();
            if (child.pid == 0) become_launch(request, forker, at_start_, preloaded_, main_entry_);
            if (child.pid < 0) return std::string("cannot fork: ") + std::strerror(errno);
            child.pidfd = Fd(static_cast<int>(::syscall(SYS_pidfd_open, child.pid, 0)));
        }
        send_reply(connection.get(), wire::ReplyKind::started, child.pid, {}, child.pidfd.get());
        running_.emplace(child.pid, Running{std::move(connection), std::move(child.link)});
        return {};
    }

    // In the process whose libcob has started before its forks.
    void on_libcob_started_ahead() { started_ahead_ = true; }

    // Reports the end of `pid` if it is one of the launches; false if not.
    bool ended(pid_t pid, int status) {
        std::erase_if(spares_, [pid](const Spare& s) { return s.pid == pid; });
        auto found = running_.find(pid);
        if (found == running_.end()) return false;
        send_reply(found->second.connection.get(), wire::ReplyKind::ended, status);
        // Closing the link ends the process that kept the launch's memory.
        running_.erase(found);
        return true;
    }

private:
    // The child forked ahead, with the request passed on to it; none (pid
    // 0) when there is none or it cannot take the request. Closing the
    // link ends a child that has not got one.
    Spare take_spare(const Request& request) {
        if (spares_.empty()) return {};
        Spare child = std::move(spares_.front());
        spares_.pop_front();
        std::vector<int> fds;
        for (const Fd& fd : request.descriptors) fds.push_back(fd.get());
        ssize_t sent = send_with_descriptors(child.link.get(), request.message.data(), request.message.size(), fds,
                                             MSG_DONTWAIT);
        if (sent != static_cast<ssize_t>(request.message.size())) return {};
        return child;
    }

    // False when no child could be forked.
    bool fork_spare() {
        // What this process has run by its first spare is what a launch
        // that starts libcob itself runs first: the loader's, libc's
        // locale code, libcob's start-up. A launch on libcob started ahead
        // runs little of it, and mapping it all cost its exit more than the
        // faults it saved: its children map only the exit functions' code.
        if (forks_ == 0) {
            // The pages every launch reads as it opens its program go first.
            auto append = [this](const std::vector<PageRange>& more) {
                pages_.to_map.insert(pages_.to_map.end(), more.begin(), more.end());
            };
            pages_.to_map = loader_lookup_pages();
            if (started_ahead_) append(mapped_locale_data());
            append(started_ahead_ ? exit_code() : mapped_code());
        }
        // Looked up here rather than in each child, where it cost a third
        // of the time a launch takes; looked up again now and then, as the
        // server's memory grows with the requests it takes. A page it has
        // written since is copied by the launch's own fault.
        if (forks_++ % writable_looked_up_every == 0) pages_.to_copy = writable_pages();
        int ends[2];
        if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0) return false;
        Fd ours(ends[0]), theirs(ends[1]);
        int buffer = static_cast<int>(wire::max_request_size + 4096);
        ::setsockopt(ours.get(), SOL_SOCKET, SO_SNDBUF, &buffer, sizeof buffer);
        // The child bears the spare's name from its first instruction on.
        char name[16] = {};
        ::prctl(PR_GET_NAME, name);
        ::prctl(PR_SET_NAME, spare_name);
        pid_t forker = ::getpid();
        pid_t pid = ::fork();
        if (pid == 0) {
            // Nothing of the other spares or of the running launches:
            // closing a link must end the process at its other end.
            ours.reset();
            spares_.clear();
            running_.clear();
            wait_for_request(theirs.get(), name, pages_, forker, at_start_, preloaded_, main_entry_);
        }
        ::prctl(PR_SET_NAME, name);
        if (pid < 0) return false;
        spares_.push_back({pid, std::move(ours), Fd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)))});
        return true;
    }

    const StartSignals& at_start_;
    const std::vector<Preloaded>& preloaded_;
    rts::MainEntry main_entry_;
    std::unordered_map<pid_t, Running> running_;
    std::deque<Spare> spares_;
    PagesAhead pages_;
    size_t forks_ = 0;
    bool started_ahead_ = false;
};

void refuse(int connection, const std::string& why) {
    dprintf(2, "wexec: launch request refused: %s\n", why.c_str());
    send_reply(connection, wire::ReplyKind::refused, 0, why);
}

// False when the process is to stop; reaps every child that has ended.
template <class Reaped>
bool take_signals(int signals, Reaped&& reaped) {
    signalfd_siginfo info{};
    bool go_on = true;
    while (::read(signals, &info, sizeof info) == sizeof info) {
        if (info.ssi_signo != SIGCHLD) go_on = false;
    }
    int status = 0;
    pid_t pid;
    while ((pid = ::waitpid(-1, &status, WNOHANG)) > 0) reaped(pid, status);
    return go_on;
}

// Takes a request passed on to this process with the client's connection,
// and forks its launch.
void launch_passed_on(int link, Forker& forker) {
    Request request;
    Fd connection;
    std::string wrong = receive_request(link, request, &connection);
    if (!connection) return;  // no one to answer
    if (wrong.empty()) wrong = forker.launch(request, std::move(connection));
    if (!wrong.empty() && connection) refuse(connection.get(), wrong);
}

// Passes a request and the client's connection on to the process at the
// other end of `link`; false when it cannot take it now (it never waits).
bool pass_on(int link, Request& request, const Fd& connection) {
    std::vector<int> fds = {connection.get()};
    for (const Fd& fd : request.descriptors) fds.push_back(fd.get());
    ssize_t sent = send_with_descriptors(link, request.message.data(), request.message.size(), fds, MSG_DONTWAIT);
    return sent == static_cast<ssize_t>(request.message.size());
}

// The server's two processes. The first loads what launches load and
// forks the second, which starts libcob ahead and then takes the requests
// from the socket: it forks the launches whose settings are the server's
// (and so its libcob's) and passes the others back to the first, whose
// launches start libcob themselves. Without the second (no libcob, or once
// it has gone) the first takes the requests itself.
class Server {
public:
    Server(Fd listener, Fd signals, const StartSignals& at_start, rts::MainEntry main_entry)
        : listener_(std::move(listener)), signals_(std::move(signals)), preloaded_(preload_launch_objects()),
          forker_(at_start, preloaded_, main_entry), settings_(StartSettings::of_process()),
          limits_(ResourceLimits::now()) {}

    // Serves until a stop signal.
    void run() {
        if (start_ahead() && !run_behind()) return;
        run_front();
    }

private:
    // Forks the process with libcob started ahead; true when it runs, in
    // this process. The child never returns.
    bool start_ahead() {
        auto libcob = std::find_if(preloaded_.begin(), preloaded_.end(), [](const Preloaded& p) { return p.libcob; });
        if (libcob == preloaded_.end()) return false;
        int ends[2];
        if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0) return false;
        Fd first_end(ends[0]), ahead_end(ends[1]);
        int buffer = static_cast<int>(wire::max_request_size + 4096);
        ::setsockopt(ahead_end.get(), SOL_SOCKET, SO_SNDBUF, &buffer, sizeof buffer);
        pid_t first = ::getpid();
        pid_t pid = ::fork();
        if (pid == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (::getppid() != first) ::_exit(0);
            first_end.reset();
            rts::start_cobol_ahead(libcob->handle);
            forker_.on_libcob_started_ahead();
            back_ = std::move(ahead_end);
            run_front();
            ::_exit(0);
        }
        if (pid < 0) return false;
        ahead_ = pid;
        ahead_link_ = std::move(first_end);
        return true;
    }

    // The first process while the second runs: forks the launches passed
    // back to it. False after a stop signal; true when the second has gone.
    bool run_behind() {
        for (;;) {
            forker_.keep_spare();
            pollfd watch[2] = {{signals_.get(), POLLIN, 0}, {ahead_link_.get(), POLLIN, 0}};
            if (::poll(watch, 2, -1) < 0 && errno != EINTR) return false;
            bool ahead_gone = false;
            if (watch[0].revents != 0 && !take_signals(signals_.get(), [&](pid_t pid, int status) {
                    if (!forker_.ended(pid, status) && pid == ahead_) ahead_gone = true;
                })) {
                return false;
            }
            // Its end of the link closes as it ends.
            if (watch[1].revents & POLLHUP) ahead_gone = true;
            if (ahead_gone) {
                dprintf(2, "wexec: the process with libcob started ahead has ended; launches start libcob themselves\n");
                ahead_link_.reset();
                return true;
            }
            if (watch[1].revents & POLLIN) launch_passed_on(ahead_link_.get(), forker_);
        }
    }

    // Takes requests from the socket until a stop signal.
    void run_front() {
        for (;;) {
            forker_.keep_spare();
            std::vector<pollfd> watch = {{signals_.get(), POLLIN, 0}};
            if (waiting_.size() < max_waiting) watch.push_back({listener_.get(), POLLIN, 0});
            size_t first_waiting = watch.size();
            int64_t next_deadline = -1;
            for (const Waiting& w : waiting_) {
                watch.push_back({w.connection.get(), POLLIN, 0});
                if (next_deadline < 0 || w.deadline < next_deadline) next_deadline = w.deadline;
            }
            int timeout = next_deadline < 0 ? -1 : static_cast<int>(std::max<int64_t>(0, next_deadline - now_ms()));
            if (::poll(watch.data(), watch.size(), timeout) < 0 && errno != EINTR) {
                dprintf(2, "wexec: the launch server cannot wait: %s\n", std::strerror(errno));
                return;
            }
            if (watch[0].revents != 0 &&
                !take_signals(signals_.get(), [&](pid_t pid, int status) { forker_.ended(pid, status); })) {
                return;
            }
            // Requests first: a connection's index is valid only until the
            // list changes.
            std::vector<Waiting> still;
            int64_t now = now_ms();
            for (size_t i = 0; i < waiting_.size(); ++i) {
                Waiting& w = waiting_[i];
                if (watch[first_waiting + i].revents != 0) {
                    serve_request(std::move(w.connection));
                } else if (now >= w.deadline) {
                    refuse(w.connection.get(), "no request came within " + std::to_string(request_timeout_ms) + " ms");
                } else {
                    still.push_back(std::move(w));
                }
            }
            waiting_ = std::move(still);
            if (first_waiting > 1 && watch[1].revents != 0) accept_connections();
        }
    }

    void accept_connections() {
        while (waiting_.size() < max_waiting) {
            Fd connection(::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
            if (!connection) return;
            ucred peer{};
            socklen_t length = sizeof peer;
            if (::getsockopt(connection.get(), SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 ||
                peer.uid != ::geteuid()) {
                refuse(connection.get(), "uid " + std::to_string(peer.uid) + " is not the desktop's owner");
                continue;
            }
            // A client sends its request as soon as it has connected: it
            // is usually there already.
            pollfd ready{connection.get(), POLLIN, 0};
            if (::poll(&ready, 1, 0) == 1) {
                serve_request(std::move(connection));
            } else {
                waiting_.push_back({std::move(connection), now_ms() + request_timeout_ms});
            }
        }
    }

    void serve_request(Fd connection) {
        Request request;
        std::string wrong = receive_request(connection.get(), request);
        if (wrong.empty()) wrong = limits_refusal(request, limits_);
        StartSettings settings = StartSettings::of_block(request.environment);
        if (wrong.empty() && settings.loader != settings_.loader) {
            wrong = "the launch's dynamic loader settings (LD_ variables) are not the server's";
        }
        // Settings other than libcob's go to the process whose libcob has
        // not started, when there is one.
        if (wrong.empty() && back_ && settings.cobol != settings_.cobol && pass_on(back_.get(), request, connection)) {
            return;
        }
        if (wrong.empty()) wrong = forker_.launch(request, std::move(connection));
        if (!wrong.empty() && connection) refuse(connection.get(), wrong);
    }

    Fd listener_;
    Fd signals_;
    std::vector<Preloaded> preloaded_;
    Forker forker_;
    StartSettings settings_;
    // Read once: the server's limits are its own to set, and it set them
    // before it began to serve. (Another process of its user can lower
    // them; a launch that then asks for more fails to set itself up, and
    // says so.)
    ResourceLimits limits_;
    pid_t ahead_ = 0;  // in the first process: the second
    Fd ahead_link_;    // in the first process: to the second
    Fd back_;          // in the second process: to the first
    std::vector<Waiting> waiting_;
};

int cannot_serve(const std::string& why) {
    dprintf(2, "wexec: cannot serve launches: %s\n", why.c_str());
    return 1;
}

// The socket bound at `path`, listening; a stale one (of a server that has
// gone) is replaced. The lock beside it is held for the server's life, so
// that two servers never take each other's socket.
Fd listen_at(const std::string& path, Fd& lock, std::string& why_not) {
    lock = Fd(::open((path + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!lock) {
        why_not = "cannot open " + path + ".lock: " + std::strerror(errno);
        return {};
    }
    if (::flock(lock.get(), LOCK_EX | LOCK_NB) != 0) {
        why_not = "a launch server already listens at " + path;
        return {};
    }
    sockaddr_un address;
    if (!socket_address(path, address, why_not)) return {};
    ::unlink(path.c_str());
    Fd listener(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!listener || ::bind(listener.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::chmod(path.c_str(), 0600) != 0 || ::listen(listener.get(), 128) != 0) {
        why_not = "cannot listen at " + path + ": " + std::strerror(errno);
        return {};
    }
    return listener;
}

}  // namespace

int serve(rts::MainEntry main_entry) {
    static const StartSignals at_start = StartSignals::now();
    // Every launch would work these out the same way.
    rts::prepare_for_forked_runs();
    win32::prepare_for_forked_processes();
    std::string why_not;
    std::string path = server_socket_path(why_not);
    if (path.empty()) return cannot_serve(why_not);
    Fd lock;
    Fd listener = listen_at(path, lock, why_not);
    if (!listener) return cannot_serve(why_not);

    sigset_t handled;
    sigemptyset(&handled);
    for (int s : {SIGCHLD, SIGTERM, SIGINT, SIGHUP}) sigaddset(&handled, s);
    ::sigprocmask(SIG_BLOCK, &handled, nullptr);
    Fd signals(::signalfd(-1, &handled, SFD_CLOEXEC | SFD_NONBLOCK));
    if (!signals) return cannot_serve(std::string("cannot watch signals: ") + std::strerror(errno));

    // A request's descriptor numbers must fit; each launch sets its own.
    rlimit files{};
    if (::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
        files.rlim_cur = files.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &files);
    }

    Server server(std::move(listener), std::move(signals), at_start, main_entry);
    // Whoever started the server learns where it listens, and then sees its
    // output end: what the launches read and write is their own.
    dprintf(1, "%s\n", path.c_str());
    int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    if (null > 1) {
        ::dup2(null, 0);
        ::dup2(null, 1);
        ::close(null);
    }
    server.run();
    struct stat bound {};
    if (::lstat(path.c_str(), &bound) == 0 && S_ISSOCK(bound.st_mode)) ::unlink(path.c_str());
    return 0;
}

}  // namespace warm
