// What a handle names: PeekNamedPipe tells a pipe's read end by the bytes it
// holds, GetFileInformationByHandle names the file or pipe behind a handle.
#include "handle_table.h"
#include "last_error.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>

namespace win32 {

using namespace detail;

namespace {

// The pipe behind `pipe` when it is one, else false with the last error set.
bool pipe_status(HANDLE pipe, struct stat& info) {
    const int fd = descriptor_of(pipe);
    if (fd < 0 || fstat(fd, &info) != 0) return fail(ERROR_INVALID_HANDLE);
    if (!S_ISFIFO(info.st_mode)) return fail(ERROR_INVALID_HANDLE);  // a socket is no pipe here
    return true;
}

}  // namespace

BOOL PeekNamedPipe(HANDLE pipe, void* buffer, DWORD buffer_size, DWORD* bytes_read,
                   DWORD* total_available, DWORD* bytes_left_this_message) {
    if (buffer != nullptr || buffer_size != 0) return fail(ERROR_INVALID_PARAMETER);
    struct stat info;
    if (!pipe_status(pipe, info)) return FALSE;
    const int fd = descriptor_of(pipe);
    const int flags = fcntl(fd, F_GETFL);
    if (flags == -1) return fail(ERROR_INVALID_HANDLE);
    if ((flags & O_ACCMODE) == O_WRONLY) return fail(ERROR_ACCESS_DENIED);
    int available = 0;
    if (ioctl(fd, FIONREAD, &available) != 0) return fail_errno();
    if (bytes_read != nullptr) *bytes_read = 0;
    if (total_available != nullptr) *total_available = static_cast<DWORD>(available);
    if (bytes_left_this_message != nullptr) *bytes_left_this_message = 0;
    return TRUE;
}

BOOL GetFileInformationByHandle(HANDLE file, BY_HANDLE_FILE_INFORMATION* information) {
    if (information == nullptr) return fail(ERROR_INVALID_PARAMETER);
    const int fd = descriptor_of(file);
    struct stat info;
    if (fd < 0 || fstat(fd, &info) != 0) return fail(ERROR_INVALID_HANDLE);
    *information = {};
    information->dwFileAttributes = S_ISDIR(info.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_NORMAL;
    information->dwVolumeSerialNumber = static_cast<DWORD>(info.st_dev);
    const auto size = static_cast<uint64_t>(info.st_size);
    information->nFileSizeHigh = static_cast<DWORD>(size >> 32);
    information->nFileSizeLow = static_cast<DWORD>(size);
    information->nNumberOfLinks = static_cast<DWORD>(info.st_nlink);
    const auto index = static_cast<uint64_t>(info.st_ino);
    information->nFileIndexHigh = static_cast<DWORD>(index >> 32);
    information->nFileIndexLow = static_cast<DWORD>(index);
    return TRUE;
}

}  // namespace win32
