// Whether the process that owns a window record is still the one running.
#pragma once

#include <cstdint>
#include <sys/types.h>

namespace win32::desktop {

// The identity of a running process: its pid and its start time in clock
// ticks after boot. A pid reused by a later process has a later start time,
// so a record of the first is never taken for a window of the second.
struct ProcessIdentity {
    uint32_t pid = 0;
    uint64_t start_time = 0;
};

// This process (read once per process; a forked child reads its own).
ProcessIdentity own_identity();

// This process's id and the calling thread's kernel thread id, without a
// system call once known (a forked child finds out its own).
uint32_t own_process_id();
uint32_t own_thread_id();

// True when `who` names a process that is running now (not ended, not a
// zombie waiting to be reaped).
bool is_running(const ProcessIdentity& who);

// The boot id of the running kernel, 36 characters; records written before
// the last boot are stale whatever their pids.
const char* boot_id();

}  // namespace win32::desktop
