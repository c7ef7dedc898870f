// The keeper runs in the launch's own memory on a stack of its own, beside
// the launch, and so may not call the C library: errno and every other
// thread-local of the launch sit behind the thread pointer it shares. It
// makes its few system calls itself.
#include "memory_keeper.h"

#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <climits>
#include <cstdint>

namespace warm {

#if defined(__x86_64__) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)

namespace {

long system_call(long number, long a = 0, long b = 0, long c = 0, long d = 0) {
    long result;
    register long r10 asm("r10") = d;
    asm volatile("syscall" : "=a"(result) : "a"(number), "D"(a), "S"(b), "d"(c), "r"(r10) : "rcx", "r11", "memory");
    return result;
}

// In the launch's static storage, where nothing else ever writes: no
// mapping of its own to show in the launch's map.
alignas(64) char keeper_stack[16 * 1024];

// Waits for the server's end of the link to close rather than for the
// launch's end: a waiter on the launch would be woken as the launch exits,
// and that wake-up would come before the server's, on the way to the
// launch's end being reported.
int keep(void* link_number) {
    const auto link = static_cast<unsigned>(reinterpret_cast<intptr_t>(link_number));
    unsigned long all_signals = ~0UL;
    system_call(SYS_rt_sigprocmask, SIG_SETMASK, reinterpret_cast<long>(&all_signals), 0, sizeof all_signals);
    system_call(SYS_prctl, PR_SET_PDEATHSIG, SIGKILL);
    system_call(SYS_prctl, PR_SET_NAME, reinterpret_cast<long>("launch memory"));
    if (link > 0) system_call(SYS_close_range, 0, link - 1, 0);
    system_call(SYS_close_range, link + 1, UINT_MAX, 0);
    // No events asked for: only the hang-up wakes it, not the request that
    // comes on the same link.
    pollfd closed{static_cast<int>(link), 0, 0};
    while (system_call(SYS_poll, reinterpret_cast<long>(&closed), 1, -1) < 0) {
    }
    system_call(SYS_exit, 0);
    return 0;
}

}  // namespace

void keep_memory_past_exit(int link) {
    // CLONE_PARENT: the server's child, not the launch's, which could
    // otherwise wait for it.
    ::clone(keep, keeper_stack + sizeof keeper_stack, CLONE_VM | CLONE_PARENT,
            reinterpret_cast<void*>(static_cast<intptr_t>(link)));
}

#else

void keep_memory_past_exit(int) {}

#endif

}  // namespace warm
