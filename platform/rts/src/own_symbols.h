// The functions a loaded object defines itself, found in its own dynamic
// symbol table. dlsym on a handle searches the object's dependencies too
// (libc, libstdc++, libcob), which are no entries of the object, and telling
// them apart with dladdr costs a walk over every loaded object.
#pragma once

#include <cstdint>
#include <string_view>

struct link_map;

namespace rts {

// The hash of a name as the object's GNU hash table keys it; computed once
// per name and used for every object searched.
uint32_t symbol_hash(std::string_view name);

class OwnSymbols {
public:
    OwnSymbols() = default;
    // Reads the tables of the object `map` describes; usable() is false when
    // it has no GNU hash table, and callers then ask the dynamic loader.
    explicit OwnSymbols(const link_map* map);

    bool usable() const { return buckets_ != nullptr; }

    // The address of the function `name` (with `hash` its symbol_hash) that
    // the object defines; null when it defines none of that name, when the
    // name is data, or when the function is an indirect one (whose address
    // only the dynamic loader can give: *indirect is then set).
    void* function(std::string_view name, uint32_t hash, bool* indirect) const;

private:
    uintptr_t base_ = 0;
    const char* strings_ = nullptr;
    const void* symbols_ = nullptr;  // ElfW(Sym)[]
    uint32_t bucket_count_ = 0;
    uint32_t first_symbol_ = 0;
    uint32_t bloom_size_ = 0;
    uint32_t bloom_shift_ = 0;
    const uintptr_t* bloom_ = nullptr;
    const uint32_t* buckets_ = nullptr;
    const uint32_t* chain_ = nullptr;
};

}  // namespace rts
