// Program records: storage set up once per process, and the program lock.
#include <rts/rts.h>

#include <cstring>

namespace rts {

void* ProgramRecord::storage() {
    // Cheap test first: after the set-up every entry call comes through here.
    // A lock rather than call_once, whose pthread_once wakes waiters with a
    // system call even when there are none: a launch sets up several programs.
    if (!set_up_.load(std::memory_order_acquire)) {
        std::lock_guard lock(set_up_lock_);
        if (!set_up_.load(std::memory_order_relaxed)) {
            std::memset(storage_, ' ', storage_size_);
            if (initial_values_ != nullptr) initial_values_(storage_);
            set_up_.store(true, std::memory_order_release);
        }
    }
    return storage_;
}

int32_t CBL_THREAD_PROG_LOCK(ProgramRecord& program) {
    program.lock().lock();
    return 0;
}

int32_t CBL_THREAD_PROG_UNLOCK(ProgramRecord& program) {
    program.lock().unlock();
    return 0;
}

}  // namespace rts
