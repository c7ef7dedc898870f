// The 24-byte parameter block of CBL_SPLIT_FILENAME. 16-bit fields are
// unsigned and big-endian; offsets into the name are 1-based.
#pragma once

#include <cstddef>
#include <cstdint>

namespace rts::split_block {

inline constexpr size_t size = 24;

inline constexpr size_t length_field = 0;       // 2: 24
// The flag byte is set to 1 by callers; letter case is never folded here,
// since file names are case-sensitive on this platform.
inline constexpr size_t flag_byte = 2;          // 1
inline constexpr size_t base_offset = 8;        // 2: position of the base name
inline constexpr size_t base_length = 10;       // 2
inline constexpr size_t extension_offset = 12;  // 2: position after the dot
inline constexpr size_t extension_length = 14;  // 2 (0 without an extension; the
                                                //    offset is then just past the name)
inline constexpr size_t name_length = 16;       // 2: filled: characters of the name
inline constexpr size_t name_size = 18;         // 2: size of the name field (260)
inline constexpr size_t name_size_again = 20;   // 2: 260
inline constexpr size_t directory_length = 22;  // 2: filled: characters before the base name
static_assert(directory_length + 2 == size);

inline uint16_t get16(const uint8_t* block, size_t offset) {
    return static_cast<uint16_t>(block[offset] << 8 | block[offset + 1]);
}
inline void put16(uint8_t* block, size_t offset, uint16_t value) {
    block[offset] = static_cast<uint8_t>(value >> 8);
    block[offset + 1] = static_cast<uint8_t>(value);
}

}  // namespace rts::split_block
