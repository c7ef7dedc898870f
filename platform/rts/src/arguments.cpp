// Call-site elements for the usual kinds of argument.
#include <rts/rts.h>

namespace rts {

namespace {

// Each builder pairs an element with one pointer-wide value; for a checked target, call() compares
// only the argument count and by-value bits before passing the values on.
constexpr uint8_t integer_digits = 9;
constexpr uint8_t numeric_scale = 0x14;
constexpr uint32_t pointer_width = sizeof(void*);

intptr_t address_of(const void* item) { return reinterpret_cast<intptr_t>(item); }

}  // namespace

Argument integer_by_reference(void* item, uint8_t k) {
    return {{4, k, passing::by_reference, integer_digits, numeric_scale}, address_of(item)};
}

// The width is taken as given, and the item is not copied, so it must outlive the call.
Argument text_by_reference(void* item, uint32_t width) {
    return {{width, kind::text, passing::by_reference, 0, 0}, address_of(item)};
}

Argument by_reference(void* item, Element element) { return {element, address_of(item)}; }

// Widening keeps the sign: -1 fills all the bits of the value.
Argument by_value(int32_t value) {
    return {{4, kind::native_integer, passing::by_value, integer_digits, numeric_scale}, value};
}

Argument pointer_by_reference(void** item) {
    // With passing::by_value left out, the call check counts this as by reference.
    return {{pointer_width, kind::pointer, passing::pointer, 0, 0}, address_of(item)};
}

Argument pointer_by_value(const void* pointer) {
    return {{pointer_width, kind::pointer, passing::by_value | passing::pointer, 0, 0},
            address_of(pointer)};
}

}  // namespace rts
