// Parameter list descriptors read from their bytes.
#include <rts/descriptor.h>

#include <cstring>

namespace rts {

namespace {

constexpr size_t header_size = 2;
constexpr size_t element_size = sizeof(Element);

uint16_t get16le(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

// With consecutive_slots only the first slot number is stored, so the array takes two bytes
// whatever the count.
size_t slots_size(uint8_t flags, uint8_t count) {
    return (flags & descriptor_flag::consecutive_slots) != 0 ? 2 : 2 * size_t{count};
}

// Offset of the element array: the slots padded to the next 4-byte boundary.
size_t elements_offset(uint8_t flags, uint8_t count) {
    // Two separate slots end at byte 6 and the elements start at 8; three end at 8 and need no
    // padding.
    return (header_size + slots_size(flags, count) + 3) & ~size_t{3};
}

}  // namespace

uint16_t Descriptor::slot(size_t i) const {
    // Only the first number is stored here, so parameter i gets that number plus i, cut to 16
    // bits.
    if ((flags & descriptor_flag::consecutive_slots) != 0)
        return static_cast<uint16_t>(get16le(bytes + header_size) + i);
    return get16le(bytes + header_size + 2 * i);
}

Element Descriptor::element(size_t i) const {
    const uint8_t* p = bytes + elements_offset(flags, count) + element_size * i;
    Element e;
    // The top byte is widened first, since shifting it as an int could reach the sign bit.
    e.width = static_cast<uint32_t>(p[0] | p[1] << 8 | p[2] << 16 | uint32_t{p[3]} << 24);
    e.kind = p[4];
    e.passing = p[5];
    e.digits = p[6];
    e.scale = p[7];
    return e;
}

// No length is passed, so the caller must supply a complete descriptor; the result keeps pointing
// into `bytes`, which must outlive it.
std::optional<Descriptor> read_descriptor(const uint8_t* bytes) {
    if (bytes == nullptr) return std::nullopt;
    constexpr uint8_t known = descriptor_flag::consecutive_slots | descriptor_flag::has_by_value;
    Descriptor d;
    d.flags = bytes[0];
    d.count = bytes[1];
    d.bytes = bytes;
    if ((d.flags & ~known) != 0) return std::nullopt;
    size_t padding_from = header_size + slots_size(d.flags, d.count);
    size_t elements = elements_offset(d.flags, d.count);
    // Padding must be spaces; zero bytes there reject the descriptor.
    for (size_t i = padding_from; i < elements; ++i)
        if (bytes[i] != ' ') return std::nullopt;
    d.size = elements + element_size * d.count;
    bool any_by_value = false;
    for (size_t i = 0; i < d.count; ++i) any_by_value = any_by_value || d.by_value(i);
    // The flag must agree with the elements in both directions.
    if (any_by_value != ((d.flags & descriptor_flag::has_by_value) != 0)) return std::nullopt;
    return d;
}

}  // namespace rts
