// CloseHandle, DuplicateHandle within the process, and the identities of the
// calling process and thread.
#include "handle_table.h"
#include "last_error.h"

#include <fcntl.h>
#include <unistd.h>

namespace win32 {

using namespace detail;

BOOL CloseHandle(HANDLE handle) { return close_handle(handle); }

HANDLE GetCurrentProcess() { return current_process_handle; }

DWORD GetCurrentProcessId() { return static_cast<DWORD>(getpid()); }

DWORD GetCurrentThreadId() { return static_cast<DWORD>(gettid()); }

BOOL DuplicateHandle(HANDLE source_process, HANDLE source, HANDLE target_process,
                     HANDLE* target, DWORD /*desired_access*/, BOOL inherit, DWORD options) {
    if (source_process != current_process_handle || target_process != current_process_handle) {
        return fail(ERROR_INVALID_HANDLE);
    }
    if (target == nullptr) return fail(ERROR_INVALID_PARAMETER);
    *target = 0;
    int from = descriptor_of(source);
    int copy = from < 0 ? -1 : fcntl(from, F_DUPFD_CLOEXEC, 3);
    BOOL result = TRUE;
    if (copy == -1) {
        result = errno == EINVAL || from < 0 ? fail(ERROR_INVALID_HANDLE) : fail_errno();
    } else if (!track_handle(copy, inherit != FALSE)) {
        close(copy);
        result = FALSE;
    } else {
        share_record(from, copy);
        *target = static_cast<HANDLE>(copy);
    }
    // The source is closed whether or not the copy was made.
    if ((options & DUPLICATE_CLOSE_SOURCE) && from >= 0) close_handle(source);
    return result;
}

}  // namespace win32
