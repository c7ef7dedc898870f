// The window-enumeration program W32ENUM: its storage (the search criteria
// and the callbacks' work fields), its program record and its first-call
// initialisation.
#pragma once

#include <rts/program.h>

#include <cstddef>
#include <cstdint>

namespace winenum {

inline constexpr uint8_t initialised = 0xFF;
inline constexpr size_t title_width = 40;

// One set per process, shared by the three entries and not locked: one
// search runs at a time.
struct Storage {
    // Search criteria, as the last W32ENUM call left them.
    uint32_t target_process_id;
    char title_text[title_width];
    int32_t compare_length;

    // Work fields of the callbacks.
    uint32_t window_process_id;
    char buffer[title_width];  // the class name, then the title, of the window under test
    int32_t result;

    uint8_t initialised_marker;  // 0xFF once the first-call initialisation ran

    // Nothing has an initial value: every field starts as spaces.
    static void set_initial_values(Storage&) {}
};

// The program record of W32ENUM, for the executable's entry registry.
rts::ProgramRecord& program();

// Sets the storage up (first use in the process) and runs the first-call
// initialisation under the program lock; the program's storage. Each call's
// return code is its own and starts at 0, so the initialisation has none to
// reset.
Storage& enter();

}  // namespace winenum
