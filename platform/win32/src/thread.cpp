// CreateThread and GetExitCodeThread. A thread handle is an eventfd that the
// thread signals when its start routine has returned.
#include "handle_table.h"
#include "last_error.h"
#include "process_record.h"
#include "thread_record.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>

namespace win32 {

using namespace detail;

namespace {

struct Start {
    LPTHREAD_START_ROUTINE routine;
    void* parameter;
    std::shared_ptr<ThreadRecord> record;
    int signal_fd;  // a descriptor of the thread's own, closed when it ends
    std::atomic<DWORD> id{0};
};

void* run(void* argument) {
    auto* start = static_cast<Start*>(argument);
    auto routine = start->routine;
    void* parameter = start->parameter;
    auto record = start->record;
    int signal_fd = start->signal_fd;
    start->id.store(static_cast<DWORD>(gettid()));
    start->id.notify_one();  // after this, `start` belongs to the creator again
    record->exit_code.store(routine(parameter));
    uint64_t one = 1;
    while (write(signal_fd, &one, sizeof one) == -1 && errno == EINTR) {
    }
    close(signal_fd);
    return nullptr;
}

}  // namespace

HANDLE CreateThread(const SECURITY_ATTRIBUTES* attributes, SIZE_T stack_size,
                    LPTHREAD_START_ROUTINE start_routine, void* parameter, DWORD flags,
                    DWORD* thread_id) {
    if (thread_id != nullptr) *thread_id = 0;
    if (start_routine == nullptr || flags != 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    int handle_fd = place_above_standard(eventfd(0, EFD_CLOEXEC));
    int signal_fd = handle_fd == -1 ? -1 : fcntl(handle_fd, F_DUPFD_CLOEXEC, 3);
    auto fail_with = [&](DWORD error) -> HANDLE {
        if (signal_fd != -1) close(signal_fd);
        if (handle_fd != -1) close_handle(static_cast<HANDLE>(handle_fd));
        SetLastError(error);
        return 0;
    };
    if (signal_fd == -1) return fail_with(error_from_errno(errno));
    bool inheritable = attributes != nullptr && attributes->bInheritHandle != FALSE;
    if (!track_handle(handle_fd, inheritable)) return fail_with(GetLastError());
    Start start{start_routine, parameter, std::make_shared<ThreadRecord>(), signal_fd};
    attach_thread(handle_fd, start.record);

    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    if (stack_size != 0) {
        size_t minimum = static_cast<size_t>(PTHREAD_STACK_MIN);
        size_t size = stack_size < minimum ? minimum : stack_size;
        pthread_attr_setstacksize(&attr, (size + 4095) & ~size_t{4095});
    }
    pthread_t thread;
    int error = pthread_create(&thread, &attr, run, &start);
    pthread_attr_destroy(&attr);
    if (error != 0) return fail_with(error == EAGAIN ? ERROR_NOT_ENOUGH_MEMORY : error_from_errno(error));
    // The id is the kernel's thread id, so it matches GetCurrentThreadId in
    // the thread; waiting for it also keeps `start` alive until it is copied.
    start.id.wait(0);
    if (thread_id != nullptr) *thread_id = start.id.load();
    return static_cast<HANDLE>(handle_fd);
}

BOOL GetExitCodeThread(HANDLE thread, DWORD* exit_code) {
    if (exit_code == nullptr) return fail(ERROR_INVALID_PARAMETER);
    if (auto record = find_thread(thread)) {
        *exit_code = record->exit_code.load();
        return TRUE;
    }
    // The thread handle of a child process stands for its main thread.
    if (auto process = find_process(thread)) {
        *exit_code = process->exit_code();
        return TRUE;
    }
    return fail(ERROR_INVALID_HANDLE);
}

}  // namespace win32
