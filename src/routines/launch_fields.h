// The launch record of the child-process entries: one per process, kept from
// one launch to the next.
#pragma once

#include <win32/kernel.h>

#include <cstdint>

namespace routines {

struct LaunchFields {
    void* environment;  // also the last result of VKGETENV

    static void set_initial_values(LaunchFields& f);
};

}  // namespace routines
