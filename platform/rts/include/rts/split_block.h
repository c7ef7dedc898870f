// The 24-byte parameter block of CBL_SPLIT_FILENAME. 16-bit fields are
// unsigned and big-endian; offsets into the name are 1-based.
#pragma once

#include <cstddef>
#include <cstdint>

namespace rts::split_block {

inline constexpr size_t size = 24;

inline constexpr size_t length_field = 0;       // 2: 24
inline constexpr size_t flag_byte = 2;          // 1: 1 asks for the name to be folded (see below)
inline constexpr size_t base_offset = 8;        // 2: position of the base name
inline constexpr size_t base_length = 10;       // 2
inline constexpr size_t extension_offset = 12;  // 2: position after the dot
inline constexpr size_t extension_length = 14;  // 2
inline constexpr size_t name_size = 18;         // 2: size of the name field (260)
inline constexpr size_t name_size_again = 20;   // 2: 260
static_assert(name_size_again + 2 + 2 == size);

inline uint16_t get16(const uint8_t* block, size_t offset) {
    return static_cast<uint16_t>(block[offset] << 8 | block[offset + 1]);
}
inline void put16(uint8_t* block, size_t offset, uint16_t value) {
    block[offset] = static_cast<uint8_t>(value >> 8);
    block[offset + 1] = static_cast<uint8_t>(value);
}

}  // namespace rts::split_block
