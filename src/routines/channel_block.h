// The block of the shared memory channel: an 8-byte header (total length,
// write handle; both little-endian, the same in memory and in the pipe)
// followed by the data area. Callers hold the data pointer, the address just
// past the header.
#pragma once

#include <routines/little_endian.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace routines::channel_block {

inline constexpr size_t total_length_offset = 0;  // 4: whole block, header included
inline constexpr size_t write_handle_offset = 4;  // 4: the creator's write handle
inline constexpr size_t header_size = 8;
static_assert(write_handle_offset + 4 == header_size);

// The largest block the channel accepts, header included. Requests and
// replies are a few kilobytes; a header claiming more is taken as damaged
// rather than as a reason to allocate gigabytes and wait for bytes that were
// never sent.
inline constexpr uint32_t max_total_length = 16u << 20;

using little_endian::get32;
using little_endian::put32;

inline uint32_t total_length(const uint8_t* header) { return get32(header + total_length_offset); }
inline uint32_t write_handle(const uint8_t* header) { return get32(header + write_handle_offset); }
inline void set_header(uint8_t* header, uint32_t total_length, uint32_t write_handle) {
    put32(header + total_length_offset, total_length);
    put32(header + write_handle_offset, write_handle);
}

// True when a header's total length describes a block the channel carries.
inline bool plausible_total_length(uint32_t total) {
    return total >= header_size && total <= max_total_length;
}

inline uint8_t* header_of(void* data) { return static_cast<uint8_t*>(data) - header_size; }
inline void* data_of(uint8_t* header) { return header + header_size; }

}  // namespace routines::channel_block
