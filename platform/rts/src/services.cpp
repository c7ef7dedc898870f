// Run-time services: memory, entry look-up by name, digits to number.
#include "loader.h"
#include "registry_table.h"

#include <rts/rts.h>

#include <cstdlib>
#include <string_view>

namespace rts {

int32_t CBL_ALLOC_MEM(void** address, int32_t size, int32_t /*flags*/) {
    if (address == nullptr) return 1;
    *address = nullptr;
    if (size < 0) return 1;
    // Zeroed, and a real block even for size 0, so that the address is unique.
    *address = std::calloc(size == 0 ? 1 : static_cast<size_t>(size), 1);
    return *address != nullptr ? 0 : 1;
}

void* entry_address(const char* name, size_t length) {
    if (name == nullptr) return nullptr;
    std::string_view n(name, length);
    n = n.substr(0, n.find_first_of(std::string_view(" \0", 2)));
    if (n.empty()) return nullptr;
    RegisteredName registered = find_registered(n);
    if (registered.code != nullptr) return registered.code->address;
    if (registered.data) return nullptr;
    std::optional<Target> loaded = find_loaded_entry(n);
    return loaded ? loaded->address : nullptr;
}

std::optional<uint32_t> digits_to_number(std::string_view digits) {
    if (digits.empty()) return std::nullopt;
    uint64_t value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<uint64_t>(c - '0');
        if (value > UINT32_MAX) return std::nullopt;
    }
    return static_cast<uint32_t>(value);
}

}  // namespace rts
