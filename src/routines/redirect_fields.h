// The fields of the output redirection and forwarding: pipe ends, saved
// standard handles, the line buffer.
#pragma once

#include <win32/kernel.h>

#include <cstdint>

namespace routines {

struct RedirectFields {
    static void set_initial_values(RedirectFields& f);
};

}  // namespace routines
