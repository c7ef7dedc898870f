// The fields of STARTTHREAD.
#pragma once

#include <win32/kernel.h>

#include <cstdint>
#include <cstring>

namespace routines {

// "wctrlthread" and a space: the run-time reads an entry name up to a space.
inline constexpr char thread_entry_name[] = "wctrlthread ";
inline constexpr size_t thread_entry_name_width = sizeof thread_entry_name - 1;
static_assert(thread_entry_name_width == 12);

// A record of the latest STARTTHREAD call. Each call works on values of its
// own and only leaves them here, so two threads starting threads at once
// never hand each other's argument to a new thread.
struct ThreadFields {
    win32::HANDLE handle;                        // closed at once
    win32::LPTHREAD_START_ROUTINE start_address;  // pointer-wide here
    uint32_t argument;
    win32::DWORD id;  // nothing reads it
    char entry_name[thread_entry_name_width];  // never changed

    static void set_initial_values(ThreadFields& f) {
        std::memcpy(f.entry_name, thread_entry_name, sizeof f.entry_name);
    }
};

}  // namespace routines
