// A process that keeps a launch's memory for a moment after the launch.
#pragma once

namespace warm {

// In a child forked ahead, the only thread: starts a process that shares
// this process's memory (and so its address space), holds none of its
// descriptors but `link`, is a child of this process's parent (the server,
// which reaps it like any other), and ends when the server closes its end
// of `link`, which it does once it has reported this process's end. The
// memory of a process of the server's size then goes after the launch, in
// that process, and the launch's end (its descriptors closed, its wait
// status) comes without waiting for it. Does nothing where it cannot be
// done safely (a sanitizer's build, another architecture).
void keep_memory_past_exit(int link);

}  // namespace warm
