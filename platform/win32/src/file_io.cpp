// ReadFile and WriteFile on pipes and files: whole writes, EINTR retried,
// the end of a pipe reported as ERROR_BROKEN_PIPE.
#include "handle_table.h"
#include "last_error.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace win32 {

using namespace detail;

namespace {

bool is_pipe(int fd) {
    struct stat info;
    return fstat(fd, &info) == 0 && (S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode));
}

BOOL fail_io(int fd) {
    // A pidfd or eventfd refuses reads and writes with EINVAL: not a file.
    if (errno == EBADF || (errno == EINVAL && fd >= 0)) return fail(ERROR_INVALID_HANDLE);
    return fail_errno();
}

}  // namespace

// Without overlapped I/O (which this layer does not offer) the count is
// where the result goes, so it is required.
BOOL ReadFile(HANDLE file, void* buffer, DWORD to_read, DWORD* read_count, void* overlapped) {
    if (read_count == nullptr || overlapped != nullptr || (buffer == nullptr && to_read != 0)) {
        return fail(ERROR_INVALID_PARAMETER);
    }
    *read_count = 0;
    int fd = descriptor_of(file);
    if (fd < 0) return fail(ERROR_INVALID_HANDLE);
    ssize_t n;
    do {
        n = read(fd, buffer, to_read);
    } while (n == -1 && errno == EINTR);
    if (n == -1) return fail_io(fd);
    *read_count = static_cast<DWORD>(n);
    // Zero bytes for a non-empty request: a file is at its end (success), a
    // pipe has lost all its writers.
    if (n == 0 && to_read != 0 && is_pipe(fd)) return fail(ERROR_BROKEN_PIPE);
    return TRUE;
}

BOOL WriteFile(HANDLE file, const void* buffer, DWORD to_write, DWORD* written, void* overlapped) {
    if (written == nullptr || overlapped != nullptr || (buffer == nullptr && to_write != 0)) {
        return fail(ERROR_INVALID_PARAMETER);
    }
    *written = 0;
    int fd = descriptor_of(file);
    if (fd < 0) return fail(ERROR_INVALID_HANDLE);
    auto* bytes = static_cast<const char*>(buffer);
    DWORD done = 0;
    BOOL result = TRUE;
    while (done < to_write) {
        ssize_t n = write(fd, bytes + done, to_write - done);
        if (n == -1) {
            if (errno == EINTR) continue;
            result = fail_io(fd);
            break;
        }
        done += static_cast<DWORD>(n);
    }
    if (to_write == 0 && write(fd, bytes, 0) == -1) result = fail_io(fd);
    *written = done;
    return result;
}

}  // namespace win32
