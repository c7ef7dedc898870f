// The routine library's frame: its one storage for the whole process, and the
// first-call initialisation that every entry runs.
#pragma once

#include <routines/launch_fields.h>
#include <routines/redirect_fields.h>
#include <routines/thread_fields.h>
#include <routines/window_fields.h>

#include <rts/rts.h>
#include <win32/kernel.h>

#include <cstdint>

namespace routines {

inline constexpr uint8_t initialised = 0xFF;

// The library-wide fields. Each family keeps its fields in a struct of its
// own header; the frame only composes them.
struct Storage {
    int32_t status;               // the status word, native byte order
    uint8_t initialised_marker;   // 0xFF once the first-call initialisation ran
    int32_t scratch_length;
    uint32_t transfer_count;      // filled by channel reads and writes; nothing reads it
    win32::SECURITY_ATTRIBUTES security_attributes;
    LaunchFields launch;
    RedirectFields redirect;
    ThreadFields thread;
    WindowFields window;

    static void set_initial_values(Storage& s);
};

// The routine library's program record.
rts::Program<Storage>& program();

// Stores `status` as the library's status word and returns it. Several
// threads may be inside the library at once: each entry returns the result
// of its own call, and the word keeps whichever was stored last.
int32_t set_status(Storage& s, int32_t status);
// The status word as the last entry left it.
int32_t status(Storage& s);

// Sets the storage up (first use in the process) and runs the first-call
// initialisation under the program lock. `return_code` is the calling entry's
// own return code, set to 0 by the initialisation when it runs.
Storage& enter(int32_t& return_code);
inline Storage& enter() {
    int32_t return_code = 0;
    return enter(return_code);
}

}  // namespace routines
