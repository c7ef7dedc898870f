// The window search fields of SWITCHPROGRAM and GETWINDOWHANDLE.
#pragma once

#include <win32/user.h>

#include <cstdint>

namespace routines {

struct WindowFields {
    static void set_initial_values(WindowFields& f);
};

}  // namespace routines
