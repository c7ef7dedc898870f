// Test children started with posix_spawn, their output read with poll.
#include "child.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>

// Runs a program with its standard output and error on two pipes and gathers what it writes under
// a deadline. The constructor keeps the read ends in out_ and err_; read_until consumes part of
// out_ while the program runs, and finish drains both, reaps the process and sets pid_ to -1, so
// the destructor knows nothing is left to kill.
extern char** environ;

namespace ide_test {

Child::Child(const std::vector<std::string>& argv, const std::vector<std::string>& env) {
    // Keyed by the name before '=', so a later "PATH=/b" replaces an inherited "PATH=/a" instead
    // of standing beside it.
    std::map<std::string, std::string> vars;
    for (char** e = environ; *e; ++e) {
        std::string s(*e);
        vars[s.substr(0, s.find('='))] = s;
    }
    for (const std::string& s : env) vars[s.substr(0, s.find('='))] = s;
    std::vector<std::string> envs;
    for (auto& [k, v] : vars) envs.push_back(v);
    std::vector<char*> cargv, cenv;
    // These pointers borrow from argv and envs, which must stay unchanged until the spawn.
    for (const auto& a : argv) cargv.push_back(const_cast<char*>(a.c_str()));
    cargv.push_back(nullptr);
    for (const auto& e : envs) cenv.push_back(const_cast<char*>(e.c_str()));
    cenv.push_back(nullptr);

    int out[2], err[2];
    // O_CLOEXEC keeps the original pipe ends out of spawned programs, also those other threads
    // start; the copies made at 1 and 2 lose the flag.
    if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) throw std::runtime_error("pipe2");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    int rc = posix_spawn(&pid_, cargv[0], &actions, nullptr, cargv.data(), cenv.data());
    posix_spawn_file_actions_destroy(&actions);
    // While this process held a write end, its reads would never see end of file.
    close(out[1]);
    close(err[1]);
    out_ = out[0];
    err_ = err[0];
    if (rc != 0) {
        pid_ = -1;
        throw std::runtime_error(std::string("cannot start ") + argv[0] + ": " + std::strerror(rc));
    }
}

Child::~Child() {
    // With a zero limit, finish times out on its first pass, then kills and reaps.
    if (pid_ > 0) finish(std::chrono::milliseconds(0));
    if (out_ >= 0) close(out_);
    if (err_ >= 0) close(err_);
}

std::vector<pid_t> Child::children() const {
    std::ifstream in("/proc/" + std::to_string(pid_) + "/task/" + std::to_string(pid_) +
                     "/children");
    std::vector<pid_t> pids;
    for (pid_t p; in >> p;) pids.push_back(p);
    return pids;
}

std::string Child::read_until(const std::string& text, std::chrono::milliseconds limit) {
    std::string out;
    auto deadline = std::chrono::steady_clock::now() + limit;
    // Searching all the text so far finds a match split between two reads.
    while (out_ >= 0 && out.find(text) == std::string::npos) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd p = {out_, POLLIN, 0};
        if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) == 0) break;
        char buffer[65536];
        ssize_t n = read(out_, buffer, sizeof buffer);
        if (n == 0) break;
        if (n > 0) out.append(buffer, static_cast<size_t>(n));
    }
    return out;
}

Finished Child::finish(std::chrono::milliseconds limit) {
    Finished f;
    auto deadline = std::chrono::steady_clock::now() + limit;
    int fds[2] = {out_, err_};
    std::string* into[2] = {&f.out, &f.err};
    while (fds[0] >= 0 || fds[1] >= 0) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            f.timed_out = true;
            // The children go first: once their parent is dead, they are no longer listed under
            // it.
            for (pid_t c : children()) kill(c, SIGKILL);
            kill(pid_, SIGKILL);
            break;
        }
        // poll ignores a descriptor of -1, so one stream can end before the other.
        pollfd p[2] = {{fds[0], POLLIN, 0}, {fds[1], POLLIN, 0}};
        if (poll(p, 2, static_cast<int>(left.count())) < 0) continue;
        for (int i = 0; i < 2; ++i) {
            if (fds[i] < 0 || p[i].revents == 0) continue;
            char buffer[65536];
            ssize_t n = read(fds[i], buffer, sizeof buffer);
            if (n > 0) {
                into[i]->append(buffer, static_cast<size_t>(n));
            } else if (n == 0) {
                close(fds[i]);
                fds[i] = -1;
            }
        }
    }
    // After a time-out the ends still open return to the destructor; those already closed are -1.
    out_ = fds[0];
    err_ = fds[1];
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
    // A child killed by SIGKILL (9) gives 137.
    f.exit_code = WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
    return f;
}

}  // namespace ide_test
