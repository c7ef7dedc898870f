// GetLastError/SetLastError (one value per thread) and the errno mapping.
#include "last_error.h"

#include <win32/user.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace win32 {

// Keeps the calling thread's last error and translates between Win32 error numbers, errno values
// and readable text. Failing code calls fail or fail_errno, which store a number in the thread's
// variable and give FALSE. A caller then reads it with GetLastError and can pass it to error_text.
// Successful calls need not clear the value, so it means something only right after a reported
// failure.
DWORD GetLastError() { return detail::last_error; }

void SetLastError(DWORD error) { detail::set_last_error(error); }

const char* error_text(DWORD error) {
    // Cases that break leave an errno value here for strerror to word; the others return a fixed
    // text at once.
    int posix = 0;
    switch (error) {
    case ERROR_SUCCESS: return "no error";
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND: posix = ENOENT; break;
    case ERROR_TOO_MANY_OPEN_FILES: posix = EMFILE; break;
    case ERROR_ACCESS_DENIED: posix = EACCES; break;
    case ERROR_INVALID_HANDLE: posix = EBADF; break;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY: posix = ENOMEM; break;
    case ERROR_BAD_EXE_FORMAT: posix = ENOEXEC; break;
    case ERROR_BROKEN_PIPE:
    case ERROR_NO_DATA: posix = EPIPE; break;
    case ERROR_NOT_SUPPORTED: posix = EOPNOTSUPP; break;
    case ERROR_INVALID_PARAMETER: posix = EINVAL; break;
    case ERROR_DIRECTORY: posix = ENOTDIR; break;
    case ERROR_INVALID_FUNCTION: return "the operation failed";
    case ERROR_BAD_FORMAT: return "not a program file of this system";
    case ERROR_INVALID_DATA: return "the data is damaged";
    case ERROR_HANDLE_EOF: return "the data ended early";
    case ERROR_NOT_LOCKED: return "the block is not locked";
    case WAIT_TIMEOUT_ERROR: return "the wait timed out";
    case ERROR_INVALID_WINDOW_HANDLE: return "no such window";
    case ERROR_CANNOT_FIND_WND_CLASS:
    case ERROR_CLASS_DOES_NOT_EXIST: return "no such window class";
    case ERROR_CLASS_ALREADY_EXISTS: return "the window class already exists";
    case ERROR_CLASS_HAS_WINDOWS: return "the window class still has windows";
    case ERROR_INVALID_THREAD_ID: return "no such thread";
    case ERROR_NOT_ENOUGH_QUOTA: return "the message queue is full";
    default: {
        // One buffer per thread, so the next unknown number on this thread overwrites the text.
        // The longest, "error 4294967295", needs 17 bytes with its terminator.
        thread_local char unknown[24];
        std::snprintf(unknown, sizeof unknown, "error %u", static_cast<unsigned>(error));
        return unknown;
    }
    }
    return std::strerror(posix);
}

namespace detail {

// Several errno values share one result, so the way back loses detail: EISDIR becomes
// ERROR_ACCESS_DENIED, which error_text words as EACCES.
DWORD error_from_errno(int error) {
    switch (error) {
    case 0: return ERROR_SUCCESS;
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP: return ERROR_PATH_NOT_FOUND;
    case EMFILE:
    case ENFILE: return ERROR_TOO_MANY_OPEN_FILES;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS: return ERROR_ACCESS_DENIED;
    case EBADF: return ERROR_INVALID_HANDLE;
    case ENOMEM:
    case EAGAIN: return ERROR_NOT_ENOUGH_MEMORY;
    case ENOEXEC: return ERROR_BAD_EXE_FORMAT;
    case EPIPE: return ERROR_NO_DATA;
    case ETIMEDOUT: return ERROR_TIMEOUT;
    case ENOSYS:
    case EOPNOTSUPP: return ERROR_NOT_SUPPORTED;
    case EINVAL:
    case E2BIG:
    case EFAULT: return ERROR_INVALID_PARAMETER;
    default: return ERROR_INVALID_FUNCTION;
    }
}

// errno must still be that of the failed call, so nothing that may change it can run in between.
BOOL fail_errno() { return fail(error_from_errno(errno)); }

}  // namespace detail
}  // namespace win32
