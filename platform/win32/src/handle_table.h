// The kernel side's handle table: which descriptors are inheritable, the
// lock that keeps a child's snapshot of them consistent, and the records of
// process and thread objects behind their descriptors. Private to the layer;
// the user side may rely on `descriptor_of` and `poll_handle` staying as they
// are.
#pragma once

#include <win32/kernel.h>

#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <span>
#include <vector>

namespace win32::detail {

// The pseudo handle of the calling process.
inline constexpr HANDLE current_process_handle = 0xFFFFFFFFu;

// The descriptor behind `handle`, or -1 for a value that cannot name one
// (pseudo handles, values past INT_MAX). Says nothing about whether it is open.
inline int descriptor_of(HANDLE handle) {
    return handle <= 0x7FFFFFFFu ? static_cast<int>(handle) : -1;
}

// Polls one handle for readability (pipe data or end, process or thread end)
// for up to `milliseconds` (INFINITE waits for ever), retrying EINTR against
// the same deadline. 1 ready, 0 timed out, -1 failed with the last error set.
int poll_handle(HANDLE handle, DWORD milliseconds);

// Moves a fresh descriptor to 3 or above, so that a created object never
// takes the number of a closed standard descriptor. Returns the descriptor
// to use (closing the low one), or -1 with errno set.
int place_above_standard(int fd);

// Records a fresh close-on-exec descriptor as a handle. An inheritable one is
// marked under the exclusive inherit lock, so a snapshot either has it or not.
// FALSE (last error set) when an inheritable handle cannot be tracked.
BOOL track_handle(int fd, bool inheritable);

// Closes a handle: forgets its inherit bit and its object record first.
// FALSE with ERROR_INVALID_HANDLE when it names no open descriptor, and for
// 0, which no created object has.
BOOL close_handle(HANDLE handle);

bool is_inheritable(int fd);

// Forgets every inherit bit and object record, then sets the table up again
// as at the start of a process, with `open` as the descriptors open now
// when the caller knows them (else they are found). Only for a
// single-threaded forked child.
void restart_table(std::optional<std::span<const int>> open);

// The inheritable descriptors at one moment, with the inherit lock held in
// shared mode, so that none of them is closed (and its number reused) until
// the child that receives them has been started.
struct InheritSnapshot {
    std::shared_lock<std::shared_mutex> lock;
    std::vector<int> fds;
};
InheritSnapshot snapshot_inheritable();

// Object records: what a process or thread handle needs beyond its descriptor.
// A duplicate of a handle shares the record of its source.
struct ProcessRecord;
struct ThreadRecord;

void attach_process(int fd, std::shared_ptr<ProcessRecord> record);
void attach_thread(int fd, std::shared_ptr<ThreadRecord> record);
std::shared_ptr<ProcessRecord> find_process(HANDLE handle);
std::shared_ptr<ThreadRecord> find_thread(HANDLE handle);
// Gives `to` the record of `from`, if it has one (DuplicateHandle).
void share_record(int from, int to);

}  // namespace win32::detail
