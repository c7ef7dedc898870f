// The fields of STARTTHREAD.
#pragma once

#include <win32/kernel.h>

#include <cstdint>

namespace routines {

struct ThreadFields {
    static void set_initial_values(ThreadFields& f);
};

}  // namespace routines
