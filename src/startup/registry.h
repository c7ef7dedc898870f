// The executable's entry registry: every named entry of the launcher, the
// tool runner, the routine library and the window enumeration.
#pragma once

#include <cstdint>
#include <span>

namespace startup {

// The registry table: records of kind, address and "_NAME" in the order the
// run-time is given them, ended by a record of kind 0. Built once.
std::span<const uint8_t> executable_registry_table();

// Builds the registry table with the program records of WEXEC, WEXEC2,
// W32RTNS and W32ENUM and hands them to the run-time. Only the first call
// hands over; later calls do nothing, so every test and tool may call it.
// True when the run-time holds this registry.
bool hand_over_executable_registry();

}  // namespace startup
