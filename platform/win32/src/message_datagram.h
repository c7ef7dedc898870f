// The record that carries one posted message into a thread's queue pipe.
//
//   0  u32  magic "QPST"
//   4  u32  window handle
//   8  u32  message
//  12  u32  reserved, 0
//  16  u64  wParam
//  24  i64  lParam
// Exactly 32 bytes, written with one write; anything else is not one of ours.
#pragma once

#include <win32/user.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace win32::desktop::datagram {

inline constexpr uint32_t magic = 0x54535051;  // "QPST"
inline constexpr size_t size = 32;
inline constexpr size_t d_magic = 0;
inline constexpr size_t d_window = 4;
inline constexpr size_t d_message = 8;
inline constexpr size_t d_wparam = 16;
inline constexpr size_t d_lparam = 24;
static_assert(sizeof(WPARAM) == 8 && sizeof(LPARAM) == 8, "pointer-wide parameters");
static_assert(d_lparam + sizeof(LPARAM) == size);

struct Posted {
    HWND window;
    UINT message;
    WPARAM wparam;
    LPARAM lparam;
};

inline void encode(const Posted& p, unsigned char* out) {
    std::memset(out, 0, size);
    std::memcpy(out + d_magic, &magic, 4);
    std::memcpy(out + d_window, &p.window, 4);
    std::memcpy(out + d_message, &p.message, 4);
    std::memcpy(out + d_wparam, &p.wparam, 8);
    std::memcpy(out + d_lparam, &p.lparam, 8);
}

// False when the bytes are not a posted message.
inline bool decode(const unsigned char* in, size_t length, Posted& p) {
    if (length != size) {
        return false;
    }
    uint32_t m;
    std::memcpy(&m, in + d_magic, 4);
    if (m != magic) {
        return false;
    }
    std::memcpy(&p.window, in + d_window, 4);
    std::memcpy(&p.message, in + d_message, 4);
    std::memcpy(&p.wparam, in + d_wparam, 8);
    std::memcpy(&p.lparam, in + d_lparam, 8);
    return true;
}

}  // namespace win32::desktop::datagram
