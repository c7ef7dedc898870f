// The routine library's frame: its program record, storage set-up and the
// first-call initialisation shared by every entry.
#include <routines/descriptors.h>
#include <routines/entries.h>
#include <routines/frame.h>

#include <atomic>
#include <cstring>

namespace routines {

void Storage::set_initial_values(Storage& s) {
    // The record always holds the same three values, so it is given them
    // once here rather than rewritten by every entry that creates a pipe
    // while other threads may read it.
    s.security_attributes = {12, nullptr, win32::TRUE};
    LaunchFields::set_initial_values(s.launch);
    RedirectFields::set_initial_values(s.redirect);
    ThreadFields::set_initial_values(s.thread);
    WindowFields::set_initial_values(s.window);
}

rts::Program<Storage>& program() {
    static rts::Program<Storage> record("W32RTNS", entry_declarations(), &W32RTNS_cancel);
    return record;
}

int32_t set_status(Storage& s, int32_t status) {
    std::atomic_ref<int32_t>(s.status).store(status, std::memory_order_relaxed);
    return status;
}

int32_t status(Storage& s) {
    return std::atomic_ref<int32_t>(s.status).load(std::memory_order_relaxed);
}

Storage& enter(int32_t& return_code) {
    Storage& s = program().data();
    rts::first_call(program(), s.initialised_marker, initialised, [&] { return_code = 0; });
    return s;
}

}  // namespace routines

extern "C" {

int32_t W32RTNS() {
    int32_t return_code = 0;
    routines::enter(return_code);
    return return_code;
}

// Cancelling does nothing: the marker and every field stay as they are.
int32_t W32RTNS_cancel() { return W32RTNS(); }

}  // extern "C"
