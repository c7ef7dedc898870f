// Parameter list descriptors and call-site elements: how an entry declares
// its parameters and how a call describes its arguments.
//
// Descriptor bytes, little-endian:
//   flags (1): 0x02 consecutive slots (one first-slot number follows instead
//              of a list); 0x04 at least one parameter is passed by value
//   count (1): n
//   slots (2 * n, or 2 with flag 0x02)
//   space bytes (0x20) up to the next 4-byte boundary of the descriptor
//   elements (8 * n)
// Descriptors are laid out one after another starting on a 4-byte boundary,
// so each element array is 4-byte aligned in memory as well.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace rts {

struct Element {
    uint32_t width;   // of the item in bytes
    uint8_t kind;     // kind:: below
    uint8_t passing;  // passing:: below
    uint8_t digits;   // 9 for 4-byte integers, 8 for the numeric text, 0 otherwise
    uint8_t scale;    // 0x14 for numeric items of the entries, 0 otherwise
};
static_assert(sizeof(Element) == 8);

namespace kind {
inline constexpr uint8_t big_endian_integer = 0x00;
inline constexpr uint8_t native_integer = 0x0d;
inline constexpr uint8_t numeric_text = 0x18;
inline constexpr uint8_t text = 0x19;
inline constexpr uint8_t pointer = 0x1f;
inline constexpr uint8_t numeric_literal = 0x06;  // call-site lists only
}  // namespace kind

namespace passing {
inline constexpr uint8_t by_reference = 0x00;
inline constexpr uint8_t by_value = 0x80;
inline constexpr uint8_t pointer = 0x40;  // carried by pointer items as well
}  // namespace passing

namespace descriptor_flag {
inline constexpr uint8_t consecutive_slots = 0x02;
inline constexpr uint8_t has_by_value = 0x04;
}  // namespace descriptor_flag

// A descriptor read from its bytes. Elements are copied out, so the view
// never reads unaligned memory through a cast.
struct Descriptor {
    uint8_t flags = 0;
    uint8_t count = 0;
    const uint8_t* bytes = nullptr;   // start of the descriptor
    size_t size = 0;                  // bytes it occupies, padding included

    uint16_t slot(size_t i) const;     // slot number of parameter i
    Element element(size_t i) const;   // element of parameter i
    bool by_value(size_t i) const { return (element(i).passing & passing::by_value) != 0; }
};

// Reads the descriptor at `bytes`; nothing when the bytes are not a
// well-formed descriptor (unknown flags, flag 0x04 not matching the
// elements, padding that is not spaces).
std::optional<Descriptor> read_descriptor(const uint8_t* bytes);

}  // namespace rts
