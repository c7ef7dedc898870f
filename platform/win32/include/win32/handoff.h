// What a process that starts children through another process needs of the
// handle table: its inheritable handles at one moment, and, in a child
// forked from a process that never execs, the table of a process that has
// just been started.
#pragma once

#include <mutex>
#include <shared_mutex>
#include <span>
#include <vector>

namespace win32 {

// The inheritable descriptors above 2, ascending, with the table's inherit
// lock held in shared mode so that none of them is closed (and its number
// reused) while the snapshot lives.
struct InheritableHandles {
    std::shared_lock<std::shared_mutex> lock;
    std::vector<int> fds;
};
InheritableHandles snapshot_inheritable_handles();

// Makes the handle table that of a process started at this moment: every
// descriptor open now came from the parent and is inheritable (and becomes
// close-on-exec, so that only the table hands it on), no other is, and no
// process or thread record is left. For a forked child that will not exec;
// it must be the only thread.
void begin_as_started_process();
// The same, when the caller knows that `open` are exactly the descriptors
// open now (a child that has just closed every other): they are not looked
// for again.
void begin_as_started_process(std::span<const int> open);

// In a process whose forked children each become a started process: reads
// once what each would read the same way for itself (the machine's boot id,
// against which every desktop table is checked).
void prepare_for_forked_processes();

}  // namespace win32
