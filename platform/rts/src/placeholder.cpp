// Placeholder until the run-time layer lands: storage set-up and the program
// lock, so that the system links.
#include <rts/rts.h>

#include <cstring>

namespace rts {

void* ProgramRecord::storage() {
    std::call_once(set_up_once_, [this] {
        std::memset(storage_, ' ', storage_size_);
        initial_values_(storage_);
        set_up_.store(true, std::memory_order_release);
    });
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
