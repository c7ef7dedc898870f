// CreatePipe: an anonymous pipe whose two ends are close-on-exec handles,
// inheritable in the table when the attributes ask for it.
#include "handle_table.h"
#include "last_error.h"

#include <fcntl.h>
#include <unistd.h>

namespace win32 {

using namespace detail;

BOOL CreatePipe(HANDLE* read_end, HANDLE* write_end, const SECURITY_ATTRIBUTES* attributes,
                DWORD size) {
    if (read_end == nullptr || write_end == nullptr) return fail(ERROR_INVALID_PARAMETER);
    *read_end = 0;
    *write_end = 0;
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) == -1) return fail_errno();
    ends[0] = place_above_standard(ends[0]);
    ends[1] = place_above_standard(ends[1]);
    if (ends[0] == -1 || ends[1] == -1) {
        BOOL result = fail_errno();
        if (ends[0] != -1) close(ends[0]);
        if (ends[1] != -1) close(ends[1]);
        return result;
    }
    // A size is a hint, as it is for Win32; the kernel rounds it up.
    if (size != 0) fcntl(ends[1], F_SETPIPE_SZ, static_cast<int>(size < 4096 ? 4096 : size));
    bool inheritable = attributes != nullptr && attributes->bInheritHandle != FALSE;
    if (!track_handle(ends[0], inheritable) || !track_handle(ends[1], inheritable)) {
        close_handle(static_cast<HANDLE>(ends[0]));
        close_handle(static_cast<HANDLE>(ends[1]));
        return fail(ERROR_TOO_MANY_OPEN_FILES);
    }
    *read_end = static_cast<HANDLE>(ends[0]);
    *write_end = static_cast<HANDLE>(ends[1]);
    return TRUE;
}

}  // namespace win32
