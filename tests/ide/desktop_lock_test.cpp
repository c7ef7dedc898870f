// A launch while a stopped process holds the desktop's lock: it fails within
// the lock's bound, with a message that names the holder, and leaves no
// launcher behind.
#include "launch_fixture.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace ide_test;

class DesktopLock : public LaunchTest {};

TEST_F(DesktopLock, LaunchFailsWithinTheBoundNamingTheStoppedHolder) {
    const std::string lock_path = (tmp / "desktop/lock").string();
    int ready[2];
    ASSERT_EQ(::pipe2(ready, O_CLOEXEC), 0);
    // The child only makes system calls between fork and its end.
    pid_t holder = ::fork();
    if (holder == 0) {
        int fd = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd < 0 || ::flock(fd, LOCK_EX) != 0 || ::write(ready[1], "x", 1) != 1) ::_exit(1);
        for (;;) ::pause();
    }
    ASSERT_GT(holder, 0);
    ::close(ready[1]);
    char byte;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    ::close(ready[0]);
    ::kill(holder, SIGSTOP);

    Child q({qlaunch_path(), "--no-link", "showcl"}, environment());
    Finished f = q.finish(std::chrono::seconds(15));
    ::kill(holder, SIGKILL);
    ::waitpid(holder, nullptr, 0);

    EXPECT_FALSE(f.timed_out);
    EXPECT_NE(f.exit_code, 0);
    EXPECT_NE(f.err.find("the desktop lock " + lock_path + " is still held after 5 seconds by "
                         "process " + std::to_string(holder) + " (ide_launch_test, stopped)"),
              std::string::npos)
        << f.err;
    EXPECT_EQ(f.out, "");
}

}  // namespace
