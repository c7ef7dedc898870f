// A child process that takes the flock of a file and is then stopped, as a
// debugger or SIGSTOP would leave a holder; killed and reaped with the object.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <string>

namespace test_support {

class StoppedLockHolder {
public:
    // Returns once the child holds the lock of `path` (made when missing) and
    // the kernel reports it stopped: SIGSTOP only takes effect when the child
    // is next scheduled, which on a loaded machine can be late.
    explicit StoppedLockHolder(const std::string& path) {
        int ready[2];
        if (::pipe2(ready, O_CLOEXEC) != 0) throw std::runtime_error("no pipe");
        const pid_t parent = ::getpid();
        // The child only makes system calls between fork and its end. It dies
        // with the test, so that a test killed on its time-out leaves no
        // stopped process holding the lock. It leads a process group of its
        // own: the kernel sends SIGHUP, then SIGCONT, to a group with a stopped
        // member once the group is orphaned, as the test's group is when the
        // shell that started the test run goes away before it ends.
        pid_ = ::fork();
        if (pid_ == 0) {
            if (::setpgid(0, 0) != 0 || ::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 ||
                ::getppid() != parent)
                ::_exit(1);
            int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
            if (fd < 0 || ::flock(fd, LOCK_EX) != 0 || ::write(ready[1], "x", 1) != 1) ::_exit(1);
            for (;;) ::pause();
        }
        ::close(ready[1]);
        char byte;
        const bool locked = pid_ > 0 && ::read(ready[0], &byte, 1) == 1;
        ::close(ready[0]);
        int status = 0;
        const bool stopped = locked && ::kill(pid_, SIGSTOP) == 0 &&
                             ::waitpid(pid_, &status, WUNTRACED) == pid_;
        if (stopped && !WIFSTOPPED(status)) pid_ = -1;  // it ended, and is reaped
        if (!stopped || !WIFSTOPPED(status)) {
            stop();
            throw std::runtime_error("the lock holder of " + path + " did not start and stop");
        }
    }
    ~StoppedLockHolder() { stop(); }
    StoppedLockHolder(const StoppedLockHolder&) = delete;
    StoppedLockHolder& operator=(const StoppedLockHolder&) = delete;

    pid_t pid() const { return pid_; }

    // Kills the holder, which frees the lock.
    void stop() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
        }
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
};

}  // namespace test_support
