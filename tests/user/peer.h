// Test support: a fresh desktop per test, and desktop_peer processes driven
// over pipes with time-outs, so no test hangs on a peer that went wrong.
#pragma once

#include "../support/private_desktop.h"

#include <win32/user.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

// Starts a helper process and drives it by text lines over pipes joined to its standard input and
// output, handing on environ so that it sees the test's current environment. send writes a command
// and read_line takes one answer, with bytes beyond that line kept in buffer_ for the next call. A
// peer not reaped by the test is killed and reaped by the destructor. all_windows is independent
// of the peers and gives the window handles in the order EnumWindows reports them.
extern char** environ;

namespace user_test {

using TestDesktop = test_support::ScopedDesktop;

class Peer {
public:
    Peer() {
        int in[2], out[2];
        // Close-on-exec keeps these ends out of peers started later; one of them holding a copy of
        // the write end would delay end of file. The dup2 copies at 0 and 1 lose the flag and stay
        // open in the child.
        if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) {
            throw std::runtime_error("pipe2 failed");
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        char path[] = QUENDAR_DESKTOP_PEER;
        char* argv[] = {path, nullptr};
        int rc = ::posix_spawn(&pid_, path, &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(in[0]);
        ::close(out[1]);
        to_ = in[1];
        from_ = out[0];
        if (rc != 0) {
            throw std::runtime_error("cannot start " + std::string(path));
        }
        // The child has not been reaped yet, so its pid cannot have passed to another process.
        pidfd_ = static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0));
    }
    ~Peer() {
        // reap sets pid_ to -1, and kill with -1 would signal every process the user may signal.
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            reap();
        }
        ::close(to_);
        ::close(from_);
        if (pidfd_ >= 0) {
            ::close(pidfd_);
        }
    }
    Peer(const Peer&) = delete;
    Peer& operator=(const Peer&) = delete;

    void send(const std::string& line) {
        std::string text = line + "\n";
        if (::write(to_, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
            throw std::runtime_error("peer gone");
        }
    }
    // One answer line, or "timeout" / "eof" when there is none.
    std::string read_line(int timeout_ms = 10000) {
        std::string line;
        for (;;) {
            // Looks in the buffer before polling, since one read can bring several lines:
            // "1\ndone\n" returns "1" and keeps "done\n".
            size_t nl = buffer_.find('\n');
            if (nl != std::string::npos) {
                line = buffer_.substr(0, nl);
                buffer_.erase(0, nl + 1);
                return line;
            }
            pollfd p{from_, POLLIN, 0};
            if (::poll(&p, 1, timeout_ms) <= 0) {
                return "timeout";
            }
            char chunk[4096];
            ssize_t n = ::read(from_, chunk, sizeof chunk);
            if (n <= 0) {
                return "eof";
            }
            buffer_.append(chunk, static_cast<size_t>(n));
        }
    }
    std::string ask(const std::string& line) {
        send(line);
        return read_line();
    }
    // Throws std::invalid_argument when the answer is "timeout" or "eof", so a lost peer is not
    // taken for handle 0.
    unsigned long ask_number(const std::string& line) { return std::stoul(ask(line)); }

    pid_t pid() const { return pid_; }
    // A descriptor that becomes readable when the peer ends.
    int pidfd() const { return pidfd_; }

    void kill_and_reap() {
        ::kill(pid_, SIGKILL);
        reap();
    }
    // The wait status once the peer has ended.
    int reap() {
        int status = 0;
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
        pid_ = -1;
        return status;
    }

private:
    pid_t pid_ = -1;
    int to_ = -1;
    int from_ = -1;
    int pidfd_ = -1;
    std::string buffer_;
};

inline std::vector<win32::HWND> all_windows() {
    std::vector<win32::HWND> found;
    win32::EnumWindows(
        [](win32::HWND h, win32::LPARAM lp) -> win32::BOOL {
            // The callback cannot capture, so the vector's address comes in through lp.
            reinterpret_cast<std::vector<win32::HWND>*>(lp)->push_back(h);
            return win32::TRUE;
        },
        reinterpret_cast<win32::LPARAM>(&found));
    return found;
}

}  // namespace user_test
