// Listing open descriptors from /proc/self/fd.
#include "open_descriptors.h"

#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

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

}  // namespace

std::optional<std::vector<int>> open_descriptors(int from, int below) {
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

}  // namespace win32::detail
