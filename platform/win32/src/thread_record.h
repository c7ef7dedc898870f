// What a thread handle knows beyond its eventfd: whether the thread has
// ended, and its exit code.
#pragma once

#include <win32/kernel.h>

#include <atomic>

namespace win32::detail {

struct ThreadRecord {
    // STILL_ACTIVE until the start routine has returned, then its result.
    std::atomic<DWORD> exit_code{STILL_ACTIVE};
};

}  // namespace win32::detail
