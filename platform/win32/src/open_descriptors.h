// The descriptors this process has open, as the kernel tells them.
#pragma once

#include <optional>
#include <vector>

namespace win32::detail {

// Every open descriptor in [from, below), ascending; nothing when neither
// way of finding them works. When the kernel's count of open descriptors
// shows that all of them are below 1024, a poll of the low numbers finds
// them (about half the cost of a listing; the numbers from 64 on are polled
// only when the ones below do not add up); otherwise /proc/self/fd is listed,
// with raw getdents64 into a buffer on the stack: opendir's buffer is a
// fresh 32 KiB allocation whose page faults cost as much again as the read
// in a process that has just started.
std::optional<std::vector<int>> open_descriptors(int from, int below);

}  // namespace win32::detail
