// Collecting a child's exit status exactly once, and reaping in the
// background a child whose last handle was closed while it ran.
#include "process_record.h"

#include <sys/wait.h>

#include <cerrno>
#include <csignal>
#include <thread>

namespace win32::detail {

namespace {

// Collects the child's status without waiting: true when it had ended.
bool try_reap(pid_t pid, DWORD& code, int options) {
    siginfo_t info{};
    int result;
    do {
        result = waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | options);
    } while (result == -1 && errno == EINTR);
    if (result == -1 || info.si_pid == 0) return false;
    code = info.si_code == CLD_EXITED ? static_cast<DWORD>(info.si_status)
                                      : 128u + static_cast<DWORD>(info.si_status);
    return true;
}

}  // namespace

DWORD ProcessRecord::exit_code() {
    std::lock_guard guard(lock_);
    if (!reaped_) reaped_ = try_reap(pid, code_, WNOHANG);
    return code_;
}

ProcessRecord::~ProcessRecord() {
    if (reaped_ || try_reap(pid, code_, WNOHANG)) return;
    try {
        std::thread([child = pid] {
            DWORD ignored;
            try_reap(child, ignored, 0);
        }).detach();
    } catch (...) {
        // No thread to spare: the child stays unreaped until this process ends.
    }
}

}  // namespace win32::detail
