// The launch request block (2100 bytes, the data area of one block on the
// request channel) and the reply block in which the return code goes back.
#pragma once

#include <routines/little_endian.h>

#include <cstddef>
#include <cstdint>

namespace launcher::request_block {

struct Field {
    size_t offset;
    size_t width;
    constexpr size_t end() const { return offset + width; }
};

inline constexpr Field text_1{0, 260};             // NUL-ended; empty: no IDE link
inline constexpr Field text_2{260, 260};           // NUL-ended; empty: no IDE link
inline constexpr Field notify_window{520, 4};      // little-endian; 0: no report
inline constexpr Field reply_channel{524, 4};      // little-endian read handle; 0: no report
inline constexpr Field startup_item_1{528, 12};    // opaque; all zero: no IDE link
inline constexpr Field startup_item_2{540, 12};    // opaque
inline constexpr Field program_file{552, 260};     // padded with NULs or spaces
inline constexpr Field library_list{812, 260};     // names separated by spaces
inline constexpr Field hook_program{1072, 260};    // 260 spaces: no hook
inline constexpr Field command_tail{1332, 768};    // ended by NUL or the field's end
inline constexpr size_t size = 2100;

static_assert(text_2.offset == text_1.end());
static_assert(notify_window.offset == text_2.end());
static_assert(reply_channel.offset == notify_window.end());
static_assert(startup_item_1.offset == reply_channel.end());
static_assert(startup_item_2.offset == startup_item_1.end());
static_assert(program_file.offset == startup_item_2.end());
static_assert(library_list.offset == program_file.end());
static_assert(hook_program.offset == library_list.end());
static_assert(command_tail.offset == hook_program.end());
static_assert(command_tail.end() == size);

inline uint32_t get32(const uint8_t* block, Field f) {
    return routines::little_endian::get32(block + f.offset);
}
inline void put32(uint8_t* block, Field f, uint32_t v) {
    routines::little_endian::put32(block + f.offset, v);
}

inline char* text(uint8_t* block, Field f) { return reinterpret_cast<char*>(block + f.offset); }
inline const char* text(const uint8_t* block, Field f) {
    return reinterpret_cast<const char*>(block + f.offset);
}

}  // namespace launcher::request_block

namespace launcher::reply_block {

// Offsets in the reply block's data area, whose length the IDE chooses.
inline constexpr size_t return_code_offset = 4;  // signed 32-bit, most significant byte first
inline constexpr size_t min_size = 8;

inline int32_t get_return_code(const uint8_t* data) {
    const uint8_t* p = data + return_code_offset;
    return static_cast<int32_t>(uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 |
                                uint32_t{p[3]});
}
inline void put_return_code(uint8_t* data, int32_t rc) {
    const auto v = static_cast<uint32_t>(rc);
    for (size_t i = 0; i < 4; ++i)
        data[return_code_offset + i] = static_cast<uint8_t>(v >> (24 - 8 * i));
}

}  // namespace launcher::reply_block
