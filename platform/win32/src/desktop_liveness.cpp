// Process identity from /proc: start times, zombies, the boot id.
#include "desktop_liveness.h"

#include "desktop_fd.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace win32::desktop {
namespace {

// Reads a small /proc file whole; the count of bytes, or -1.
ssize_t read_small_file(const char* path, char* buffer, size_t size) {
    UniqueFd fd(::open(path, O_RDONLY | O_CLOEXEC));
    if (!fd) {
        return -1;
    }
    size_t got = 0;
    while (got + 1 < size) {
        ssize_t n = ::read(fd.get(), buffer + got, size - 1 - got);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        got += static_cast<size_t>(n);
    }
    buffer[got] = '\0';
    return static_cast<ssize_t>(got);
}

struct StatFields {
    char state = '?';
    uint64_t start_time = 0;
};

// Fields 3 (state) and 22 (start time) of /proc/PID/stat. The command name
// (field 2) may hold spaces and parentheses, so fields are counted from the
// last ')'.
bool read_stat(uint32_t pid, StatFields& out) {
    char path[40];
    std::snprintf(path, sizeof path, "/proc/%u/stat", pid);
    char text[1024];
    if (read_small_file(path, text, sizeof text) <= 0) {
        return false;
    }
    const char* p = std::strrchr(text, ')');
    if (p == nullptr || p[1] != ' ') {
        return false;
    }
    p += 2;
    out.state = *p;
    // From field 3 (state), step over 19 more fields to reach field 22.
    for (int field = 3; field < 22; ++field) {
        p = std::strchr(p, ' ');
        if (p == nullptr) {
            return false;
        }
        ++p;
    }
    char* end = nullptr;
    out.start_time = std::strtoull(p, &end, 10);
    return end != p;
}

// Bumped in every forked child, so that ids cached before the fork are
// read again there. The handler only stores to atomics: async-signal-safe.
std::atomic<uint32_t> fork_generation{1};
std::atomic<uint32_t> cached_pid{0};

void note_fork() {
    cached_pid.store(0, std::memory_order_relaxed);
    fork_generation.fetch_add(1, std::memory_order_relaxed);
}

void watch_forks() {
    static const bool registered = [] { return ::pthread_atfork(nullptr, nullptr, note_fork) == 0; }();
    (void)registered;
}

}  // namespace

uint32_t own_process_id() {
    uint32_t pid = cached_pid.load(std::memory_order_relaxed);
    if (pid == 0) {
        watch_forks();
        pid = static_cast<uint32_t>(::getpid());
        cached_pid.store(pid, std::memory_order_relaxed);
    }
    return pid;
}

uint32_t own_thread_id() {
    thread_local uint32_t tid = 0;
    thread_local uint32_t generation = 0;
    uint32_t now = fork_generation.load(std::memory_order_relaxed);
    if (tid == 0 || generation != now) {
        watch_forks();
        tid = static_cast<uint32_t>(::gettid());
        generation = now;
    }
    return tid;
}

ProcessIdentity own_identity() {
    // Cached with the pid it belongs to, so a forked child notices that the
    // cache is its parent's.
    static std::atomic<uint64_t> cached_start{0};
    static std::atomic<uint32_t> start_pid{0};
    uint32_t pid = own_process_id();
    if (start_pid.load(std::memory_order_acquire) == pid) {
        return {pid, cached_start.load(std::memory_order_relaxed)};
    }
    StatFields fields;
    read_stat(pid, fields);
    cached_start.store(fields.start_time, std::memory_order_relaxed);
    start_pid.store(pid, std::memory_order_release);
    return {pid, fields.start_time};
}

bool is_running(const ProcessIdentity& who) {
    if (who.pid == 0) {
        return false;
    }
    ProcessIdentity self = own_identity();
    if (who.pid == self.pid) {
        return who.start_time == self.start_time;
    }
    StatFields fields;
    if (!read_stat(who.pid, fields)) {
        // No /proc entry readable: gone, unless /proc hides other users'
        // processes, where kill(pid, 0) still tells whether it exists.
        return ::kill(static_cast<pid_t>(who.pid), 0) == 0;
    }
    if (fields.state == 'Z' || fields.state == 'X') {
        return false;
    }
    return fields.start_time == who.start_time;
}

const char* boot_id() {
    static const char* id = [] {
        static char text[64] = "";
        read_small_file("/proc/sys/kernel/random/boot_id", text, sizeof text);
        text[36] = '\0';
        return text;
    }();
    return id;
}

}  // namespace win32::desktop
