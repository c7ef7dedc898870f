// threadlib.lbr: a program library that provides the thread entry
// wctrlthread. Each run records its argument and the thread it ran on, where
// a test reads them back (threadlib_wait, threadlib_runs); threadlib_hold
// keeps new runs waiting before they record anything.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <unistd.h>

namespace {

std::mutex lock;
std::condition_variable changed;
bool held = false;
std::map<uint32_t, int64_t> runs;  // argument -> thread id
int total = 0;                     // runs, whatever their argument

}  // namespace

extern "C" {

// The thread routine: one argument by value, a 32-bit exit code.
uint32_t wctrlthread(void* parameter) {
    const auto argument = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(parameter));
    std::unique_lock<std::mutex> guard(lock);
    changed.wait(guard, [] { return !held; });
    runs[argument] = gettid();
    ++total;
    changed.notify_all();
    return argument;
}

// Keeps threads that start from here on waiting (1) or lets them go (0).
void threadlib_hold(int hold) {
    std::lock_guard<std::mutex> guard(lock);
    held = hold != 0;
    changed.notify_all();
}

// The thread id of the run with `argument`, waiting up to `milliseconds` for
// it; 0 when there was none.
int64_t threadlib_wait(uint32_t argument, int milliseconds) {
    std::unique_lock<std::mutex> guard(lock);
    changed.wait_for(guard, std::chrono::milliseconds(milliseconds),
                     [argument] { return runs.count(argument) != 0; });
    const auto run = runs.find(argument);
    return run == runs.end() ? 0 : run->second;
}

// How many runs have recorded themselves so far.
int threadlib_runs() {
    std::lock_guard<std::mutex> guard(lock);
    return total;
}

}  // extern "C"
