// The thread and environment entries: STARTTHREAD runs the outside entry
// wctrlthread on a new thread, VKGETENV hands out the environment block.
#include <routines/entries.h>
#include <routines/frame.h>

#include <rts/rts.h>
#include <win32/kernel.h>

#include <atomic>
#include <cstdint>
#include <string_view>

namespace routines {
namespace {

constexpr size_t thread_argument_width = 8;

// The code address of wctrlthread, or null while no loaded program exports it
// as code: a thread is never started at a null or made-up address.
win32::LPTHREAD_START_ROUTINE thread_entry(const ThreadFields& f) {
    return reinterpret_cast<win32::LPTHREAD_START_ROUTINE>(
        rts::entry_address(f.entry_name, sizeof f.entry_name));
}

// Leaves one value of this call in the library-wide record. Threads started
// here may call STARTTHREAD themselves, so the record is stored to
// atomically; nothing reads it back.
template <typename T>
void leave(T& field, T value) {
    std::atomic_ref<T>(field).store(value, std::memory_order_relaxed);
}

}  // namespace
}  // namespace routines

extern "C" {

// Status 0 when the thread was created. An argument that is not eight digits
// gives status 1 and starts nothing: a thread never runs on a number the
// caller did not write.
int32_t STARTTHREAD(const char* thread_argument) {
    routines::Storage& s = routines::enter();
    int32_t status = 1;

    const auto argument =
        rts::digits_to_number(std::string_view(thread_argument, routines::thread_argument_width));
    const win32::LPTHREAD_START_ROUTINE start =
        argument ? routines::thread_entry(s.thread) : nullptr;
    if (start != nullptr) {
        win32::DWORD id = 0;
        // The argument travels in the parameter itself, by value.
        const win32::HANDLE handle = win32::CreateThread(
            nullptr, 0, start, reinterpret_cast<void*>(static_cast<uintptr_t>(*argument)), 0, &id);
        routines::leave(s.thread.handle, handle);
        routines::leave(s.thread.start_address, start);
        routines::leave(s.thread.argument, *argument);
        routines::leave(s.thread.id, id);
        if (handle != 0) {
            // The thread runs on by itself; nobody waits for it.
            win32::CloseHandle(handle);
            status = 0;
        }
    }
    return routines::set_status(s, status);
}

// The block of the process's environment strings, fresh on every call and
// never released here: a launch may still hand it to a child.
char* VKGETENV() {
    routines::Storage& s = routines::enter();
    char* block = win32::GetEnvironmentStrings();
    s.launch.environment = block;
    return block;
}

}  // extern "C"
