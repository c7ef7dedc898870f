// The desktop lock: a flock on the desktop's lock file, waited for within a
// bound, and the holder named from /proc/locks when the wait gives up.
#include "desktop_lock.h"

#include "desktop_dir.h"
#include "desktop_table.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <time.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace win32::desktop {
namespace {

constexpr const char* lock_name = "/lock";

int64_t now_us() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

// The window table as a holder that gets anything done leaves it: each
// change replaces the file with one of a later modification time.
struct TableMark {
    ino_t inode = 0;
    timespec modified{};
    bool operator==(const TableMark& other) const {
        return inode == other.inode && modified.tv_sec == other.modified.tv_sec &&
               modified.tv_nsec == other.modified.tv_nsec;
    }
};

TableMark table_mark(const std::string& dir) {
    struct stat st {};
    if (::lstat((dir + table_name).c_str(), &st) != 0) return {};
    return {st.st_ino, st.st_mtim};
}

// flock has no time-out, so a lock that is taken is tried again after
// pauses that grow from 50 us to 2 ms: short next to a table change when
// the holder is busy, and few tries when it is not. Each lock_wait_ms in
// which the table changed gives the wait another lock_wait_ms, within
// lock_busy_wait_ms; `waited_ms` is the time given when it gives up.
bool lock_within(int fd, const std::string& dir, int& waited_ms) {
    const int64_t start = now_us();
    int64_t deadline = start + int64_t{lock_wait_ms} * 1000;
    TableMark seen = table_mark(dir);
    int64_t pause_us = 50;
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            return true;
        }
        if (errno == EINTR) {
            continue;
        }
        if (errno != EWOULDBLOCK) {
            return false;
        }
        int64_t left = deadline - now_us();
        if (left <= 0) {
            TableMark now = table_mark(dir);
            const bool changed = !(now == seen);
            seen = now;
            if (changed && deadline - start < int64_t{lock_busy_wait_ms} * 1000) {
                deadline += int64_t{lock_wait_ms} * 1000;
                continue;
            }
            waited_ms = static_cast<int>((deadline - start) / 1000);
            errno = EWOULDBLOCK;
            return false;
        }
        int64_t pause = std::min(pause_us, left);
        timespec t{static_cast<time_t>(pause / 1000000), static_cast<long>(pause % 1000000) * 1000};
        ::nanosleep(&t, nullptr);
        pause_us = std::min<int64_t>(pause_us * 2, 2000);
    }
}

std::string first_line_of(const std::string& path) {
    char text[256] = "";
    if (FILE* f = std::fopen(path.c_str(), "re")) {
        if (std::fgets(text, sizeof text, f) == nullptr) text[0] = '\0';
        std::fclose(f);
    }
    text[std::strcspn(text, "\n")] = '\0';
    return text;
}

// The pid of the process whose flock is on device `dev`, inode `ino`, from
// the kernel's table of locks; 0 when none is listed (or it cannot be read).
long flock_holder(dev_t dev, ino_t ino) {
    FILE* locks = std::fopen("/proc/locks", "re");
    if (locks == nullptr) {
        return 0;
    }
    long holder = 0;
    char line[256];
    while (holder == 0 && std::fgets(line, sizeof line, locks) != nullptr) {
        // "1: FLOCK  ADVISORY  WRITE 1234 00:1a:5678 0 EOF"; waiting
        // requests carry "->" after the number and are skipped.
        char kind[16], mode[16], access[16];
        long pid = 0;
        unsigned major_number = 0, minor_number = 0;
        unsigned long long inode = 0;
        if (std::sscanf(line, "%*d: %15s %15s %15s %ld %x:%x:%llu", kind, mode, access, &pid,
                        &major_number, &minor_number, &inode) == 7 &&
            std::strcmp(kind, "FLOCK") == 0 && major_number == major(dev) &&
            minor_number == minor(dev) && inode == ino) {
            holder = pid;
        }
    }
    std::fclose(locks);
    return holder;
}

}  // namespace

TableLock::TableLock(const std::string& dir) {
    std::string path = dir + lock_name;
    UniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!fd) {
        return;
    }
    int waited_ms = 0;
    if (lock_within(fd.get(), dir, waited_ms)) {
        fd_ = std::move(fd);
        return;
    }
    if (errno == EWOULDBLOCK) {
        record_desktop_error(lock_holder_text(fd.get(), path, waited_ms / 1000));
        errno = ETIMEDOUT;
    }
}

std::string lock_holder_text(int fd, const std::string& path, int seconds) {
    std::string text = "the desktop lock " + path + " is still held after " +
                       std::to_string(seconds) + " seconds";
    struct stat st {};
    long pid = ::fstat(fd, &st) == 0 ? flock_holder(st.st_dev, st.st_ino) : 0;
    if (pid <= 0) {
        return text + " (by a process that cannot be named)";
    }
    std::string proc = "/proc/" + std::to_string(pid);
    std::string name = first_line_of(proc + "/comm");
    // The state letter follows the name in parentheses, which may itself
    // hold spaces and parentheses: it is after the last ')'.
    std::string stat = first_line_of(proc + "/stat");
    size_t close = stat.rfind(')');
    char state = close != std::string::npos && close + 2 < stat.size() ? stat[close + 2] : '?';
    text += " by process " + std::to_string(pid);
    if (!name.empty()) text += " (" + name + (state == 'T' || state == 't' ? ", stopped)" : ")");
    return text;
}

}  // namespace win32::desktop
