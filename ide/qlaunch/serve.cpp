// Starting a launch server in the background and reading where it listens.
#include "serve.h"

#include <win32/user.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

extern char** environ;

namespace qlaunch {
namespace {

// The server preloads its libraries before it says where it listens.
constexpr int ready_timeout_ms = 10000;

int not_started(pid_t pid, const char* why) {
    std::fprintf(stderr, "qlaunch: the launch server did not start: %s\n", why);
    if (pid > 0) {
        ::kill(pid, SIGKILL);
        while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
    return 1;
}

}  // namespace

int start_server(const std::string& wexec) {
    const char* desktop = win32::desktop_path();
    if (desktop == nullptr) return not_started(-1, win32::desktop_error());
    // Its messages go to a log beside its socket: a standard error shared
    // with whoever started qlaunch would keep their pipe open for as long
    // as the server runs.
    std::string log = std::string(desktop) + "/launch-server.log";
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) return not_started(-1, std::strerror(errno));
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, log.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW, 0600);
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    // Its own process group, so that a terminal's ^C for qlaunch's group
    // leaves it running; signals as a fresh process has them.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t all, none;
    sigfillset(&all);
    sigemptyset(&none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setsigmask(&attributes, &none);
    char serve_word[] = "--serve";
    char* argv[] = {const_cast<char*>(wexec.c_str()), serve_word, nullptr};
    pid_t pid = -1;
    int error = posix_spawn(&pid, wexec.c_str(), &actions, &attributes, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(out[1]);
    if (error != 0) {
        ::close(out[0]);
        return not_started(-1, std::strerror(error));
    }

    std::string line;
    pollfd ready{out[0], POLLIN, 0};
    while (line.find('\n') == std::string::npos) {
        int n = ::poll(&ready, 1, ready_timeout_ms);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ::close(out[0]);
            return not_started(pid, "it did not say where it listens");
        }
        char chunk[512];
        ssize_t got = ::read(out[0], chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        line.append(chunk, static_cast<size_t>(got));
    }
    ::close(out[0]);
    if (line.find('\n') == std::string::npos) {
        // It ended, having said why on the standard error we share.
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        std::fprintf(stderr, "qlaunch: the launch server did not start (exit %d; its messages are in %s)\n",
                     WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status), log.c_str());
        return 1;
    }
    std::fputs(line.substr(0, line.find('\n') + 1).c_str(), stdout);
    return 0;
}

}  // namespace qlaunch
