// The one conversion point from POSIX errors to Win32 error numbers, and the
// small helpers that set the calling thread's last error and give a result.
#pragma once

#include <win32/kernel.h>

namespace win32::detail {

// The Win32 error number that stands for errno value `error`.
DWORD error_from_errno(int error);

// Sets the last error and returns FALSE, so that a failing branch is one line.
inline BOOL fail(DWORD error) {
    SetLastError(error);
    return FALSE;
}

// Sets the last error from errno and returns FALSE.
BOOL fail_errno();

}  // namespace win32::detail
