// A process that keeps a launch's memory for a moment after the launch.
#pragma once

namespace warm {

// In a child forked ahead, the only thread: starts a process that shares
// this process's memory (and so its address space), holds none of its
// descriptors, is a child of this process's parent (the server, which
// reaps it like any other), and ends as soon as this process has ended.
// The memory of a process of the server's size then goes after the launch,
// in that process, and the launch's end (its descriptors closed, its wait
// status) comes without waiting for it. Does nothing where it cannot be
// done safely (a sanitizer's build, another architecture).
void keep_memory_past_exit();

}  // namespace warm
