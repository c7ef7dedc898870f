// Finding the open descriptors: a poll of the low numbers checked against the
// kernel's count, else a listing of /proc/self/fd.
#include "open_descriptors.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

namespace win32::detail {

namespace {

// The record getdents64 fills; the kernel has no header for it in libc.
struct LinuxDirent64 {
    uint64_t d_ino;
    int64_t d_off;
    unsigned short d_reclen;
    unsigned char d_type;
    char d_name[1];
};

// A process of this system holds a few dozen descriptors, all low; one may
// be started holding a few high ones as well (a script's own redirections
// to numbers like 250, a test harness's pipes). Those are polled only when
// the low ones do not add up to the count.
constexpr int polled_first = 64;
constexpr int polled_most = 1024;

// Adds the open descriptors among the numbers first, first + 1, ... (as
// many as `entries` holds) to `open_count`, and those of them in
// [from, below) to `fds`; false when poll cannot tell.
bool poll_descriptors(std::span<pollfd> entries, int first, int from, int below, off_t& open_count,
                      std::vector<int>& fds) {
    for (size_t i = 0; i < entries.size(); ++i) entries[i] = {first + static_cast<int>(i), 0, 0};
    if (::poll(entries.data(), entries.size(), 0) < 0) return false;
    for (const pollfd& entry : entries) {
        if (entry.revents & POLLNVAL) continue;
        ++open_count;
        if (entry.fd >= from && entry.fd < below) fds.push_back(entry.fd);
    }
    return true;
}

// The open descriptors in [from, below) when every open descriptor of the
// process is below `polled_most`: a poll marks the closed numbers POLLNVAL,
// and the size that stat gives for /proc/self/fd (the number of open
// descriptors, from Linux 6.2 on; 0 before) says whether any lies beyond.
// Nothing when that cannot be told, so that the caller lists them instead.
std::optional<std::vector<int>> open_descriptors_polled(int from, int below) {
    struct stat fd_dir{};
    if (::stat("/proc/self/fd", &fd_dir) != 0 || fd_dir.st_size <= 0) return std::nullopt;
    std::vector<int> fds;
    off_t open_count = 0;
    // The first poll's entries stay a small array on the stack of a process
    // that has just started; the rare second one takes the heap's.
    std::array<pollfd, polled_first> low;
    if (!poll_descriptors(low, 0, from, below, open_count, fds)) return std::nullopt;
    if (open_count != fd_dir.st_size) {
        std::vector<pollfd> high(polled_most - polled_first);
        if (!poll_descriptors(high, polled_first, from, below, open_count, fds)) return std::nullopt;
    }
    if (open_count != fd_dir.st_size) return std::nullopt;
    return fds;
}

std::optional<std::vector<int>> open_descriptors_listed(int from, int below) {
    int dir = ::open("/proc/self/fd", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir == -1) return std::nullopt;
    std::vector<int> fds;
    alignas(LinuxDirent64) char buffer[4096];
    for (;;) {
        long got = ::syscall(SYS_getdents64, dir, buffer, sizeof buffer);
        if (got <= 0) {
            ::close(dir);
            if (got < 0) return std::nullopt;
            break;
        }
        for (long at = 0; at < got;) {
            const auto* entry = reinterpret_cast<const LinuxDirent64*>(buffer + at);
            at += entry->d_reclen;
            if (entry->d_name[0] < '0' || entry->d_name[0] > '9') continue;  // "." and ".."
            int fd = std::atoi(entry->d_name);
            if (fd != dir && fd >= from && fd < below) fds.push_back(fd);
        }
    }
    std::sort(fds.begin(), fds.end());
    return fds;
}

}  // namespace

std::optional<std::vector<int>> open_descriptors(int from, int below) {
    if (auto polled_fds = open_descriptors_polled(from, below)) return polled_fds;
    return open_descriptors_listed(from, below);
}

}  // namespace win32::detail
