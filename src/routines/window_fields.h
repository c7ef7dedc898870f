// The window search fields of SWITCHPROGRAM and GETWINDOWHANDLE.
#pragma once

#include <win32/user.h>

#include <cstdint>

namespace routines {

inline constexpr int32_t title_width = 40;

struct WindowFields {
    // Where the callbacks store the window they match (their lParam); 0
    // before every search and when nothing matched.
    uint32_t found_window;
    win32::WNDENUMPROC callback;  // the callback of the search under way
    // SWITCHPROGRAM's title text for W32ENUM; its callback never reads it.
    char title_text[title_width];
    // GETWINDOWHANDLE's copy of the caller's title text up to its NUL, so
    // that W32ENUM's 40-byte copy never reads past the caller's text.
    char title_copy[title_width];

    // Nothing has an initial value: the fields start as spaces.
    static void set_initial_values(WindowFields&) {}
};

}  // namespace routines
