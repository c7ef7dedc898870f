// The descriptors this process has open, listed by the kernel.
#pragma once

#include <optional>
#include <vector>

namespace win32::detail {

// Every open descriptor in [from, below), ascending; nothing when the
// listing (/proc/self/fd) cannot be read. Read with raw getdents64 into a
// buffer on the stack: opendir's buffer is a fresh 32 KiB allocation whose
// page faults cost as much again as the read in a process that has just
// started.
std::optional<std::vector<int>> open_descriptors(int from, int below);

}  // namespace win32::detail
