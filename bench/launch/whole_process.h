// What the launch benchmarks share: a desktop of their own, a clock, a
// whole process run as from a shell, and the median their figures are taken
// as.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

extern char** environ;

namespace bench {

// Makes a desktop of the benchmark's own, in memory as the system's fallback
// puts it, so that its windows meet nobody's, and names it in
// QUENDAR_DESKTOP for everything the benchmark starts; its path, or "" when
// it could not be made (said on standard error).
inline std::string own_desktop() {
    char desktop[] = "/dev/shm/quendar-bench-desktop-XXXXXX";
    if (mkdtemp(desktop) == nullptr) {
        std::perror("mkdtemp");
        return "";
    }
    setenv("QUENDAR_DESKTOP", desktop, 1);
    return desktop;
}

inline double now_us() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_nsec) / 1e3;
}

// Runs argv as one whole process, standard descriptors on /dev/null and
// nothing else open, as from a shell; its exit code, or -1 when it could not
// be started or did not exit normally.
inline int run_process(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    pid_t pid = -1;
    int rc = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return -1;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

inline double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace bench
