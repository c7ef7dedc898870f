// Entering a C entry with pointer-wide integer arguments.
#pragma once

#include <cstddef>
#include <cstdint>

namespace rts {

inline constexpr size_t max_arguments = 16;

// Calls `address` as a function of `count` intptr_t arguments (count at most
// max_arguments) and gives its whole result register. Entries taking 32-bit
// integers and pointers receive them correctly under the x86_64 C calling
// convention, where each argument occupies one register or stack slot.
intptr_t dispatch(void* address, const intptr_t* args, size_t count);

}  // namespace rts
