// What a process handle knows beyond its pidfd: the child's pid and, once
// collected, its exit code. Each child is reaped exactly once, here.
#pragma once

#include <win32/kernel.h>

#include <sys/types.h>

#include <mutex>

namespace win32::detail {

struct ProcessRecord {
    explicit ProcessRecord(pid_t child) : pid(child) {}
    ProcessRecord(const ProcessRecord&) = delete;
    ProcessRecord& operator=(const ProcessRecord&) = delete;
    // The last handle is gone: a child that has ended is reaped now, one that
    // still runs is reaped in the background when it ends, so no zombie stays.
    ~ProcessRecord();

    // STILL_ACTIVE while the child runs, then its exit status, or 128 + N
    // when signal N ended it; the same value on every later call.
    DWORD exit_code();

    const pid_t pid;

private:
    std::mutex lock_;
    bool reaped_ = false;
    DWORD code_ = STILL_ACTIVE;
};

}  // namespace win32::detail
