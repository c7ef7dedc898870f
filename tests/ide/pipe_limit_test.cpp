// A user whose pipes are over fs.pipe-user-pages-soft gets small pipes; a
// reply block bigger than one is refused at once, naming the limit, instead
// of qlaunch waiting for ever on its own post.
#include "launch_fixture.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

namespace {

using namespace ide_test;

class PipeLimit : public LaunchTest {};

// A user of its own, so that its pipes count against nobody else's limit.
constexpr uid_t pipe_user = 4243;

TEST_F(PipeLimit, ReplyBlockLargerThanTheUsersPipesIsRefusedNamingTheLimit) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can act as another user";
    fs::path desktop = tmp / "user-desktop";
    fs::create_directory(desktop);
    ASSERT_EQ(::chown(desktop.c_str(), pipe_user, pipe_user), 0);
    fs::permissions(desktop, fs::perms::owner_all, fs::perm_options::replace);
    fs::permissions(tmp, fs::perms::owner_all | fs::perms::others_exec, fs::perm_options::replace);
    std::string qlaunch = qlaunch_path();
    std::string desktop_setting = "QUENDAR_DESKTOP=" + desktop.string();
    char* argv[] = {qlaunch.data(), const_cast<char*>("--reply-size"), const_cast<char*>("65528"),
                    const_cast<char*>("--no-link"), const_cast<char*>("showcl"), nullptr};
    char* envp[] = {desktop_setting.data(), nullptr};
    int err[2];
    ASSERT_EQ(::pipe2(err, O_CLOEXEC), 0);

    // The child only makes system calls between fork and exec. Pipes of a
    // megabyte each take the user over its soft limit in a few hundred; they
    // stay open through the exec, so qlaunch runs over the limit.
    pid_t child = ::fork();
    if (child == 0) {
        rlimit files{20000, 20000};
        if (::setrlimit(RLIMIT_NOFILE, &files) != 0 || ::setresgid(pipe_user, pipe_user, pipe_user) ||
            ::setresuid(pipe_user, pipe_user, pipe_user) != 0) {
            ::_exit(90);
        }
        for (int i = 0; i < 8000; ++i) {
            int ends[2];
            if (::pipe(ends) != 0) ::_exit(91);
            if (::fcntl(ends[0], F_GETPIPE_SZ) < 65536) break;  // over the limit now
            ::fcntl(ends[0], F_SETPIPE_SZ, 1 << 20);
        }
        ::dup2(err[1], 2);
        ::execve(argv[0], argv, envp);
        ::_exit(92);
    }
    ASSERT_GT(child, 0);
    ::close(err[1]);
    std::string text;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd p{err[0], POLLIN, 0};
        int ready = ::poll(&p, 1, 1000);
        if (ready < 0) break;
        if (ready == 0) continue;
        char buffer[512];
        ssize_t n = ::read(err[0], buffer, sizeof buffer);
        if (n <= 0) break;
        text.append(buffer, static_cast<size_t>(n));
    }
    ::close(err[0]);
    ::kill(child, SIGKILL);  // still running only when it hung
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "qlaunch hung: " << text;
    EXPECT_EQ(WEXITSTATUS(status), 125) << text;  // the launch could not be set up
    EXPECT_NE(text.find("a pipe cannot hold a block of 65536 bytes: this user's pipes are over "
                        "the system's limit fs.pipe-user-pages-soft"),
              std::string::npos)
        << text;
}

}  // namespace
