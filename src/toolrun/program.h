// The program record of WEXEC2, for the executable's entry registry.
#pragma once

#include <rts/program.h>

namespace toolrun {

// The record of the program WEXEC2: its entries WEXEC2 and SetStartupInfo
// with their parameter descriptors, and its storage.
rts::ProgramRecord& program();

}  // namespace toolrun
