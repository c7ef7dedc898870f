// 32-bit little-endian words in byte blocks: the channel's header and the
// launch request's numeric fields are written this way.
#pragma once

#include <cstddef>
#include <cstdint>

namespace routines::little_endian {

inline uint32_t get32(const uint8_t* p) {
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

inline void put32(uint8_t* p, uint32_t v) {
    for (size_t i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

}  // namespace routines::little_endian
