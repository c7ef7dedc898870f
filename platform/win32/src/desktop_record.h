// The layout of the desktop's window table file: a header and fixed-size
// window records, topmost window first. Described here once.
//
// header (64 bytes)
//   0  u32  magic "QDSK"
//   4  u32  version
//   8  u32  next window handle to try
//  12  u32  count of records that follow
//  16  char[40] boot id of the kernel that wrote the file, NUL-padded
//  56  8 bytes reserved, 0
// window record (560 bytes)
//   0  u32  magic "QWIN"
//   4  u32  window handle (never 0)
//   8  u32  owner process id
//  12  u32  owner thread id
//  16  u64  owner process start time (clock ticks after boot)
//  24  u16  length of the class name
//  26  u16  length of the title
//  28  u32  checksum of the record with this field 0
//  32  char[256] class name, NUL-padded
// 288  char[256] title, NUL-padded
// 544  16 bytes reserved, 0
// Integers are in the machine's byte order: the file never leaves it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace win32::desktop::layout {

inline constexpr uint32_t table_magic = 0x4b534451;   // "QDSK"
inline constexpr uint32_t record_magic = 0x4e495751;  // "QWIN"
inline constexpr uint32_t table_version = 1;

inline constexpr size_t header_size = 64;
inline constexpr size_t h_magic = 0;
inline constexpr size_t h_version = 4;
inline constexpr size_t h_next_handle = 8;
inline constexpr size_t h_count = 12;
inline constexpr size_t h_boot_id = 16;
inline constexpr size_t boot_id_width = 40;
static_assert(h_boot_id + boot_id_width <= header_size);

inline constexpr size_t record_size = 560;
inline constexpr size_t r_magic = 0;
inline constexpr size_t r_handle = 4;
inline constexpr size_t r_pid = 8;
inline constexpr size_t r_tid = 12;
inline constexpr size_t r_start_time = 16;
inline constexpr size_t r_class_length = 24;
inline constexpr size_t r_title_length = 26;
inline constexpr size_t r_checksum = 28;
inline constexpr size_t r_class = 32;
inline constexpr size_t r_title = 288;
inline constexpr size_t text_width = 256;
// The longest class name or title a record holds (one byte stays NUL).
inline constexpr size_t max_text = text_width - 1;
static_assert(r_class + text_width == r_title);
static_assert(r_title + text_width <= record_size);
static_assert(record_size % 8 == 0, "the checksum reads 8-byte words");

template <typename T>
T get(const unsigned char* base, size_t offset) {
    T value;
    std::memcpy(&value, base + offset, sizeof value);
    return value;
}

template <typename T>
void put(unsigned char* base, size_t offset, T value) {
    std::memcpy(base + offset, &value, sizeof value);
}

inline std::string_view get_text(const unsigned char* base, size_t offset, size_t length) {
    return {reinterpret_cast<const char*>(base + offset), length};
}

// A 32-bit checksum of one record, its checksum field counted as 0: enough
// to refuse a stray or garbled file, not a defence against an attacker (who
// could not write into a 0700 directory anyway).
inline uint32_t record_checksum(const unsigned char* record) {
    uint64_t h = 0xcbf29ce484222325ull;
    for (size_t i = 0; i < record_size; i += 8) {
        uint64_t word = get<uint64_t>(record, i);
        if (i == (r_checksum & ~size_t{7})) {
            word &= ~(uint64_t{0xffffffff} << (8 * (r_checksum % 8)));
        }
        h = (h ^ word) * 0x100000001b3ull;
        h ^= h >> 29;
    }
    return static_cast<uint32_t>(h ^ (h >> 32));
}

}  // namespace win32::desktop::layout
