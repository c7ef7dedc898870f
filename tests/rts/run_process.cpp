// A process started with posix_spawn, its output read through two pipes.
#include "run_process.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// POSIX has the program declare this itself; merged_environment starts from it.
extern char** environ;

namespace rts_test {

namespace {

// One allowance for reading both outputs to their end, not a limit for each poll.
constexpr auto time_limit = std::chrono::seconds(60);

// Owns both ends of a pipe, with -1 for an end that is not open. It must not be copied, as both
// copies would close the same descriptors.
struct Pipe {
    int read = -1;
    int write = -1;
    Pipe() {
        int fds[2];
        // The originals close when the child executes its program; the copies made by dup2 at 1
        // and 2 do not inherit the flag and stay open.
        if (::pipe2(fds, O_CLOEXEC) == 0) read = fds[0], write = fds[1];
    }
    ~Pipe() {
        if (read >= 0) ::close(read);
        if (write >= 0) ::close(write);
    }
    void close_write() {
        if (write >= 0) ::close(write);
        // Keeps the destructor from closing a number that may by then belong to another file.
        write = -1;
    }
};

std::vector<std::string> merged_environment(const std::vector<std::string>& extra) {
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        std::string_view entry = *e;
        bool replaced = false;
        // The comparison includes the equals sign, so an extra PATH=x replaces PATH=y but leaves
        // PATHS=y alone.
        for (const std::string& x : extra)
            if (entry.substr(0, entry.find('=') + 1) == x.substr(0, x.find('=') + 1)) replaced = true;
        if (!replaced) env.emplace_back(entry);
    }
    env.insert(env.end(), extra.begin(), extra.end());
    return env;
}

// The pointers lead into the strings, which must stay alive and unchanged while they are used. The
// closing null is what posix_spawn expects.
std::vector<char*> pointers(std::vector<std::string>& strings) {
    std::vector<char*> p;
    for (std::string& s : strings) p.push_back(s.data());
    p.push_back(nullptr);
    return p;
}

// Reads both pipes to their end, or until the deadline.
bool drain(int out_fd, int err_fd, std::string& out, std::string& err) {
    auto deadline = std::chrono::steady_clock::now() + time_limit;
    pollfd fds[2] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}};
    std::string* sinks[2] = {&out, &err};
    int open = 2;
    // Both pipes are watched together: reading one to its end first could leave the child blocked
    // on the other, once that one is full.
    while (open > 0) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        int n = ::poll(fds, 2, static_cast<int>(left.count()));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            char buffer[4096];
            ssize_t got = ::read(fds[i].fd, buffer, sizeof buffer);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) {
                // poll skips a negative descriptor, so a finished pipe no longer wakes the loop.
                fds[i].fd = -1;
                --open;
            } else {
                sinks[i]->append(buffer, static_cast<size_t>(got));
            }
        }
    }
    return true;
}

}  // namespace

Finished run_process(const ProcessSpec& spec) {
    Finished result;
    Pipe out, err;
    if (out.read < 0 || err.read < 0) return result;
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_adddup2(&actions, out.write, STDOUT_FILENO);
    ::posix_spawn_file_actions_adddup2(&actions, err.write, STDERR_FILENO);
    // The change happens in the child, so a relative program path is looked up from the new
    // directory.
    if (!spec.directory.empty())
        ::posix_spawn_file_actions_addchdir_np(&actions, spec.directory.c_str());
    std::vector<std::string> argv = spec.argv;
    std::vector<std::string> env = merged_environment(spec.environment);
    std::vector<char*> argv_p = pointers(argv);
    std::vector<char*> env_p = pointers(env);
    pid_t pid = -1;
    int spawned = ::posix_spawn(&pid, argv_p[0], &actions, nullptr, argv_p.data(), env_p.data());
    ::posix_spawn_file_actions_destroy(&actions);
    // While the parent holds a write end, the pipe never reports its end and drain would run into
    // the deadline.
    out.close_write();
    err.close_write();
    if (spawned != 0) return result;

    if (!drain(out.read, err.read, result.out, result.err)) {
        result.timed_out = true;
        ::kill(pid, SIGKILL);
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
    // A child killed with SIGKILL, signal 9, gives 137.
    if (WIFSIGNALED(status)) result.exit_code = 128 + WTERMSIG(status);
    return result;
}

}  // namespace rts_test
