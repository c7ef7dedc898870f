// The one conversion point from POSIX errors to Win32 error numbers, and the
// small helpers that set the calling thread's last error and give a result.
#pragma once

#include <win32/kernel.h>

namespace win32::detail {

// The calling thread's last error. GetLastError and SetLastError are how
// callers reach it; inside the layer it is set in place, since a call costs
// more than the store on paths such as LocalUnlock. The layer is linked into
// executables only, so the variable needs no lookup call.
[[gnu::tls_model("initial-exec")]] inline thread_local DWORD last_error = ERROR_SUCCESS;

inline void set_last_error(DWORD error) { last_error = error; }

// The Win32 error number that stands for errno value `error`.
DWORD error_from_errno(int error);

// Sets the last error and returns FALSE, so that a failing branch is one line.
inline BOOL fail(DWORD error) {
    set_last_error(error);
    return FALSE;
}

// Sets the last error from errno and returns FALSE.
BOOL fail_errno();

}  // namespace win32::detail
