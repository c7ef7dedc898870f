// The executable's entry registry: every named entry of the launcher, the
// tool runner, the routine library and the window enumeration.
#pragma once

namespace startup {

// Builds the registry table with the program records of WEXEC, WEXEC2,
// W32RTNS and W32ENUM and hands them to the run-time. Only the first call
// hands over; later calls do nothing, so every test and tool may call it.
// True when the run-time holds this registry.
bool hand_over_executable_registry();

}  // namespace startup
